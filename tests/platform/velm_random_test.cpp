// The pseudo-random generator: uniform draws over the whole range asked for, seeded anew
// from the clock by every Randomize.

#include "velm_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct TRange_case {
  const char* name;
  int32_t range;
};

TEST(Random, DrawsEveryValueFromZeroToRangeLessOne) {
  const TRange_case cases[] = {
      {"one value", 1},
      {"two values", 2},
      {"the samples of a point", 2400},
  };
  Randomize();
  for (const TRange_case& c : cases) {
    // 200 draws per value: missing one of them by chance is about e^-200 likely.
    std::vector<int> seen(static_cast<size_t>(c.range), 0);
    for (int32_t draw = 0; draw < 200 * c.range; ++draw) {
      const int32_t value = Random(c.range);
      ASSERT_GE(value, 0) << c.name;
      ASSERT_LT(value, c.range) << c.name;
      ++seen[static_cast<size_t>(value)];
    }
    for (int32_t value = 0; value < c.range; ++value) {
      EXPECT_GT(seen[static_cast<size_t>(value)], 0) << c.name << ": " << value << " never drawn";
    }
  }
}

TEST(Random, EmptyRangeGivesZero) {
  for (int32_t range : {0, -1, -2400}) EXPECT_EQ(Random(range), 0) << range;
}

TEST(Randomize, EachSeedingStartsAnotherSequence) {
  std::vector<int32_t> first;
  std::vector<int32_t> second;
  Randomize();
  for (int i = 0; i < 64; ++i) first.push_back(Random(2400));
  Randomize();
  for (int i = 0; i < 64; ++i) second.push_back(Random(2400));
  EXPECT_NE(first, second);
}

}  // namespace
