// FloatToStr against snprintf("%.17Le") on the same million values.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_clock.h"
#include "float_text.h"

namespace {

// Finite 80-bit values with random significands and exponents over the whole range.
std::vector<long double> Values(int count) {
  // The fixed seed yields the same values on each run, so timings of different runs compare.
  std::mt19937_64 random(20261218);
  std::vector<long double> values;
  values.reserve(count);
  while (int(values.size()) < count) {
    // The 80-bit format stores its leading significand bit explicitly; with a nonzero exponent and
    // that bit clear, the pattern would be no valid number.
    const uint64_t mantissa = random() | (uint64_t(1) << 63);
    // The remainder is at most 0x7ffe, which keeps out 0x7fff, the exponent of infinities and
    // NaNs.
    const uint16_t exponent = uint16_t(random() % 0x7fff);
    const uint16_t sign = uint16_t(random() & 1) << 15;
    long double value = 0;
    std::memcpy(&value, &mantissa, 8);
    const uint16_t top = uint16_t(sign | exponent);
    // Bytes 8 and 9 hold the sign and exponent, above the eight significand bytes.
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &top, 2);
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

}  // namespace

void Bench_float() {
  constexpr int kCount = 1000000;
  const std::vector<long double> values = Values(kCount);
  size_t sink = 0;
  const double ours = Median_seconds(3, [&] {
    for (long double value : values) sink += size_t(FloatToStr(value, QLatin1Char('.')).size());
  });
  const double floor = Median_seconds(3, [&] {
    // The longest text takes 26 characters: sign, digit, point, 17 decimals, e, exponent sign and
    // four exponent digits.
    char text[64];
    for (long double value : values)
      sink += size_t(std::snprintf(text, sizeof text, "%.17Le", value));
  });
  Print_row("FloatToStr, 1e6 values", ours * 1e3, floor * 1e3, "ms", 1.5);
  if (sink == 42) std::printf("\n");  // keeps the work observable
}
