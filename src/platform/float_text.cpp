#include "float_text.h"

#include <QLocale>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(LDBL_MANT_DIG == 64, "the float format expects the 80-bit extended type");

namespace {

constexpr int kConverted_digits = 18;  // the first rounding: what the C library hands us
constexpr int kShown_digits = 15;      // the second rounding: what the report shows

// The 15-bit exponent field of an x87 extended value; zero for zeros and subnormals.
unsigned Exponent_field(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  return (static_cast<unsigned>(bytes[9] & 0x7F) << 8) | bytes[8];
}

// The finite, normal magnitude as digits d1..dk (k <= 15, dk != 0) and E with
// magnitude = 0.d1..dk * 10^E. Returns k, or 0 when the C library wrote no digits.
int Shown_digits(long double magnitude, char (&digits)[kConverted_digits], int& exponent) {
  // "%.17Le" rounds the full 80-bit value correctly to 18 significant digits.
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%.17Le", magnitude);
  int at = 0;
  int count = 0;
  // The decimal point after the first digit follows the C library's locale; skip whatever it is.
  while (at < length && count < kConverted_digits && text[at] != 'e') {
    if (text[at] >= '0' && text[at] <= '9') digits[count++] = text[at];
    ++at;
  }
  if (count < kConverted_digits) return 0;  // no number: a pattern the C library calls nan
  while (at < length && text[at] != 'e') ++at;
  ++at;  // past 'e'
  bool negative = false;
  if (at < length && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int power = 0;
  while (at < length && text[at] >= '0' && text[at] <= '9') power = power * 10 + (text[at++] - '0');
  exponent = (negative ? -power : power) + 1;

  // Round to 15 digits: a sixteenth digit of 5 or more rounds up, carrying as far as needed.
  int shown = kShown_digits;
  if (digits[kShown_digits] >= '5') {
    int position = kShown_digits - 1;
    while (position >= 0 && digits[position] == '9') digits[position--] = '0';
    if (position >= 0) {
      ++digits[position];
    } else {
      digits[0] = '1';  // 999..9 became 1000..0: one digit more before the point
      ++exponent;
    }
  }
  while (shown > 1 && digits[shown - 1] == '0') --shown;
  return shown;
}

}  // namespace

QString FloatToStr(long double value, QChar decimal_separator) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (Exponent_field(value) == 0) return QStringLiteral("0");

  char digits[kConverted_digits];
  int exponent = 0;
  const int count = Shown_digits(std::fabs(value), digits, exponent);
  if (count == 0) return QStringLiteral("NAN");

  // Longest text: "-", 15 digits, separator, "E-", four exponent digits.
  char16_t text[40];
  int length = 0;
  const char16_t separator = decimal_separator.unicode();
  if (std::signbit(value)) text[length++] = u'-';
  if (exponent > kShown_digits || exponent < -3) {
    text[length++] = char16_t(digits[0]);
    if (count > 1) {
      text[length++] = separator;
      for (int i = 1; i < count; ++i) text[length++] = char16_t(digits[i]);
    }
    text[length++] = u'E';
    int power = exponent - 1;
    if (power < 0) {
      text[length++] = u'-';
      power = -power;
    }
    char16_t reversed[8];
    int power_digits = 0;
    do {
      reversed[power_digits++] = char16_t(u'0' + power % 10);
      power /= 10;
    } while (power > 0);
    while (power_digits > 0) text[length++] = reversed[--power_digits];
  } else if (exponent <= 0) {
    text[length++] = u'0';
    text[length++] = separator;
    for (int i = 0; i < -exponent; ++i) text[length++] = u'0';
    for (int i = 0; i < count; ++i) text[length++] = char16_t(digits[i]);
  } else {
    for (int i = 0; i < exponent; ++i) text[length++] = i < count ? char16_t(digits[i]) : u'0';
    if (count > exponent) {
      text[length++] = separator;
      for (int i = exponent; i < count; ++i) text[length++] = char16_t(digits[i]);
    }
  }
  return QString(reinterpret_cast<const QChar*>(text), length);
}

QChar Regional_decimal_separator() {
  // Read once: asking the system locale costs more than a whole conversion, and the
  // settings are taken from the environment when the program starts.
  static const QChar separator = [] {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(QLatin1Char('.')) : point.front();
  }();
  return separator;
}

QString FloatToStr(long double value) { return FloatToStr(value, Regional_decimal_separator()); }

QString IntToStr(int64_t value) { return QString::number(value); }
