/*
 * Draws from one generator shared by all callers; until Randomize is called it runs from the
 * default seed, so each run repeats the same sequence.
 */
#include "velm_random.h"

#include <chrono>
#include <random>

namespace {
std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}
}  // namespace

void Randomize() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  Generator().seed(static_cast<std::mt19937::result_type>(ticks ^ (ticks >> 32)));
}

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  std::uniform_int_distribution<int32_t> draw(0, range - 1);
  return draw(Generator());
}
