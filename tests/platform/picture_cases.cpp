#include "picture_cases.h"

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <random>

#include "ipicture.h"
#include "picture_writers.h"

namespace {

const char kNoMemory[] = "Could not allocate memory for image";
const char kNoImage[] = "Could not load image";
const char kInvalidFormat[] = "Could not load image. Invalid format";

QByteArray Big(quint32 value, int size) {
  QByteArray bytes;
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes.append(char(value >> shift));
  return bytes;
}

QByteArray Little(quint32 value, int size) {
  QByteArray bytes;
  for (int shift = 0; shift < size * 8; shift += 8) bytes.append(char(value >> shift));
  return bytes;
}

// ---- JPEG ----------------------------------------------------------------------------------

QByteArray Segment(quint8 marker, const QByteArray& payload) {
  return QByteArray("\xFF", 1) + char(marker) + Big(quint32(payload.size() + 2), 2) + payload;
}

// ---- PNG -----------------------------------------------------------------------------------

QByteArray Chunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type, 4) + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
  return Big(quint32(data.size()), 4) + typed + Big(quint32(crc), 4);
}

QByteArray Compressed(const QByteArray& data) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 9);
  out.resize(qsizetype(size));
  return out;
}

// interlace: 0 none, 1 Adam7.
QByteArray Png_header(quint32 width, quint32 height, quint8 depth, quint8 colour,
                      quint8 interlace = 0) {
  return QByteArray("\x89PNG\r\n\x1a\n", 8) +
         Chunk("IHDR", Big(width, 4) + Big(height, 4) + char(depth) + char(colour) +
                           QByteArray(2, '\0') + char(interlace));
}

// A header, the chunks given, a little image data and the end; the data does not fill a
// large image, so only a check before decoding can refuse such a header for its size.
QByteArray Png_declaring(quint32 width, quint32 height, quint8 depth, quint8 colour,
                         const QByteArray& chunks = {}) {
  return Png_header(width, height, depth, colour) + chunks +
         Chunk("IDAT", Compressed(QByteArray(16, '\0'))) + Chunk("IEND", {});
}

// An 8-bit grey PNG stored in Adam7's seven passes, every pixel zero.
QByteArray Png_interlaced(int width, int height) {
  const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  qsizetype raw = 0;
  for (const auto& [x0, y0, dx, dy] : passes) {
    const int columns = (width - x0 + dx - 1) / dx, rows = (height - y0 + dy - 1) / dy;
    if (columns > 0 && rows > 0) raw += qsizetype(rows) * (1 + columns);
  }
  return Png_header(quint32(width), quint32(height), 8, 0, 1) +
         Chunk("IDAT", Compressed(QByteArray(raw, '\0'))) + Chunk("IEND", {});
}

// `count` text chunks, each of which inflates to almost 8 MB (libpng's limit for one chunk).
QByteArray Png_with_text_bombs(int count) {
  const QByteArray bomb = Compressed(QByteArray(7'900'000, 'a'));
  QByteArray chunks;
  for (int i = 0; i < count; ++i) {
    chunks += Chunk("zTXt", "k" + QByteArray::number(i) + QByteArray(2, '\0') + bomb);
  }
  return Png_declaring(1, 1, 8, 0, chunks);
}

// `count` compressed international text chunks, each inflating to almost 8 MB.
QByteArray Png_with_international_text_bombs(int count) {
  const QByteArray bomb = Compressed(QByteArray(7'900'000, 'a'));
  QByteArray chunks;
  for (int i = 0; i < count; ++i) {
    // keyword, 0, compressed (1), method 0, language "", 0, translated keyword "", 0, text
    chunks += Chunk("iTXt", "k" + QByteArray::number(i) + QByteArray("\0\1\0\0\0", 5) + bomb);
  }
  return Png_declaring(1, 1, 8, 0, chunks);
}

// ---- BMP, GIF, icons -------------------------------------------------------------------------

