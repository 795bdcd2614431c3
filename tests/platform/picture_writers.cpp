/*
 * Builds test pictures in memory. A JPEG goes row by row through libjpeg's compressor into a
 * buffer that is copied out and freed at the end. For a GIF, Lzw_codes turns palette indices into
 * codes and Gif_with_codes packs them into bits; both must work from the same minimum code size,
 * because the clear code, the end code and the first free code all derive from it.
 */
#include "picture_writers.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <random>
#include <unordered_map>

namespace {

// Low byte first: Little(300, 2) gives the bytes 2C 01. A size of at most 4 keeps the shift within
// the 32-bit value.
QByteArray Little(quint32 value, int size) {
  QByteArray bytes;
  for (int shift = 0; shift < size * 8; shift += 8) bytes.append(char(value >> shift));
  return bytes;
}

}  // namespace

QByteArray Jpeg_written(const QImage& image, const TJpeg_options& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);  // the default exit ends the test: nothing here fails
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates this buffer and may replace it as the data grows, so out and size are final
  // only after jpeg_finish_compress, and freeing the buffer is left to us.
  jpeg_mem_dest(&info, &out, &size);
  const bool grey = image.format() == QImage::Format_Grayscale8;
  info.image_width = JDIMENSION(image.width());
  info.image_height = JDIMENSION(image.height());
  // A grey image stays at one component even when options.cmyk is set.
  info.input_components = grey ? 1 : options.cmyk ? 4 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space and overwrite the coding parameters, so the input fields
  // are set before this call, and quality, arithmetic coding and progression after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  info.arith_code = options.arithmetic ? TRUE : FALSE;
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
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
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

// Greedy matching: current is the code of the longest known run; a miss emits it and stores the
// run with the new byte added. With a minimum size of 2, the indices 1 1 1 1 give 4 (clear), 1, 6,
// 1, 5 (end). Empty input is coded as a single index 0.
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
      // The 12-bit codes are used up, so the clear code makes the decoder start its table afresh
      // together with ours.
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

QByteArray Gif_with_codes(quint16 screen_width, quint16 screen_height, const TGif_frame& frame,
                          int palette_bits, const std::vector<uint32_t>& codes, int disposal) {
  QByteArray gif = "GIF89a" + Little(screen_width, 2) + Little(screen_height, 2);
  gif += char(0x80 | (palette_bits - 1));
  gif += QByteArray(2, '\0');
  const int colours = 1 << palette_bits;
  for (int i = 0; i < colours; ++i) gif += QByteArray(3, char(i * 255 / (colours - 1)));
  if (disposal >= 0) {
    gif += QByteArray("\x21\xF9\x04", 3) + char(disposal << 2) + QByteArray(4, '\0');
  }
  // The interlace bit is only a mark: the codes are written in the order given, so the caller
  // orders the rows.
  gif += "\x2C" + Little(frame.left, 2) + Little(frame.top, 2) + Little(frame.width, 2) +
         Little(frame.height, 2) + char(frame.interlaced ? 0x40 : 0);
  const int minimum_size = palette_bits <= 2 ? 2 : palette_bits;
  gif += char(minimum_size);
  // The codes at the widths the decoder reads them with, which grow as its table does.
  const uint32_t clear = 1u << minimum_size;
  uint32_t next = clear + 2;
  int size = minimum_size + 1;
  bool first = true;
  QByteArray data;
  uint64_t bits = 0;
  int bit_count = 0;
  for (const uint32_t code : codes) {
    bits |= uint64_t(code) << bit_count;
    bit_count += size;
    while (bit_count >= 8) {
      data += char(bits & 0xFF);
      bits >>= 8;
      bit_count -= 8;
    }
    if (code == clear) {
      next = clear + 2;
      size = minimum_size + 1;
      first = true;
    } else if (first) {
      first = false;
    } else if (next < 4096) {
      // The decoder adds an entry for each code but the first after a clear. With a minimum size
      // of 2, next starts at 6 and reaches 8 at the third code; 8 needs four bits, so the
      // following code is written with four.
      if (++next == 1u << size && size < 12) ++size;
    }
  }
  if (bit_count > 0) data += char(bits & 0xFF);
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    gif += char(block.size()) + block;
  }
  // The length is given because the literal starts with a zero byte: an empty sub-block that ends
  // the data, then the trailer.
  return gif + QByteArray("\0\x3B", 2);
}

QImage Noise_image(int side, unsigned seed) {
  QImage image(side, side, QImage::Format_RGB32);
  // The standard fixes the output of mt19937, so a seed gives the same pixels everywhere.
  std::mt19937 random(seed);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) line[x] = random() | 0xFF000000u;
  }
  return image;
}
