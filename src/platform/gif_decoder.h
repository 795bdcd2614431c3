#pragma once
// A GIF's first frame, decoded by a small reader of our own: LZW with the frame's local or the
// global palette, interlace and transparency, drawn on a canvas of the logical screen (the
// frame clipped to it). Later frames are never read. Work is counted per code and per pixel
// drawn; codes whose pixels all fall outside the canvas are counted but not expanded.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The work budget: LZW codes read, string bytes expanded and line pieces crossed. A unit
// costs up to 9 ns here (a 5792 x 5792 frame of 4-colour noise, 9.7 MB: 47.6 million units in
// 0.44 s; the same frame striped: 34 million in 0.18 s). 100 million keeps any frame under
// 0.9 s; no file within the encoded-size bound can count that much by drawing (its codes
// and the canvas's pixels stay below 70 million), so only a path we did not foresee meets it.
inline constexpr uint64_t kMax_gif_work = 100'000'000;

TDecoded Decode_gif(std::span<const std::byte> bytes, const TPicture_limits& limits);
