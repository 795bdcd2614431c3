#pragma once
// JPEG through libjpeg, with its work counted as it decodes: blocks each scan visits, the
// entropy-coded bytes read and every scan started, arithmetic coding weighted for its cost.
// Past the budget the decode ends through the library's error exit.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The work budget, in units of about a nanosecond of decoding here (the weights are in the
// .cpp): 0.85 s, which the largest progressive photographs stay under (5792 x 5792: colour
// 330 million, CMYK 720 million, decoded in 0.37 s and 0.87 s). Public for the benchmark.
inline constexpr uint64_t kMax_jpeg_work = 850'000'000;

// Memory the decoder may take besides the image: the coefficients of a multi-scan frame.
TDecoded Decode_jpeg(std::span<const std::byte> bytes, const TPicture_limits& limits,
                     uint64_t coefficient_limit);
