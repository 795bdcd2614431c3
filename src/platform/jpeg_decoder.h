#pragma once
// JPEG through libjpeg, with its work counted as it decodes: blocks each scan visits, the
// entropy-coded bytes read and every scan started, arithmetic coding weighted for its cost.
// Past the budget the decode ends through the library's error exit.

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_decoding.h"

// The work budget, in units of about a nanosecond of decoding here (see the weights in the
// .cpp). Public for the benchmark that decodes a picture at this bound.
inline constexpr uint64_t kMax_jpeg_work = 600'000'000;

// Memory the decoder may take besides the image: the coefficients of a multi-scan frame.
TDecoded Decode_jpeg(std::span<const std::byte> bytes, const TPicture_limits& limits,
                     uint64_t coefficient_limit);

