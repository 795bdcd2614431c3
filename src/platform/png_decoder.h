#pragma once
// PNG through libpng, row by row, with the rows' work counted against a budget; text,
// profile and other metadata chunks are skipped unread, as the picture shows none of them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The work budget, in bytes of image lines libpng makes, an interlaced line counted at the
// whole line's width, as libpng combines each pass into it. Lines cost up to 4.3 ns a byte
// here (RGBA, every line Paeth-filtered: 134 million in 0.58 s; the same interlaced 251
// million in 0.70 s). The largest picture the pixel bound lets through, interlaced, counts
// 252 million: the budget is just above, so every such picture is shown and any path of
// libpng's that makes more lines than its pixels explain is stopped.
inline constexpr uint64_t kMax_png_work = 260'000'000;

TDecoded Decode_png(std::span<const std::byte> bytes, const TPicture_limits& limits);
