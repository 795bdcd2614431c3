#pragma once
// A GIF's first frame, decoded by a small reader of our own: LZW with the frame's local or the
// global palette, interlace and transparency, drawn on a canvas of the logical screen (the
// frame clipped to it). Later frames are never read. Work is counted per code and per pixel
// drawn; codes whose pixels all fall outside the canvas are counted but not expanded. A clear
// code right after a clear counts as work no valid frame needs (picture_decoding.h).

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The overall cap on the work: LZW codes read, string bytes expanded and line pieces crossed.
// A unit costs up to 9 ns here (a 5792 x 5792 frame of 4-colour noise). A valid frame has at
// most a code a pixel, so counts at most about three units a pixel: the largest frame the pixel
// bound admits, written one code a pixel, counts 100.8 million (0.26 s). The cap is just above.
inline constexpr uint64_t kMax_gif_work = 110'000'000;

TDecoded Decode_gif(std::span<const std::byte> bytes, const TPicture_limits& limits);
