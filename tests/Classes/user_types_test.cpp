// The fixed blocks addressed by position from 1: a position outside the block fails its check
// in every build, whether the block is read or written.

#include "user_types.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "contract_expect.h"

namespace {

// Both block types are expected to raise this same text, braces included, from user_types.h.
const QString kPosition_message = QStringLiteral(
    "Позиция в блоке значений вышла за пределы диапазона!{62D1468D-9107-4E53-B6C8-D88A0C7AE8EF}");

// std::function lets each case hold a lambda that captures the blocks by reference, so the access
// runs only inside Fails_with.
struct TBad_position_case {
  const char* name;
  std::function<void()> access;
};

TEST(TPositionBlock, PositionOutsideTheBlockFailsItsCheck) {
  TRepeat_values values;
  // Indexing through a const reference selects read access, so reads and writes are checked
  // separately.
  const TRepeat_values& read_values = values;
  TUI_samples samples;
  const TUI_samples& read_samples = samples;
  // 0, 6 and 2401 lie just outside the blocks. INT_MIN matters because subtracting 1 before the
  // check would overflow.
  const TBad_position_case cases[] = {
      {"values, write at 0", [&] { values[0] = 1.0L; }},
      {"values, write at 6", [&] { values[6] = 1.0L; }},
      {"values, read at -1", [&] { static_cast<void>(read_values[-1]); }},
      {"values, read at INT_MIN", [&] { static_cast<void>(read_values[INT_MIN]); }},
      {"samples, write at 2401", [&] { samples[2401] = 1; }},
      {"samples, read at 0", [&] { static_cast<void>(read_samples[0]); }},
      {"samples, read at INT_MAX", [&] { static_cast<void>(read_samples[INT_MAX]); }},
  };
  for (const TBad_position_case& c : cases) {
    EXPECT_TRUE(Fails_with(c.access, kPosition_message, QStringLiteral("user_types.h"))) << c.name;
  }
  // A refused write must leave both blocks equal to newly made ones.
  EXPECT_EQ(values, TRepeat_values{});
  EXPECT_EQ(samples, TUI_samples{});
}

TEST(TPositionBlock, FirstAndLastPositionsAreInside) {
  TRepeat_values values;
  values[1] = 1.0L;
  values[5] = 5.0L;
  // Position 1 maps to the first stored element and the last position to the final one, so the
  // storage offset is position - 1.
  EXPECT_EQ(values.values.front(), 1.0L);
  EXPECT_EQ(values.values.back(), 5.0L);
  TUI_samples samples;
  samples[1] = 1;
  samples[2400] = 2400;
  EXPECT_EQ(samples.values.front(), 1);
  EXPECT_EQ(samples.values.back(), 2400);
}

}  // namespace
