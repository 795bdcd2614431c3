#pragma once
// What the picture decoders share: the outcome a decoder reports and the bound on the image
// it may allocate. Each decoder counts its own work against its own budget and gives up with
// `too_much_work` past it, so that one picture cannot hold the GUI thread.

#include <QImage>
#include <cstdint>

enum class TDecode_failure { none, no_memory, no_image };

struct TDecoded {
  QImage image;
  TDecode_failure failure = TDecode_failure::none;
};

// The largest image a decoder may allocate, in bytes; 0 means no limit.
struct TPicture_limits {
  uint64_t pixel_bytes = 0;
  // Whether an image of that size and depth fits (counted as the reader counts, at least 32
  // bits a pixel).
  bool Fits(uint64_t width, uint64_t height, uint32_t bits_per_pixel) const;
};
