/*
 * Bounds a picture's image size and decoding work, with arithmetic that saturates instead of
 * wrapping to a small number.
 */
#include "picture_decoding.h"

#include <algorithm>
#include <limits>

#include "picture_header.h"

bool TPicture_limits::Fits(uint64_t width, uint64_t height, uint32_t bits_per_pixel) const {
  if (pixel_bytes == 0) return true;
  return Image_bytes(width, height, std::max(32u, bits_per_pixel)) <= pixel_bytes;
}

uint64_t Work_budget(uint64_t forecast, uint64_t cap) {
  // Dividing first detects overflow before the product could wrap into a tiny budget.
  const uint64_t multiple = forecast > std::numeric_limits<uint64_t>::max() / kWork_multiple
                                ? std::numeric_limits<uint64_t>::max()
                                : forecast * kWork_multiple;
  // The cap wins even over the floor: a forecast of 100,000 gives 1,000,000, or the cap if that is
  // lower.
  return std::min(cap, std::max(multiple, kWork_floor));
}
