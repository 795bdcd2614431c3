#pragma once
// Fonts of the platform the forms were designed on. Where such a family is not installed, a
// metric-compatible copy is loaded once (Wine's Tahoma on Linux), so that texts keep their
// designed sizes.

#include <QFont>
#include <QString>

QFont Platform_font(const QString& family, int point_size);
