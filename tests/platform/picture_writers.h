#pragma once
// Writers for the test pictures Qt cannot write: JPEGs through libjpeg's encoder (arithmetic
// coding, CMYK, a scan repeated), GIFs through a small LZW encoder, codes given one by one.

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

struct TJpeg_options {
  bool progressive = false;
  bool arithmetic = false;
  bool cmyk = false;  // the image's colours written as inverted CMYK, as Adobe's programs do
  int quality = 90;
};

QByteArray Jpeg_written(const QImage& image, const TJpeg_options& options);

// Opaque noise from that seed: the most entropy-coded data a pixel can hold.
QImage Noise_image(int side, unsigned seed);

struct TGif_frame {
  quint16 left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
};

// A GIF of one frame: a global palette of 2^palette_bits grey levels, the screen and the
// frame given, an optional graphic control (disposal method, transparent index), and the
// LZW codes given (minimum code size 8 when the palette has 256 entries, else 2), each
// written at the width a decoder reads it with.
QByteArray Gif_with_codes(quint16 screen_width, quint16 screen_height, const TGif_frame& frame,
                          int palette_bits, const std::vector<uint32_t>& codes, int disposal = -1);

// The LZW codes of those palette indices, as an encoder makes them (clear code first).
std::vector<uint32_t> Lzw_codes(const QByteArray& indices, int minimum_size);
