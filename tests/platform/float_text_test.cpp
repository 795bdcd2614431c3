// The general float format and plain decimal integers of the report.

#include "float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct TFloat_case {
  const char* name;
  // The range cases need the 80-bit x87 format: values such as 1e4000 and exponents near 4932 do
  // not fit in a 64-bit double.
  long double value;
  QChar separator;
  // The exact text expected: at most 15 significant digits, no trailing zeros after the separator,
  // and an exponent with neither a plus sign nor leading zeros.
  const char* text;
};

const QChar kDot = QLatin1Char('.');
const QChar kComma = QLatin1Char(',');

// The form follows the decimal exponent after rounding: -4 to 14 gives plain digits, anything else
// gives E notation. So 0.0001 stays plain while 0.00001 becomes 1E-5, and 999999999999999.5 first
// rounds up to sixteen digits and is then written 1E15. When changing a value near a boundary,
// work out its rounded form first.
const TFloat_case kFloat_cases[] = {
    // Values that are not finite numbers.
    {"nan", std::numeric_limits<long double>::quiet_NaN(), kDot, "NAN"},
    {"negative nan", -std::numeric_limits<long double>::quiet_NaN(), kDot, "NAN"},
    {"infinity", std::numeric_limits<long double>::infinity(), kDot, "INF"},
    {"negative infinity", -std::numeric_limits<long double>::infinity(), kDot, "-INF"},
    // Zeros and subnormals are all written as an unsigned 0.
    {"zero", 0.0L, kDot, "0"},
    {"negative zero", -0.0L, kDot, "0"},
    {"smallest subnormal", std::numeric_limits<long double>::denorm_min(), kDot, "0"},
    {"largest subnormal", LDBL_MIN - std::numeric_limits<long double>::denorm_min(), kDot, "0"},
    {"negative subnormal", -LDBL_MIN / 2, kDot, "0"},
    // The range ends.
    {"smallest normal", LDBL_MIN, kDot, "3.36210314311209E-4932"},
    {"largest finite", LDBL_MAX, kDot, "1.18973149535723E4932"},
    {"most negative finite", -LDBL_MAX, kDot, "-1.18973149535723E4932"},
    // The examples of the report.
    {"whole number", 54567.0L, kDot, "54567"},
    {"negative fraction", -6.3L, kDot, "-6.3"},
    {"average of the source record", -0.06L, kDot, "-0.06"},
    {"ten to the minus four", 0.0001L, kDot, "0.0001"},
    {"ten to the minus five", 0.00001L, kDot, "1E-5"},
    {"large with fraction digit", 1.5e20L, kDot, "1.5E20"},
    {"ten to the fifteen", 1e15L, kDot, "1E15"},
    {"fifteen nines", 1e15L - 1, kDot, "999999999999999"},
    {"two thirds", 2.0L / 3.0L, kDot, "0.666666666666667"},
    // Powers of ten and their neighbours around the form boundaries.
    {"one", 1.0L, kDot, "1"},
    {"ten", 10.0L, kDot, "10"},
    {"one tenth", 0.1L, kDot, "0.1"},
    {"one thousandth", 0.001L, kDot, "0.001"},
    {"ten to the fourteen", 1e14L, kDot, "100000000000000"},
    {"ten to the sixteen", 1e16L, kDot, "1E16"},
    {"fifteen digits before the point", 123456789012345.0L, kDot, "123456789012345"},
    {"sixteen digits before the point", 1234567890123456.0L, kDot, "1.23456789012346E15"},
    {"fifteen digits with a fraction", 12345678901234.5L, kDot, "12345678901234.5"},
    {"least exponent of the plain form", 0.000123L, kDot, "0.000123"},
    {"just below the plain form", 0.0000123L, kDot, "1.23E-5"},
    {"just below ten to the minus four", 0.0000999L, kDot, "9.99E-5"},
    {"just below one thousandth", 0.000999L, kDot, "0.000999"},
    {"fraction with whole part", 123.456L, kDot, "123.456"},
    {"negative scientific", -1.5e-10L, kDot, "-1.5E-10"},
    {"three-digit exponent", 1e100L, kDot, "1E100"},
    {"three-digit negative exponent", 1e-100L, kDot, "1E-100"},
    {"four-digit exponent", 1e4000L, kDot, "1E4000"},
    {"scientific with many digits", 1.23456789012345e30L, kDot, "1.23456789012345E30"},
    // Rounding to 15 digits: a sixteenth digit of 5 or more rounds up, with carries.
    {"sixteenth digit four", 1.2345678901234549L, kDot, "1.23456789012345"},
    {"sixteenth digit five", 1.234567890123455L, kDot, "1.23456789012346"},
    {"carry through nines", 0.19999999999999996L, kDot, "0.2"},
    {"carry into a new digit", 999999999999999.5L, kDot, "1E15"},
    {"carry to one", 0.9999999999999995L, kDot, "1"},
    {"no carry below half", 0.99999999999999949L, kDot, "0.999999999999999"},
    {"carry into the plain form", 0.000099999999999999999L, kDot, "0.0001"},
    // Both roundings count: 18 digits first give ...45500, which then rounds up.
    {"double rounding", 1.234567890123454999L, kDot, "1.23456789012346"},
    {"value nearest a short decimal", 1.2999999999999999999L, kDot, "1.3"},
    // Any decimal separator.
    {"comma fraction", -6.3L, kComma, "-6,3"},
    {"comma average", -0.06L, kComma, "-0,06"},
    {"comma whole number", 54567.0L, kComma, "54567"},
    {"comma small", 0.0001L, kComma, "0,0001"},
    {"comma scientific", 1.5e20L, kComma, "1,5E20"},
    {"comma negative exponent", 0.00001L, kComma, "1E-5"},
};