// A 24-bit bitmap; height below zero for one stored top-down. Holds `rows` rows of data.
QByteArray Bmp(qint32 width, qint32 height, int rows) {
  const int line = (width * 3 + 3) / 4 * 4;
  const QByteArray pixels(qsizetype(line) * rows, '\x40');
  const QByteArray info = Little(40, 4) + Little(quint32(width), 4) + Little(quint32(height), 4) +
                          Little(1, 2) + Little(24, 2) + Little(0, 4) +
                          Little(quint32(pixels.size()), 4) + Little(2835, 4) + Little(2835, 4) +
                          Little(0, 4) + Little(0, 4);
  return "BM" + Little(quint32(14 + info.size() + pixels.size()), 4) + Little(0, 4) +
         Little(14 + 40, 4) + info + pixels;
}

// One 1 x 1 frame on a logical screen of the size given.
QByteArray Gif(quint16 screen_width, quint16 screen_height) {
  return "GIF89a" + Little(screen_width, 2) + Little(screen_height, 2) +
         QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) + "\x2c" + Little(0, 4) +
         Little(1, 2) + Little(1, 2) + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

// An icon whose one image is the PNG (or other data) given.
QByteArray Icon_of_png(const QByteArray& png) {
  return QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\0\0\0\0\1\0\x20\0", 8) +
         Little(quint32(png.size()), 4) + Little(6 + 16, 4) + png;
}

// An X bitmap of that size whose data is every byte written out, as its tokens.
QByteArray Xbm_dense(int width, int height) {
  QByteArray text = "#define x_width " + QByteArray::number(width) + "\n#define x_height " +
                    QByteArray::number(height) + "\nstatic char x_bits[] = {\n";
  const qsizetype bytes = qsizetype((width + 7) / 8) * height;
  text.reserve(text.size() + bytes * 2 + 4);
  for (qsizetype i = 0; i < bytes; ++i) text += "0,";
  return text + "};\n";
}

// ---- Pictures a decoder's path makes costly -------------------------------------------------

// The JPEG given with `count` copies of a marker segment put right after its start.
QByteArray Jpeg_with_markers(const QByteArray& jpeg, const QByteArray& segment, int count) {
  QByteArray markers;
  markers.reserve(segment.size() * count);
  for (int i = 0; i < count; ++i) markers += segment;
  return jpeg.left(2) + markers + jpeg.mid(2);
}

QByteArray Tiny_jpeg() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  return Encoded(image, "JPEG");
}

// A photograph-like picture: smooth colour with a little grain.
QImage Photograph(int side, QImage::Format format = QImage::Format_RGB32) {
  QImage image(side, side, QImage::Format_RGB32);
  std::mt19937 random(20261218);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const int grain = int(random() % 4);
      line[x] = qRgb((x * 255 / side + grain) & 255, (y * 255 / side + grain) & 255,
                     ((x + y) * 127 / side + grain) & 255);
    }
  }
  return format == QImage::Format_RGB32 ? image : image.convertToFormat(format);
}

// Noise, the most entropy-coded data a pixel can hold, arithmetic-coded: a valid picture, but
// one that costs the decoder more than the cap allows (13 MB at 3000 x 3000).
QByteArray Arithmetic_noise_jpeg(int side) {
  return Jpeg_written(Noise_image(side, 7),
                      {.progressive = false, .arithmetic = true, .quality = 100});
}

// A 1 x 1 GIF whose codes fill the LZW table, then repeat its last code: each repeat draws
// 4,091 pixels that fall outside the frame.
std::vector<uint32_t> Gif_full_table_codes(qsizetype size) {
  std::vector<uint32_t> codes{256, 0};
  for (uint32_t code = 258; code < 4096; ++code) codes.push_back(code);
  while (qsizetype(codes.size()) * 12 / 8 < size) codes.push_back(4095);
  return codes;
}

QByteArray Gif_with_full_table(qsizetype size) {
  return Gif_with_codes(1, 1, {}, 8, Gif_full_table_codes(size));
}

