#pragma once
// Writers for the test pictures Qt cannot write: JPEGs through libjpeg's encoder (arithmetic
// coding, CMYK and YCCK, chroma sampling), PNGs through libpng (interlaced, uncompressed),
// plain bitmaps, GIFs through a small LZW encoder, codes given one by one.

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

struct TJpeg_options {
  bool progressive = false;
  bool arithmetic = false;
  bool cmyk = false;  // the image's colours written as inverted CMYK, as Adobe's programs do
  int quality = 90;
  bool full_chroma = false;  // colour at full resolution (4:4:4) instead of 4:2:0
  bool ycck = false;         // CMYK stored as YCCK (Adobe's transform 2)
};

QByteArray Jpeg_written(const QImage& image, const TJpeg_options& options);

// Opaque noise from that seed: the most entropy-coded data a pixel can hold.
QImage Noise_image(int side, unsigned seed);

// A camera's photograph as an encoder sees it: smooth light and colour with a sensor's grain,
// which holds JPEG data of a real photograph's size at quality 90 and above.
QImage Camera_photograph(int width, int height, unsigned seed);

// A PNG through libpng, of an RGBA8888 image (with alpha) or an RGB888 one, stored without
// compression (noise would not compress), Adam7-interlaced or not.
QByteArray Png_written(const QImage& image, bool interlaced);

// An uncompressed bitmap of 24 or 32 bits a pixel, stored bottom-up as most writers do.
QByteArray Bmp_written(const QImage& image, int bits);

struct TGif_frame {
  quint16 left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
};

// A GIF of one frame: a global palette of 2^palette_bits grey levels (background index 0),
// the screen and the frame given, an optional graphic control (disposal method, transparent
// index; -1 for none), and the LZW codes given (minimum code size 8 when the palette has 256
// entries, else 2), each written at the width a decoder reads it with.
QByteArray Gif_with_codes(quint16 screen_width, quint16 screen_height, const TGif_frame& frame,
                          int palette_bits, const std::vector<uint32_t>& codes, int disposal = -1,
                          int transparent = -1);

// The LZW codes of those palette indices, as an encoder makes them (clear code first).
std::vector<uint32_t> Lzw_codes(const QByteArray& indices, int minimum_size);

// The codes of an encoder that does not compress: one code a pixel, a clear code before the
// table would make the codes wider; the most codes a frame of that size can have.
std::vector<uint32_t> Lzw_uncompressed_codes(const QByteArray& indices, int minimum_size);
