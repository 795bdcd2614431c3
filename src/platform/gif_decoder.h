#pragma once
// A GIF's first frame, decoded by a small reader of our own: LZW with the frame's local or the
// global palette, interlace and transparency, drawn on a canvas of the logical screen (the
// frame clipped to it). Later frames are never read. Work is counted per code and per pixel
// drawn; codes whose pixels all fall outside the canvas are counted but not expanded.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The work budget: LZW codes read, string bytes expanded and lines crossed (a 5792 x 5792
// frame of noise counts about 45 million). Set by measurement in the .cpp.
inline constexpr uint64_t kMax_gif_work = 150'000'000;

TDecoded Decode_gif(std::span<const std::byte> bytes, const TPicture_limits& limits);
