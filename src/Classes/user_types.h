#pragma once
// The model's value records: fixed blocks addressed by position from 1, copied whole.

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>

// A fixed block of Size values at positions 1 to Size; a plain value type.
template <class TValue, std::size_t Size>
struct TPosition_block {
  std::array<TValue, Size> values{};  // value-initialised: all zero

  TValue& operator[](int position) {
    Q_ASSERT(position >= 1 && position <= static_cast<int>(Size));
    return values[static_cast<std::size_t>(position - 1)];
  }
  const TValue& operator[](int position) const {
    Q_ASSERT(position >= 1 && position <= static_cast<int>(Size));
    return values[static_cast<std::size_t>(position - 1)];
  }
  static constexpr int Positions() { return static_cast<int>(Size); }

  friend bool operator==(const TPosition_block&, const TPosition_block&) = default;
};

// The five repeated values of one measured quantity.
using TRepeat_values = TPosition_block<long double, 5>;
// One buffer of current or voltage samples.
using TUI_samples = TPosition_block<int16_t, 2400>;
