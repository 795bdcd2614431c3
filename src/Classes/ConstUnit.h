#pragma once
// Constants the model shares.

#include <cstdint>

// The picture library every point's picture holder reads.
inline constexpr char16_t kPictures_library_name[] = u"pictures.dll";

// How many times one quantity is measured in a row; the positions of a series are 1 to this.
inline constexpr int32_t Repeat_count = 5;
