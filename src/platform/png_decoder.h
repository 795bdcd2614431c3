#pragma once
// PNG through libpng, row by row, with the rows' work and the bytes read counted against a
// budget (picture_decoding.h); text,
// profile and other metadata chunks are skipped unread, as the picture shows none of them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The overall cap on the work, in bytes of image lines libpng makes (an interlaced line
// counted at the whole line's width, as libpng combines each pass into it) plus an eighth of
// the encoded bytes read. Lines cost up to 4.3 ns a byte here (RGBA, every line
// Paeth-filtered); what a valid picture of its shape needs is its lines and the image data
// they can be stored in. The largest picture the pixel bound admits counts 269 million
// (interlaced RGBA noise stored uncompressed, 0.19 s; interlaced and Paeth-filtered, 252
// million in 0.5 s): the cap is just above, so every such picture is shown.
inline constexpr uint64_t kMax_png_work = 300'000'000;

TDecoded Decode_png(std::span<const std::byte> bytes, const TPicture_limits& limits);
