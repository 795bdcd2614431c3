// The buffer of 2400 samples: whole-block copies in and out.

#include "class_UI_values.h"

#include <gtest/gtest.h>

namespace {

// Position p holds p - 1, so 1 holds 0 and 2400 holds 2399. No two values are alike, so a shifted
// or shortened copy cannot compare equal.
TUI_samples Ramp() {
  TUI_samples block;
  for (int position = 1; position <= 2400; ++position)
    block[position] = static_cast<int16_t>(position - 1);
  return block;
}

TEST(TUISamples, AddressesPositionsOneTo2400) {
  TUI_samples block = Ramp();
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2400], 2399);
  EXPECT_EQ(TUI_samples::Positions(), 2400);
}

TEST(TVelmValueUI, NewBufferHoldsZeros) {
  const TVelmValue_UI buffer;
  EXPECT_EQ(buffer.Get_values(), TUI_samples{});
  // Checked value by value too: the comparison above would also pass if both default blocks held
  // the same non-zero contents.
  const TUI_samples values = buffer.Get_values();
  for (int position = 1; position <= 2400; ++position) ASSERT_EQ(values[position], 0) << position;
}

TEST(TVelmValueUI, SetValuesTakesTheWholeBlock) {
  TVelmValue_UI buffer;
  EXPECT_TRUE(buffer.Set_values(Ramp()));
  EXPECT_EQ(buffer.Get_values(), Ramp());
  EXPECT_TRUE(buffer.Set_values(TUI_samples{}));
  EXPECT_EQ(buffer.Get_values(), TUI_samples{});
}

// Changing the block handed in, or the one handed out, must leave the buffer's contents alone.
TEST(TVelmValueUI, CopiesAreIndependentOfTheCallersBlock) {
  TVelmValue_UI buffer;
  TUI_samples block = Ramp();
  buffer.Set_values(block);
  block[1] = 99;
  block[2400] = -5;
  EXPECT_EQ(buffer.Get_values(), Ramp());
  TUI_samples out = buffer.Get_values();
  out[100] = 1234;
  EXPECT_EQ(buffer.Get_values(), Ramp());
}

// Storage shared between buffers would show the first one's ramp in the second.
TEST(TVelmValueUI, TwoBuffersAreIndependent) {
  TVelmValue_UI first;
  TVelmValue_UI second;
  first.Set_values(Ramp());
  EXPECT_EQ(second.Get_values(), TUI_samples{});
}

}  // namespace
