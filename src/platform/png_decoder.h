#pragma once
// PNG through libpng, row by row, with the rows' work counted against a budget; text,
// profile and other metadata chunks are skipped unread, as the picture shows none of them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The work budget, in bytes of image lines libpng makes (an interlaced line counted at the
// whole line's width, as libpng combines each pass into it). Set by measurement in the .cpp.
inline constexpr uint64_t kMax_png_work = 400'000'000;

TDecoded Decode_png(std::span<const std::byte> bytes, const TPicture_limits& limits);
