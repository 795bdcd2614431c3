/*
 * Builds JPEG, GIF, PNG and BMP files in memory and makes synthetic images to fill them. JPEG and
 * PNG go through libjpeg and libpng; the GIF and BMP bytes are laid out by hand on top of one
 * little-endian helper. A GIF takes two steps: an index array is first turned into LZW codes,
 * compressed or not, and the GIF writer then packs those codes into bits. Both steps must use the
 * same minimum code size, which the writer derives from the palette bits. The functions share no
 * state, and the image generators repeat their output for the same seed.
 */
#include "picture_writers.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <random>
#include <unordered_map>

namespace {

// Keeps the low `size` bytes of the value, least significant first: Little(300, 2) gives 0x2C
// 0x01.
QByteArray Little(quint32 value, int size) {
  QByteArray bytes;
  for (int shift = 0; shift < size * 8; shift += 8) bytes.append(char(value >> shift));
  return bytes;
}

}  // namespace

// A Grayscale8 image is written with one component; another format is converted to RGB32 and sent
// as three components, or four for CMYK. The order of the settings matters: the defaults follow
// from the input colour space, and the later calls adjust them.
QByteArray Jpeg_written(const QImage& image, const TJpeg_options& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);  // the default exit ends the test: nothing here fails
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  const bool grey = image.format() == QImage::Format_Grayscale8;
  info.image_width = JDIMENSION(image.width());
  info.image_height = JDIMENSION(image.height());
  info.input_components = grey ? 1 : options.cmyk ? 4 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  if (options.cmyk && options.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  // Luma normally has twice the sampling of chroma in both directions; bringing it down to 1 x 1
  // stores chroma at full resolution. It must follow the colour space calls, which reset the
  // sampling factors.
  if (options.full_chroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  jpeg_set_quality(&info, options.quality, TRUE);
  info.arith_code = options.arithmetic ? TRUE : FALSE;
  // The scan script depends on the component count and the colour space, so both must be settled
  // by now.
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Four bytes a pixel is the widest case, CMYK; grey and RGB fill just the front of the line.
  std::vector<unsigned char> line(size_t(image.width()) * 4);
  const QImage rgb = grey ? image : image.convertToFormat(QImage::Format_RGB32);
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    if (grey) {
      std::copy_n(rgb.constScanLine(y), image.width(), line.begin());
    } else {
      const auto* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int red = qRed(pixels[x]), green = qGreen(pixels[x]), blue = qBlue(pixels[x]);
        if (options.cmyk) {
          // Black at full (inverted: 255) and the inks inverted, so that ink times black
          // gives the colour back.
          line[4 * x] = uchar(red);
          line[4 * x + 1] = uchar(green);
          line[4 * x + 2] = uchar(blue);
          line[4 * x + 3] = 255;
        } else {
          line[3 * x] = uchar(red);
          line[3 * x + 1] = uchar(green);
          line[3 * x + 2] = uchar(blue);
        }
      }
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The pointer and the size are final once compression has finished. The library allocated the
  // buffer with malloc and leaves it to the caller, hence the free after the copy.
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

// Greedy LZW: extends the current string while the table knows it, otherwise emits its code and
// adds the longer string. With minimum size 2, the indices 0 0 0 give 4 (clear), 0, 6 (the new
// string 0 0), 5 (end). Indices must be below the clear code. Empty input still yields one code
// for index 0.
std::vector<uint32_t> Lzw_codes(const QByteArray& indices, int minimum_size) {
  const uint32_t clear = 1u << minimum_size;
  std::vector<uint32_t> codes{clear};
  std::unordered_map<uint32_t, uint32_t> table;  // (prefix << 8 | byte) -> code
  uint32_t next = clear + 2;
  uint32_t current = uint32_t(uchar(indices.isEmpty() ? 0 : indices[0]));
  for (qsizetype i = 1; i < indices.size(); ++i) {
    const uint32_t byte = uchar(indices[i]);
    const auto found = table.find(current << 8 | byte);
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    codes.push_back(current);
    if (next < 4096) {
      table.emplace(current << 8 | byte, next++);
    } else {
      // Codes have at most 12 bits, so a full table is dropped and the decoder told to do the
      // same. The pending byte then starts the first string of the new table.
      codes.push_back(clear);
      table.clear();
      next = clear + 2;
    }
    current = byte;
  }
  codes.push_back(current);
  codes.push_back(clear + 1);
  return codes;
}

// Takes 1 to 8 palette bits; the global palette is a grey ramp, for 2 bits 0, 85, 170, 255. A
// negative disposal or transparent index means unset, and with both unset the graphic control
// block is left out.
QByteArray Gif_with_codes(quint16 screen_width, quint16 screen_height, const TGif_frame& frame,
                          int palette_bits, const std::vector<uint32_t>& codes, int disposal,
                          int transparent) {
  QByteArray gif = "GIF89a" + Little(screen_width, 2) + Little(screen_height, 2);
  gif += char(0x80 | (palette_bits - 1));
  gif += QByteArray(2, '\0');
  const int colours = 1 << palette_bits;
  for (int i = 0; i < colours; ++i) gif += QByteArray(3, char(i * 255 / (colours - 1)));
  if (disposal >= 0 || transparent >= 0) {
    gif += QByteArray("\x21\xF9\x04", 3) + char(std::max(disposal, 0) << 2 | (transparent >= 0));
    gif += QByteArray(2, '\0') + char(std::max(transparent, 0)) + '\0';
  }
  gif += "\x2C" + Little(frame.left, 2) + Little(frame.top, 2) + Little(frame.width, 2) +
         Little(frame.height, 2) + char(frame.interlaced ? 0x40 : 0);
  // GIF allows no minimum code size below 2, even for a two-colour palette.
  const int minimum_size = palette_bits <= 2 ? 2 : palette_bits;
  gif += char(minimum_size);
  // The codes at the widths the decoder reads them with, which grow as its table does.
  const uint32_t clear = 1u << minimum_size;
  uint32_t next = clear + 2;
  int size = minimum_size + 1;
  bool first = true;
  // Written through a pointer, not appended: the largest frames have tens of millions of codes.
  QByteArray data(qsizetype(codes.size()) * 12 / 8 + 8, '\0');
  // The buffer has room for 12 bits a code, the widest, so the pointer cannot run past its end.
  char* out = data.data();
  uint64_t bits = 0;
  int bit_count = 0;
  for (const uint32_t code : codes) {
    // Codes are packed from the lowest bit up. At most 7 bits are left over from the code before,
    // so the accumulator never comes near its 64 bits.
    bits |= uint64_t(code) << bit_count;
    bit_count += size;
    while (bit_count >= 8) {
      *out++ = char(bits & 0xFF);
      bits >>= 8;
      bit_count -= 8;
    }
    // A clear code is itself written at the old width; the reset applies from the next code on.
    if (code == clear) {
      next = clear + 2;
      size = minimum_size + 1;
      first = true;
    } else if (first) {
      first = false;
    } else if (next < 4096) {
      // The first code after a clear adds no table entry, each later one adds one. With minimum
      // size 2, next starts at 6 and the third code takes it to 8, so the fourth is written with 4
      // bits instead of 3.
      if (++next == 1u << size && size < 12) ++size;
    }
  }
  if (bit_count > 0) *out++ = char(bits & 0xFF);
  data.resize(out - data.constData());
  gif.reserve(gif.size() + data.size() + data.size() / 255 + 4);
  // Image data is cut into blocks of at most 255 bytes, each led by its length; the zero length
  // after the loop ends the data and 0x3B ends the file.
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const qsizetype block = std::min<qsizetype>(255, data.size() - at);
    gif += char(block);
    gif.append(data.constData() + at, block);
  }
  return gif + QByteArray("\0\x3B", 2);
}

QImage Noise_image(int side, unsigned seed) {
  QImage image(side, side, QImage::Format_RGB32);
  std::mt19937 random(seed);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    // The top byte is forced to 0xFF because RGB32 expects opaque pixels.
    for (int x = 0; x < side; ++x) line[x] = random() | 0xFF000000u;
  }
  return image;
}