// A picture of stripes in a 4-entry palette, as an encoder compresses it.
QByteArray Gif_striped(quint16 side, const TGif_frame& frame, int disposal = -1) {
  QByteArray indices(qsizetype(frame.width) * frame.height, '\0');
  for (qsizetype i = 0; i < indices.size(); ++i) indices[i] = char((i / 7) % 4);
  return Gif_with_codes(side, side, frame, 2, Lzw_codes(indices, 2), disposal);
}

// An 8-bit PNG of that colour type whose every line uses the Paeth filter on zero bytes.
QByteArray Png_paeth(quint32 side, quint8 depth, quint8 colour, bool interlaced) {
  const int channels = colour == 6 ? 4 : colour == 2 ? 3 : colour == 4 ? 2 : 1;
  const qsizetype pixel_bytes = qsizetype(channels) * depth / 8;
  QByteArray raw;
  const auto lines = [&](quint32 columns, quint32 rows) {
    if (columns == 0 || rows == 0) return;
    QByteArray line(1 + pixel_bytes * columns, '\0');
    line[0] = 4;
    for (quint32 y = 0; y < rows; ++y) raw += line;
  };
  if (interlaced) {
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& [x0, y0, dx, dy] : passes) {
      lines((side - x0 + dx - 1) / dx, (side - y0 + dy - 1) / dy);
    }
  } else {
    lines(side, side);
  }
  return Png_header(side, side, depth, colour, interlaced ? 1 : 0) +
         Chunk("IDAT", Compressed(raw)) + Chunk("IEND", {});
}

// A bitmap of 8-bit indices, run-length coded: runs of 255 and the rest, line by line.
QByteArray Bmp_rle8(int side) {
  QByteArray pixels;
  for (int y = 0; y < side; ++y) {
    for (int left = side; left > 0; left -= 255) {
      pixels += char(std::min(left, 255));
      pixels += char(y & 1);
    }
    pixels += QByteArray(2, '\0');  // end of line
  }
  pixels += QByteArray("\0\1", 2);  // end of bitmap
  QByteArray palette;
  for (int i = 0; i < 256; ++i) palette += Little(quint32(qRgb(i, i, i)), 4);
  const QByteArray info = Little(40, 4) + Little(quint32(side), 4) + Little(quint32(side), 4) +
                          Little(1, 2) + Little(8, 2) + Little(1, 4) +
                          Little(quint32(pixels.size()), 4) + Little(2835, 4) + Little(2835, 4) +
                          Little(256, 4) + Little(0, 4);
  const quint32 data_offset = quint32(14 + info.size() + palette.size());
  return "BM" + Little(quint32(data_offset + pixels.size()), 4) + Little(0, 4) +
         Little(data_offset, 4) + info + palette + pixels;
}

// An OS/2 bitmap (12-byte header) of 24 bits, its 16-bit height below zero: stored top-down.
QByteArray Bmp_os2(quint16 width, qint16 height) {
  const int rows = std::abs(height);
  const QByteArray pixels(qsizetype((width * 3 + 3) / 4 * 4) * rows, '\x40');
  const QByteArray info =
      Little(12, 4) + Little(width, 2) + Little(quint16(height), 2) + Little(1, 2) + Little(24, 2);
  return "BM" + Little(quint32(14 + info.size() + pixels.size()), 4) + Little(0, 4) +
         Little(14 + 12, 4) + info + pixels;
}

}  // namespace

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QByteArray Jpeg_with_empty_scans(int width, int height, int scans, int components) {
  // One quantisation table, one DC and one AC Huffman table of one code each.
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
  QByteArray frame =
      QByteArray(1, '\x08') + Big(quint32(height), 2) + Big(quint32(width), 2) + char(components);
  QByteArray dc_scan(1, char(components));
  for (int c = 1; c <= components; ++c) {
    frame += QByteArray(1, char(c)) + QByteArray("\x11\x00", 2);
    dc_scan += QByteArray(1, char(c)) + QByteArray(1, '\0');
  }
  jpeg += Segment(0xC2, frame);
  const QByteArray one_code = QByteArray(1, '\1') + QByteArray(15, '\0') + QByteArray(1, '\0');
  jpeg += Segment(0xC4, QByteArray(1, '\x00') + one_code);
  jpeg += Segment(0xC4, QByteArray(1, '\x10') + one_code);
  jpeg += Segment(0xDA, dc_scan + QByteArray(3, '\0'));  // DC, first pass
  const QByteArray ac_scan = Segment(0xDA, QByteArray("\x01\x01\x00\x01\x3F\x00", 6));
  for (int i = 0; i < scans; ++i) jpeg += ac_scan;
  return jpeg + QByteArray("\xFF\xD9", 2);
}

