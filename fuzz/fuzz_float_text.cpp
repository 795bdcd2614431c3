// Arbitrary 80-bit patterns through the general float format: the text has the format's
// shape, and reads back to the value within one unit of its fifteenth digit (the two
// roundings may differ from a single rounding by that much), or is "0", "NAN", "INF", "-INF".

#include <QString>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "float_text.h"

namespace {

[[noreturn]] void Fail(const char* why, long double value, const QString& text) {
  std::fprintf(stderr, "%s: %.20Lg gave \"%s\"\n", why, value, text.toUtf8().constData());
  std::abort();
}

// Sign, 1 to 15 significant digits with at most one separator, an optional "E[-]digits".
bool Has_format_shape(const QString& text) {
  qsizetype at = 0;
  if (at < text.size() && text[at] == QLatin1Char('-')) ++at;
  int digits = 0;
  bool separator = false;
  for (; at < text.size() && text[at] != QLatin1Char('E'); ++at) {
    if (text[at] == QLatin1Char('.')) {
      if (separator) return false;
      separator = true;
    } else if (text[at].isDigit()) {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const qsizetype mantissa_end = at;
  if (separator && text[mantissa_end - 1] == QLatin1Char('0')) return false;  // trailing zero
  if (at < text.size()) {
    ++at;
    if (at < text.size() && text[at] == QLatin1Char('-')) ++at;
    if (at == text.size() || text[at] == QLatin1Char('0')) return false;
    for (; at < text.size(); ++at)
      if (!text[at].isDigit()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  long double value = 0;
  std::memcpy(&value, data, 10);
  const QString text = FloatToStr(value, QLatin1Char('.'));

  if (std::isnan(value)) {
    if (text != QLatin1String("NAN")) Fail("not-a-number", value, text);
    return 0;
  }
  if (std::isinf(value)) {
    if (text != QLatin1String(value > 0 ? "INF" : "-INF")) Fail("infinity", value, text);
    return 0;
  }
  // Zero exponent field: zeros, subnormals and the pseudo-subnormals x87 also reads.
  const bool zero_exponent = data[8] == 0 && (data[9] & 0x7f) == 0;
  if (zero_exponent) {
    if (text != QLatin1String("0")) Fail("zero or subnormal", value, text);
    return 0;
  }
  if (!Has_format_shape(text)) Fail("shape", value, text);
  const long double back = std::strtold(text.toLatin1().constData(), nullptr);
  if (std::isinf(back)) {
    // Rounding the largest values up to 15 digits passes the largest finite value.
    if (std::fabs(value) < LDBL_MAX * (1 - 1e-14L)) Fail("overflow on reading back", value, text);
    return 0;
  }
  if (std::fabs(back - value) > std::fabs(value) * 1e-14L) Fail("value", value, text);
  return 0;
}
