/*
 * Holds the expected report as data, one list element per line of the report box, so a test can
 * join the two lists and compare the sum with the box's text split at line breaks. The comparison
 * is exact: spelling, leading and trailing spaces and order all count. Together they give 10 + 19
 * = 29 lines, the run length that long_use_test.cpp steps by.
 */
#pragma once
// The lines every press of Test writes: the ten header lines, then the point block when it
// runs through.

#include <QString>
#include <QStringList>

// The null QString stands for a blank line, since Qt compares it equal to the empty string that
// split() yields. report_header.h defines the same inline variable, so both definitions must stay
// identical, and one source file cannot include both headers.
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

// The point block of a run that shows the point's picture.
inline const QStringList kPoint_block = {
    QStringLiteral("    4.1 Создание "),
    QStringLiteral("        Успешно "),
    QStringLiteral("    4.2 Добавление точки "),
    QStringLiteral("        Успешно "),
    QStringLiteral("    4.3 Получение имени и описания параметра"),
    QStringLiteral("point_bane     descpr"),
    QStringLiteral("        Успешно "),
    QStringLiteral("    4.4 Получение Количества точек"),
    QStringLiteral("        Успешно. Количество точек: 5"),
    QStringLiteral("    4.5 Получение по имени"),
    QStringLiteral(
        "        Успешно. Имя и описание точки: PL1_r,   descpr4;  Индекс: 3; Всего точек: 5"),
    QStringLiteral("    4.6 Удаление точки"),
    QStringLiteral("        Количество точек: 5"),
    QStringLiteral("        Успешно. Количество точек: 4"),
    QStringLiteral("    4.7 Получение изображения точки"),
    QString(),
    QStringLiteral("        Успешно"),
    QStringLiteral("    4.8 Раббота с током и напряжением"),
    QStringLiteral("        Успешно"),
};