QByteArray Jpeg_arithmetic_refinements(int width, int height, int refinements,
                                       int restart_interval) {
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
  jpeg += Segment(0xCA, QByteArray(1, '\x08') + Big(quint32(height), 2) + Big(quint32(width), 2) +
                            QByteArray("\x01\x01\x11\x00", 4));
  if (restart_interval > 0) jpeg += Segment(0xDD, Big(quint32(restart_interval), 2));
  jpeg += Segment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x01", 6));  // DC, first pass
  const QByteArray refinement = Segment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x10", 6));
  for (int i = 0; i < refinements; ++i) jpeg += refinement;
  return jpeg + QByteArray("\xFF\xD9", 2);
}

QByteArray Png_with_chunk_claiming_gigabytes() {
  return Png_header(1, 1, 8, 0) + Big(1'766'015'824, 4) + "tEXtkey" + QByteArray(1, '\0') + "text";
}

QByteArray Png_with_transparency(quint8 colour) {
  constexpr int kWidth = 9, kHeight = 6;
  const int channels = colour == 2 ? 3 : 1;
  QByteArray raw;
  for (int y = 0; y < kHeight; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < kWidth; ++x) {
      const int value = (x + y) % 4;  // a palette index, or a level of which 0 is transparent
      for (int c = 0; c < channels; ++c) raw += char(colour == 3 ? value : value * 60 + c);
    }
  }
  QByteArray chunks;
  if (colour == 3) {
    chunks += Chunk("PLTE", QByteArray("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
    chunks += Chunk("tRNS", QByteArray("\x00\x40\xC0", 3));  // the fourth entry stays opaque
  } else if (colour == 2) {
    chunks += Chunk("tRNS", QByteArray("\x00\x00\x00\x01\x00\x02", 6));  // colour 0, 1, 2
  } else {
    chunks += Chunk("tRNS", QByteArray("\x00\x00", 2));
  }
  return Png_header(kWidth, kHeight, 8, colour) + chunks + Chunk("IDAT", Compressed(raw)) +
         Chunk("IEND", {});
}

namespace {

// A 1 x 1 grey PNG whose image data starts with `count` empty stored deflate blocks: megabytes
// that inflate to nothing before the one line.
QByteArray Png_with_empty_deflate_blocks(int count) {
  QByteArray stream("\x78\x01", 2);
  stream.reserve(2 + qsizetype(count) * 5 + 16);
  const QByteArray empty("\x00\x00\x00\xFF\xFF", 5);
  for (int i = 0; i < count; ++i) stream += empty;
  const QByteArray line(2, '\0');  // filter byte and the pixel
  stream += QByteArray("\x01\x02\x00\xFD\xFF", 5) + line;
  const auto adler = adler32(1, reinterpret_cast<const Bytef*>(line.constData()), 2);
  stream += Big(quint32(adler), 4);
  return Png_header(1, 1, 8, 0) + Chunk("IDAT", stream) + Chunk("IEND", {});
}

// A 1 x 1 frame whose data is clear codes, about `size` bytes of them, before its one pixel.
QByteArray Gif_with_clear_codes(qsizetype size) {
  std::vector<uint32_t> codes(size_t(size * 8 / 9), 256);
  codes.push_back(0);
  codes.push_back(257);
  return Gif_with_codes(1, 1, {}, 8, codes);
}

}  // namespace

std::vector<TPicture_case> Hostile_picture_cases() {
  QImage wide_png(64, 48, QImage::Format_RGBA64);
  wide_png.fill(Qt::darkCyan);
  return {
      // ---- the decoder's work: scans that pass over the frame again and again
      {"JpegThousandEmptyScansOnALargeFrame", Jpeg_with_empty_scans(5792, 5792, 1000), kNoImage},
      {"JpegSixThousandEmptyScansOnALargeFrame", Jpeg_with_empty_scans(5792, 5792, 6000), kNoImage},
      // Two scans send something (the DC scan and the first AC scan); every AC scan after
      // those repeats the first. Passes over the frame up to twice the needed ones are shown.
      {"JpegRedundantScansWithinTheMultiple",
       Jpeg_with_empty_scans(5792, 5792, 3),
       nullptr,
       {5792, 5792}},
      {"JpegRedundantScansPastTheMultiple", Jpeg_with_empty_scans(5792, 5792, 4), kNoImage},
      {"JpegSeventyFiveEmptyScansOnALargeFrame", Jpeg_with_empty_scans(5792, 5792, 75), kNoImage},
      {"JpegFiveHundredEmptyScansOnAMiddleFrame", Jpeg_with_empty_scans(2048, 2048, 500), kNoImage},
      {"JpegManyScansOnATinyFrame", Jpeg_with_empty_scans(8, 8, 20'000), kNoImage},
      {"JpegMillionScansOnATinyFrame", Jpeg_with_empty_scans(8, 8, 1'000'000), kNoImage},
      {"PngTextChunksInflatingToGigabytes", Png_with_text_bombs(300), kNoImage},
      {"PngInternationalTextChunksInflatingToGigabytes", Png_with_international_text_bombs(300),
       kNoImage},
      {"PngInternationalTextChunkWithinTheMetadataBound",
       Png_with_international_text_bombs(0),
       nullptr,
       {1, 1}},
      // Nine pixels wide: two block columns, the second one partly filled.
      {"JpegNarrowFrameOfThirtyThousandScans", Jpeg_with_empty_scans(9, 5792, 30'000), kNoImage},
      {"PngTextChunkClaimingGigabytes", Png_with_chunk_claiming_gigabytes(), kNoImage},
      {"PngCutInsideItsImageData", Png_declaring(1, 1, 8, 0).chopped(20), kNoImage},
      {"PngTextChunkWithinTheMetadataBound", Png_with_text_bombs(0), nullptr, {1, 1}},
      // ---- the decoder's own path: costs no header shows
      {"GifFullTableThenLastCodeRepeated64KB", Gif_with_full_table(64 * 1024), nullptr, {1, 1}},
      {"GifFullTableThenLastCodeRepeated1MB", Gif_with_full_table(1024 * 1024), nullptr, {1, 1}},
      {"GifFullTableThenLastCodeRepeated16MB", Gif_with_full_table(16'700'000), nullptr, {1, 1}},
      {"JpegAfterHundredThousandEmptyComments",
       Jpeg_with_markers(Tiny_jpeg(), QByteArray("\xFF\xFE\x00\x02", 4), 100'000),
       nullptr,
       {8, 8}},
      {"JpegAfterMillionEmptyComments",
       Jpeg_with_markers(Tiny_jpeg(), QByteArray("\xFF\xFE\x00\x02", 4), 1'000'000),
       nullptr,
       {8, 8}},
      {"JpegAfterHundredThousandEmptyApp1",
       Jpeg_with_markers(Tiny_jpeg(), QByteArray("\xFF\xE1\x00\x02", 4), 100'000),
       nullptr,
       {8, 8}},
      {"JpegAfterHundredThousandIccProfileMarkers",
       Jpeg_with_markers(Tiny_jpeg(), QByteArray("\xFF\xE2\x00\x10ICC_PROFILE\0\x01\x01", 16),
                         100'000),
       nullptr,
       {8, 8}},
      // A stray byte after the start: the header check stops there, the decoder only warns.
      {"JpegThousandEmptyScansBehindAStrayByte",
       Jpeg_with_empty_scans(5792, 5792, 1000).insert(2, '\0'), kNoImage},
      {"JpegTenThousandEmptyScansBehindAStrayByte",
       Jpeg_with_empty_scans(5792, 5792, 10'000).insert(2, '\0'), kNoImage},
      {"JpegMillionScansOnATinyFrameBehindAStrayByte",
       Jpeg_with_empty_scans(8, 8, 1'000'000).insert(2, '\0'), kNoImage},
      // Four full-resolution components, each output pixel converted from CMYK, and empty
      // scans on top: the most output work with the most redundant scan work the multiple
      // lets through (five scans need one pass over the frame each, five repeat one).
      {"JpegCmykFrameWithRedundantScansUpToTheMultiple",
       Jpeg_with_empty_scans(5792, 5792, 6, 4),
       nullptr,
       {5792, 5792}},
      // Each arithmetic-coded block visit costs about 25 times a Huffman one.
      {"JpegArithmeticRefinementScans", Jpeg_arithmetic_refinements(5792, 5792, 75), kNoImage},
      {"JpegArithmeticScansRestartingEveryBlock", Jpeg_arithmetic_refinements(5792, 5792, 75, 1),
       kNoImage},
      {"JpegArithmeticNoisePastTheCap", Arithmetic_noise_jpeg(3000), kNoImage},
      // Encoded bytes no valid picture of that shape holds: deflate blocks and clear codes
      // that make nothing. A few are an encoder's; megabytes are refused.
      {"PngImageDataOfEmptyDeflateBlocks", Png_with_empty_deflate_blocks(3'000'000), kNoImage},
      {"PngImageDataWithSomeEmptyDeflateBlocks",
       Png_with_empty_deflate_blocks(1000),
       nullptr,
       {1, 1}},
      {"GifFloodOfClearCodes", Gif_with_clear_codes(16'000'000), kNoImage},
      {"GifSomeClearCodes", Gif_with_clear_codes(1000), nullptr, {1, 1}},
      {"PngRgbaAdam7PaethLargest", Png_paeth(5792, 8, 6, true), nullptr, {5792, 5792}},
      // ---- sizes as the decoder makes them
      {"GifRestorePreviousLargest",
       Gif_striped(5792, {0, 0, 5792, 5792}, 3),
       nullptr,
       {5792, 5792}},
      {"GifFrameOutsideItsScreen", Gif_striped(1, {6000, 6000, 1, 1}), nullptr, {1, 1}},
      {"GifFrameLargerThanItsScreenAfterFullPalette",
       Gif_with_codes(1, 1, {0, 0, 30000, 30000}, 8, {256, 1, 2, 3, 257}),
       nullptr,
       {1, 1}},
      // Interlaced: every pass's lines pass below the screen, counted but not drawn.
      {"GifInterlacedFrameFarLargerThanItsScreen",
       Gif_with_codes(1, 1, {0, 0, 65535, 65535, true}, 8, Gif_full_table_codes(16'700'000)),
       nullptr,
       {1, 1}},
      // An icon's image that is neither a PNG nor a bitmap: no reader shows it.
      {"IconWithJpeg", Icon_of_png(Tiny_jpeg()), kInvalidFormat},
      {"IconWithGif", Icon_of_png(Gif(16, 16)), kInvalidFormat},
      {"IconWith16BitRgbaPng5000", Icon_of_png(Png_declaring(5000, 5000, 16, 6)), kNoMemory},
      {"BmpOs2TopDown", Bmp_os2(600, -2), nullptr, {600, 2}},
      // ---- valid pictures at the largest size: shown
      {"JpegBaselineLargest", Encoded(Photograph(5792), "JPEG"), nullptr, {5792, 5792}},
      {"JpegProgressiveLargest",
       Jpeg_written(Photograph(5792), {.progressive = true}),
       nullptr,
       {5792, 5792}},
      {"JpegCmykProgressiveLargest",
       Jpeg_written(Photograph(5792), {.progressive = true, .cmyk = true, .quality = 75}),
       nullptr,
       {5792, 5792}},
      {"PngRgbaPaethLargest", Png_paeth(5792, 8, 6, false), nullptr, {5792, 5792}},
      {"IconWithPngLargest", Icon_of_png(Png_paeth(5792, 8, 6, false)), nullptr, {5792, 5792}},
      {"GifLargest", Gif_striped(5792, {0, 0, 5792, 5792}), nullptr, {5792, 5792}},
      {"BmpRle8Largest", Bmp_rle8(5792), nullptr, {5792, 5792}},
      {"BmpMonoLargest",
       Encoded(Photograph(5792, QImage::Format_Mono), "BMP"),
       nullptr,
       {5792, 5792}},
      {"Png16BitGrey5000", Png_paeth(5000, 16, 0, false), nullptr, {5000, 5000}},
      // ---- sizes: every format's header declaring more than the allocation limit
      // The reader counts every image at 32 bits a pixel or more, an 8-bit grey one too.
      {"JpegGreyAtTheLimit", Jpeg_with_empty_scans(5792, 5792, 0), nullptr, {5792, 5792}},
      {"JpegGreyOnePixelPastTheLimit", Jpeg_with_empty_scans(5793, 5793, 0), kNoMemory},
      // Five full-resolution components: the pixels fit, the coefficients of the frame do not.
      {"JpegCoefficientsPastTheLimit", Jpeg_with_empty_scans(5792, 5792, 0, 5), kNoMemory},
      {"BmpTopDown8000", Bmp(8000, -8000, 1), kNoMemory},
      {"BmpBottomUp8000", Bmp(8000, 8000, 1), kNoMemory},
      {"BmpTopDownSmall", Bmp(16, -16, 16), nullptr, {16, 16}},
      {"Png16BitRgba5000", Png_declaring(5000, 5000, 16, 6), kNoMemory},
      {"Png16BitRgbaSmall", Encoded(wide_png, "PNG"), nullptr, {64, 48}},
      {"PngInterlaced", Png_interlaced(300, 200), nullptr, {300, 200}},
      {"PngInterlacedAtTheLimit", Png_interlaced(5792, 5792), nullptr, {5792, 5792}},
      {"PngInterlacedOnePixelPastTheLimit", Png_interlaced(5793, 5793), kNoMemory},
      {"GifScreen65535", Gif(65535, 65535), kNoMemory},
      {"GifScreenSmall", Gif(1, 1), nullptr, {1, 1}},
      {"IconWithPng65535", Icon_of_png(Png_declaring(65535, 65535, 8, 6)), kNoMemory},
      // ---- formats no picture of the program comes in: refused before any decoder runs
      {"XpmDeclaring60000",
       "/* XPM */\nstatic char *x[] = {\n\"60000 60000 1 1\",\n\"a c #000000\",\n\"a\"};\n",
       kInvalidFormat},
      {"XbmDenseTokens5792x5760", Xbm_dense(5792, 5760), kInvalidFormat},
      {"PbmDeclaring60000", "P4\n60000 60000\n" + QByteArray(100, '\0'), kInvalidFormat},
      {"PgmDeclaring60000", "P5\n60000 60000\n255\n" + QByteArray(100, '\0'), kInvalidFormat},
      {"PpmDeclaring20000", "P6\n20000 20000\n255\n" + QByteArray(100, '\0'), kInvalidFormat},
      // Cut short after its header, within the pixel limit as the old reader counted it.
      {"PpmCutShort16Megapixels", "P6\n4096 4096\n255\n" + QByteArray(1000, '\x7f'),
       kInvalidFormat},
      {"PpmCutShort33Megapixels", "P6\n5792 5792\n255\n" + QByteArray(1000, '\x7f'),
       kInvalidFormat},
      {"EncodedBytesPastTheBound",
       Png_declaring(1, 1, 8, 0) + QByteArray(TIPicture::Max_encoded_bytes(), '\0'), kNoMemory},
  };
}
