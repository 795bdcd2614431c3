#pragma once
// JPEG through libjpeg, with its work counted as it decodes: blocks each scan visits, the
// entropy-coded bytes read and every scan started, each weighted for its coding. What a scan
// costs counts toward the forecast only when it sends a coefficient's bit that no earlier scan
// sent; past the budget (picture_decoding.h) the decode ends through the library's error exit.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The overall cap on the work, in units of about a nanosecond of decoding here (the weights
// are in the .cpp; they are upper bounds, so valid photographs count 1.7 to 3 units a
// nanosecond). The slowest valid pictures we made count 1.95 billion (24 megapixels at quality
// 100, progressive, full chroma, 36 MB, and CMYK progressive at the pixel bound: 1.1 s each,
// as long as Qt's reader takes); 2.4 billion leaves them room and still refuses what no camera
// writes, such as arithmetic-coded noise (9 megapixels at quality 100, 13 MB: 2.7 billion),
// after about a second. Public for the benchmark.
inline constexpr uint64_t kMax_jpeg_work = 2'400'000'000;

// Memory the decoder may take besides the image: the coefficients of a multi-scan frame.
TDecoded Decode_jpeg(std::span<const std::byte> bytes, const TPicture_limits& limits,
                     uint64_t coefficient_limit);
