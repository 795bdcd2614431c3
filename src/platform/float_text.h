#pragma once
// Number text of the report: the general float format (at most 15 significant digits,
// plain or scientific form) of an 80-bit extended value, and plain decimal integers.

#include <QChar>
#include <QString>
#include <cstdint>

QString FloatToStr(long double value, QChar decimal_separator);
// With the decimal separator of the user's regional settings ("." when they cannot be read).
QString FloatToStr(long double value);

QString IntToStr(int64_t value);

// The decimal separator of the user's regional settings, "." when they cannot be read.
QChar Regional_decimal_separator();
