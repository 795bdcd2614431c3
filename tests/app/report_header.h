#pragma once
// The ten lines every press of Test writes before the point block.

#include <QString>
#include <QStringList>

inline const QStringList kHeader = {
    QStringLiteral("Тестиование начато."),
    QStringLiteral("1. Блок №1. Тестирование класса @class_values@"),
    QStringLiteral("     Пропущено"),
    QString(),
    QStringLiteral("2. Блок №2. Тестирование класса @class_source@"),
    QStringLiteral("  Нечего там тестировать! :)"),
    QStringLiteral("3. Блок №3. Тестирование класса @class_model, class_param@"),
    QStringLiteral("     Пропущено"),
    QStringLiteral("4. Блок №4. Тестирование класса @class_point@"),
    QStringLiteral("     Пропущено"),
};
