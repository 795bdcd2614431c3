#pragma once
// The model's value records: fixed blocks addressed by position from 1, copied whole.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

#include "contract.h"

// A fixed block of Size values at positions 1 to Size; a plain value type.
template <class TValue, std::size_t Size>
struct TPosition_block {
  std::array<TValue, Size> values{};  // value-initialised: all zero

  TValue& operator[](int position) { return values[Offset_of(position)]; }
  const TValue& operator[](int position) const { return values[Offset_of(position)]; }
  static constexpr int Positions() { return static_cast<int>(Size); }

  friend bool operator==(const TPosition_block&, const TPosition_block&) = default;

 private:
  // Checked in every build: a bad position would read or write outside the block.
  static std::size_t Offset_of(int position) {
    VELM_ASSERT(position >= 1 && position <= Positions(),
                QStringLiteral("Позиция в блоке значений вышла за пределы "
                               "диапазона!{62D1468D-9107-4E53-B6C8-D88A0C7AE8EF}"));
    return static_cast<std::size_t>(position - 1);
  }
};

// The five repeated values of one measured quantity.
using TRepeat_values = TPosition_block<long double, 5>;
// One buffer of current or voltage samples.
using TUI_samples = TPosition_block<int16_t, 2400>;
