/*
 * Builds a table of named pictures, each paired with a function that encodes it on demand. The
 * JPEG and bitmap entries start from a generated photograph, the PNG entries from noise and the
 * GIF from a grey ramp with grain. Sizes are either typical camera sizes or the largest square
 * allowed. Listing the table is cheap, since pixels are made only when an entry's maker is called,
 * and every call makes them again.
 */
#include "valid_pictures.h"

#include <QImage>

#include "picture_writers.h"

namespace {

// The largest square the pixel bound admits at 32 bits a pixel (128 MiB).
constexpr int kLargest_side = 5792;

// The last argument is the same for every JPEG, so entries of equal size differ only in their
// encoder options.
QByteArray Jpeg_photograph(int width, int height, const TJpeg_options& options) {
  return Jpeg_written(Camera_photograph(width, height, 20270103), options);
}

// One 32-bit generator step fills all four channels of a pixel, alpha included. The fixed start
// value gives the same noise on every run, and noise leaves the PNG compressor little to gain.
QImage Rgba_noise(int side) {
  QImage image(side, side, QImage::Format_RGBA8888);
  uint32_t state = 7;
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      line[x] = state;
    }
  }
  return image;
}

// The largest frame in 256 greys, light across it with grain, one code a pixel.
QByteArray Largest_gif() {
  // One byte a pixel: 5792 * 5792 is 33547264, just under the 33554432 pixels that 128 MiB holds
  // at four bytes each. A side of 5793 would exceed it.
  QByteArray indices(qsizetype(kLargest_side) * kLargest_side, '\0');
  char* index = indices.data();
  uint32_t state = 5;
  for (int y = 0; y < kLargest_side; ++y) {
    for (int x = 0; x < kLargest_side; ++x) {
      // The ramp adds 0 to 199 across, 0 to 90 down and 0 to 15 of grain from the top four bits of
      // the state. The sum can reach 304, which the mask wraps to 48, so the index stays within
      // the 256 greys.
      state = state * 1664525u + 1013904223u;
      *index++ = char((x * 200 / kLargest_side + y / 64 + (state >> 28)) & 0xFF);
    }
  }
  return Gif_with_codes(kLargest_side, kLargest_side, {0, 0, kLargest_side, kLargest_side, false},
                        8, Lzw_uncompressed_codes(indices, 8));
}

}  // namespace

std::vector<TValid_picture> Valid_pictures() {
  // Options that an entry leaves out keep the defaults of TJpeg_options; the 420 entries are those
  // that do not set full_chroma.
  return {
      // 24 megapixels, as cameras write them.
      {"Jpeg24MpBaseline444Q90",
       [] { return Jpeg_photograph(6000, 4000, {.quality = 90, .full_chroma = true}); }},
      {"Jpeg24MpBaseline420Q97", [] { return Jpeg_photograph(6000, 4000, {.quality = 97}); }},
      {"Jpeg24MpProgressive444Q90",
       [] {
         return Jpeg_photograph(6000, 4000,
                                {.progressive = true, .quality = 90, .full_chroma = true});
       }},
      {"Jpeg24MpProgressive444Q100",
       [] {
         return Jpeg_photograph(6000, 4000,
                                {.progressive = true, .quality = 100, .full_chroma = true});
       }},
      {"Jpeg24MpProgressive420Q95",
       [] { return Jpeg_photograph(6000, 4000, {.progressive = true, .quality = 95}); }},
      // Arithmetic coding at 12 megapixels.
      {"Jpeg12MpArithmeticBaselineQ95",
       [] { return Jpeg_photograph(4000, 3000, {.arithmetic = true, .quality = 95}); }},
      {"Jpeg12MpArithmeticProgressiveQ95",
       [] {
         return Jpeg_photograph(4000, 3000,
                                {.progressive = true, .arithmetic = true, .quality = 95});
       }},
      // The pixel bound.
      {"JpegCmykProgressiveLargestQ90",
       [] {
         return Jpeg_photograph(kLargest_side, kLargest_side,
                                {.progressive = true, .cmyk = true, .quality = 90});
       }},
      {"Bmp24BitLargest",
       [] { return Bmp_written(Camera_photograph(kLargest_side, kLargest_side, 3), 24); }},
      {"Bmp32BitLargest",
       [] { return Bmp_written(Camera_photograph(kLargest_side, kLargest_side, 4), 32); }},
      {"PngRgbaNoiseLargest", [] { return Png_written(Rgba_noise(kLargest_side), false); }},
      {"PngRgbaNoiseLargestInterlaced",
       [] { return Png_written(Rgba_noise(kLargest_side), true); }},
      {"GifLargestFrame", Largest_gif},
  };
}