QImage Camera_photograph(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // A linear congruential step a pixel: fast enough for the largest pictures.
      state = state * 1664525u + 1013904223u;
      // The top five bits give a grain of -16 to 15.
      const int grain = int(state >> 27) - 16;
      const int light = 60 + (x * 120 / width) + ((x / 97 + y / 89) % 3) * 20;
      // Red can reach 219 + 15 + 39 = 273, so the sums need clamping to a byte.
      const auto channel = [&](int value) { return std::clamp(value, 0, 255); };
      line[x] = qRgb(channel(light + grain + (y * 40 / height)),
                     channel(light + grain / 2 + ((x ^ y) >> 6 & 31)),
                     channel(light - 30 + grain + (state >> 20 & 7)));
    }
  }
  return image;
}

// The pixels are not converted: an image that is not RGBA8888 must already hold three packed bytes
// a pixel in RGB order.
QByteArray Png_written(const QImage& image, bool interlaced) {
  const bool alpha = image.format() == QImage::Format_RGBA8888;
  QByteArray bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp writer, png_bytep data, size_t length) {
        static_cast<QByteArray*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<const char*>(data), qsizetype(length));
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Level 0 stores the data without compressing it, so the file is about as large as the pixels.
  png_set_compression_level(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  std::vector<png_bytep> rows(size_t(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    rows[size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));
  }
  // Given all rows at once, libpng makes the seven Adam7 passes itself. The rows point into the
  // image, which must outlive this call.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

QByteArray Bmp_written(const QImage& image, int bits) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const int pixel_bytes = bits / 8;
  // BMP lines are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and are
  // stored as 16.
  const qsizetype line = (qsizetype(rgb.width()) * pixel_bytes + 3) / 4 * 4;
  const qsizetype pixels = line * rgb.height();
  QByteArray bytes;
  bytes.reserve(14 + 40 + pixels);
  bytes += "BM" + Little(quint32(14 + 40 + pixels), 4) + Little(0, 4) + Little(14 + 40, 4);
  bytes += Little(40, 4) + Little(quint32(rgb.width()), 4) + Little(quint32(rgb.height()), 4) +
           Little(1, 2) + Little(quint32(bits), 2) + Little(0, 4) + Little(quint32(pixels), 4) +
           Little(2835, 4) + Little(2835, 4) + Little(0, 4) + Little(0, 4);
  const qsizetype start = bytes.size();
  bytes.resize(start + pixels, '\0');
  for (int y = 0; y < rgb.height(); ++y) {
    // A positive height in the header means the bottom line comes first, so the source is read
    // from its last line up.
    const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(rgb.height() - 1 - y));
    char* target = bytes.data() + start + line * y;
    for (int x = 0; x < rgb.width(); ++x) {
      target[pixel_bytes * x] = char(qBlue(source[x]));
      target[pixel_bytes * x + 1] = char(qGreen(source[x]));
      target[pixel_bytes * x + 2] = char(qRed(source[x]));
      if (pixel_bytes == 4) target[4 * x + 3] = char(0xFF);
    }
  }
  return bytes;
}

// Sends each index as a code of its own and clears the table before the width would grow. With
// minimum size 2, four indices a b c d become 4 a b 4 c d 5, each 3 bits wide. The minimum size
// must be at least 2, since 1 would make the run zero and the division fail.
std::vector<uint32_t> Lzw_uncompressed_codes(const QByteArray& indices, int minimum_size) {
  const uint32_t clear = 1u << minimum_size;
  // The decoder's table grows by one entry a code after the first; the codes widen when it
  // reaches twice the clear code.
  const qsizetype run = qsizetype(clear) - 2;
  std::vector<uint32_t> codes;
  codes.reserve(size_t(indices.size() + indices.size() / run + 2));
  for (qsizetype i = 0; i < indices.size(); ++i) {
    if (i % run == 0) codes.push_back(clear);
    codes.push_back(uchar(indices[i]));
  }
  codes.push_back(clear + 1);
  return codes;
}
