/*
 * Tests an image's size in bytes against the limit.
 */
#include "picture_decoding.h"

#include <algorithm>

#include "picture_header.h"

bool TPicture_limits::Fits(uint64_t width, uint64_t height, uint32_t bits_per_pixel) const {
  if (pixel_bytes == 0) return true;
  // Image_bytes saturates, so huge dimensions cannot wrap to a small size.
  return Image_bytes(width, height, std::max(32u, bits_per_pixel)) <= pixel_bytes;
}