TEST(FloatToStr, WritesEveryCaseOfTheGeneralFormat) {
  for (const TFloat_case& c : kFloat_cases) {
    EXPECT_EQ(FloatToStr(c.value, c.separator).toStdString(), std::string(c.text)) << c.name;
  }
}

TEST(FloatToStr, WithoutSeparatorUsesTheRegionalOne) {
  // The expected separator is read from the system at run time, so the test holds under any
  // regional setting. The separator stored in each case is ignored here.
  const QChar separator = Regional_decimal_separator();
  // If both calls below used the same null character they would still agree, so that is ruled out
  // first.
  EXPECT_FALSE(separator.isNull());
  for (const TFloat_case& c : kFloat_cases) {
    EXPECT_EQ(FloatToStr(c.value), FloatToStr(c.value, separator)) << c.name;
  }
}

// A zero exponent field with the integer bit set: x87 reads it as the smallest normal value,
// yet the format writes every zero-exponent pattern as 0 (found by fuzzing the format).
TEST(FloatToStr, PseudoSubnormalIsZero) {
  // Little-endian layout: bytes 0 to 7 are the significand, where 0x80 in byte 7 sets the integer
  // bit, and bytes 8 and 9 hold the sign and exponent, all zero.
  const unsigned char bits[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0};
  long double value = 0;
  // The pattern has to be copied in as bytes, because assigning LDBL_MIN would store the usual
  // encoding with an exponent field of 1. Only the ten value bytes are written; the rest of a long
  // double is padding.
  std::memcpy(&value, bits, sizeof bits);
  // Shows that the processor sees a nonzero number, so the result below cannot come from an
  // ordinary zero.
  ASSERT_NE(value, 0.0L);
  // LDBL_MIN in its usual encoding is written 3.36210314311209E-4932 in the table above, so the
  // two can be told apart only by the exponent field, not by comparing values.
  EXPECT_EQ(FloatToStr(value, kDot).toStdString(), "0");
}

TEST(FloatToStr, NeverWritesPaddingOrPlusSign) {
  for (const TFloat_case& c : kFloat_cases) {
    const QString text = FloatToStr(c.value, c.separator);
    // C's printf would write an exponent as E+20, where this format has 1.5E20.
    EXPECT_FALSE(text.contains(QLatin1Char('+'))) << c.name;
    EXPECT_FALSE(text.contains(QLatin1Char(' '))) << c.name;
    // A single leading zero is right, as in 0.0001; two would mean padding.
    EXPECT_FALSE(text.startsWith(QStringLiteral("00"))) << c.name;
  }
}

struct TInt_case {
  int64_t value;
  const char* text;
};

TEST(IntToStr, WritesPlainDecimal) {
  // The values step past both ends of the 32-bit range. The 64-bit minimum matters most, because
  // its magnitude is one more than the largest int64_t, so code that simply negates a negative
  // number would overflow on it.
  const TInt_case cases[] = {
      {0, "0"},
      {4, "4"},
      {-1, "-1"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const TInt_case& c : cases)
    EXPECT_EQ(IntToStr(c.value).toStdString(), std::string(c.text)) << c.value;
}

}  // namespace
