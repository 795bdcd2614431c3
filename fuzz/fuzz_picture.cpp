// Picture data, loaded into a picture, then assigned to a picture control and painted.
// Decoding may fail with its own errors; nothing else may go wrong, and no unit may take long
// (scripts/fuzz.sh gives each a few seconds).
//
// The mutator keeps JPEG, PNG, GIF and BMP inputs structurally valid, so that the decoders get
// past their headers: it works on a JPEG's marker segments, a PNG's chunks (lengths and CRCs
// made right again), a GIF's blocks and a BMP's header fields. Our GIF decoder and header
// check are instrumented; libjpeg, libpng and Qt's BMP and icon readers are not, so what they
// report (each distinct Qt warning, the outcome and the kind of image made) feeds libFuzzer's
// extra counters, so that reaching a new decoder path counts as new coverage.

#include <zlib.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "adv_picture.h"
#include "velm_errors.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// ---- Decoder features ----------------------------------------------------------------------

constexpr size_t kFeature_count = 1 << 14;
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t decoder_features[kFeature_count];

QSet<QString>& Decoder_messages() {
  static QSet<QString> messages;
  return messages;
}

void Feature(size_t hash) {
  uint8_t& counter = decoder_features[hash % kFeature_count];
  if (counter < 255) ++counter;
}

// Each message a decoder prints, its numbers taken out, is one feature.
void Record_message(QtMsgType, const QMessageLogContext& context, const QString& text) {
  static const QRegularExpression numbers(QStringLiteral("[0-9]+"));
  QString shape = QString::fromLatin1(context.category ? context.category : "") + u':' + text;
  shape.replace(numbers, QStringLiteral("#"));
  Decoder_messages().insert(shape);
  Feature(qHash(shape));
}

void Report_decoder_messages() {
  std::fprintf(stderr, "decoder messages seen: %d distinct\n", int(Decoder_messages().size()));
}

// ---- Structure-aware mutation ------------------------------------------------------------

using TBytes = std::vector<uint8_t>;

uint32_t Be(const TBytes& b, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | b[at + size_t(i)];
  return value;
}

void Put_be(TBytes& b, size_t at, uint32_t value, int size) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) b[at + size_t(i)] = uint8_t(value);
}

void Put_le(TBytes& b, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i, value >>= 8) b[at + size_t(i)] = uint8_t(value);
}

// Mutates part of a buffer with libFuzzer's own mutator, growing it by at most `room`.
void Mutate_part(TBytes& part, size_t room) {
  const size_t size = part.size();
  part.resize(size + room);
  part.resize(LLVMFuzzerMutate(part.data(), size, part.size()));
}

// Values at the edges of what decoders and our bounds check.
uint32_t Interesting_dimension(std::mt19937& random) {
  static const uint32_t values[] = {0,   1,   2,    7,    8,    9,     15,    16,    17,
                                    255, 256, 4096, 5792, 5793, 11585, 32767, 32768, 65535};
  return values[random() % std::size(values)];
}

// Pieces of a file: the bytes before the first piece, the pieces, the bytes after the last.
struct TPieces {
  TBytes head;
  std::vector<TBytes> pieces;
  TBytes tail;

  void Add(const TBytes& b, size_t from, size_t to) {
    pieces.emplace_back(b.begin() + long(from), b.begin() + long(to));
  }
  bool End_at(const TBytes& b, size_t at) {
    tail.assign(b.begin() + long(at), b.end());
    return true;
  }

  TBytes Joined() const {
    TBytes out = head;
    for (const TBytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
};

// Duplicates, drops, swaps or mutates one piece; `fix` makes a mutated piece whole again.
template <typename Fix>
void Mutate_pieces(TPieces& file, std::mt19937& random, size_t room, Fix fix) {
  if (file.pieces.empty()) return;
  const size_t at = random() % file.pieces.size();
  switch (random() % 6) {
    case 0:  // repeat a piece, up to many times: scans, chunks, frames
      file.pieces.insert(file.pieces.begin() + long(at), 1 + random() % 64, file.pieces[at]);
      break;
    case 1:
      if (file.pieces.size() > 1) file.pieces.erase(file.pieces.begin() + long(at));
      break;
    case 2:
      std::swap(file.pieces[at], file.pieces[random() % file.pieces.size()]);
      break;
    default:
      Mutate_part(file.pieces[at], room);
      fix(file.pieces[at], random);
      break;
  }
}

// JPEG: SOI, then marker segments; a scan's entropy-coded data stays with its SOS segment.
bool Split_jpeg(const TBytes& b, TPieces& file) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  file.head.assign(b.begin(), b.begin() + 2);
  size_t at = 2;
  while (at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xD9) {
    size_t end = at + 2 + Be(b, at + 2, 2);
    if (end > b.size()) break;
    if (b[at + 1] == 0xDA) {  // through the entropy-coded data to the next real marker
      while (end + 1 < b.size() &&
             !(b[end] == 0xFF && b[end + 1] != 0 && (b[end + 1] < 0xD0 || b[end + 1] > 0xD7))) {
        ++end;
      }
    }
    file.Add(b, at, end);
    at = end;
  }
  return file.End_at(b, at);
}

void Fix_jpeg_segment(TBytes& s, std::mt19937& random) {
  if (s.size() < 4) s.resize(4);
  s[0] = 0xFF;
  if (s[1] >= 0xC0 && s[1] <= 0xC2 && s.size() >= 9 && random() % 2) {  // frame size
    Put_be(s, 5, Interesting_dimension(random), 2);
    Put_be(s, 7, Interesting_dimension(random), 2);
  }
  // The length covers the header; a scan's data past it stays as it is.
  if (s[1] != 0xDA) Put_be(s, 2, uint32_t(std::min<size_t>(s.size() - 2, 0xFFFF)), 2);
}

// PNG: the signature, then chunks.
bool Split_png(const TBytes& b, TPieces& file) {
  static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 8 || std::memcmp(b.data(), signature, 8) != 0) return false;
  file.head.assign(b.begin(), b.begin() + 8);
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const size_t end = at + 12 + Be(b, at, 4);
    if (end > b.size() || end < at) break;
    file.Add(b, at, end);
    at = end;
  }
  return file.End_at(b, at);
}

void Fix_png_chunk(TBytes& c, std::mt19937& random) {
  if (c.size() < 12) c.resize(12);
  if (std::memcmp(c.data() + 4, "IHDR", 4) == 0 && c.size() >= 25 && random() % 2) {
    static const uint8_t depths[] = {1, 2, 4, 8, 16};
    static const uint8_t colours[] = {0, 2, 3, 4, 6};
    Put_be(c, 8, Interesting_dimension(random), 4);
    Put_be(c, 12, Interesting_dimension(random), 4);
    c[16] = depths[random() % 5];
    c[17] = colours[random() % 5];
    c[20] = uint8_t(random() % 2);  // interlace
  }
  Put_be(c, 0, uint32_t(c.size() - 12), 4);
  const uint32_t crc = uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 8)));
  Put_be(c, c.size() - 4, crc, 4);
}

// GIF: the header and colour table, then extension and image blocks.
bool Split_gif(const TBytes& b, TPieces& file) {
  if (b.size() < 13 || std::memcmp(b.data(), "GIF8", 4) != 0) return false;
  size_t at = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
  if (at > b.size()) return false;
  file.head.assign(b.begin(), b.begin() + long(at));
  while (at < b.size() && (b[at] == 0x21 || b[at] == 0x2C)) {
    size_t end = at + (b[at] == 0x21 ? 2 : 10);
    if (b[at] == 0x2C && end <= b.size() && (b[end - 1] & 0x80))
      end += 3u << ((b[end - 1] & 7) + 1);
    if (b[at] == 0x2C) ++end;  // LZW minimum code size
    while (end < b.size() && b[end] != 0) end += 1 + b[end];
    if (end >= b.size()) break;
    ++end;
    file.Add(b, at, end);
    at = end;
  }
  return file.End_at(b, at);
}

void Fix_gif_block(TBytes&, std::mt19937&) {}

void Mutate_gif_header(TBytes& head, std::mt19937& random) {
  Put_le(head, 6, Interesting_dimension(random), 2);
  Put_le(head, 8, Interesting_dimension(random), 2);
}

// BMP: the header fields a decoder branches on, and the pixel data.
void Mutate_bmp(TBytes& b, std::mt19937& random, size_t room) {
  if (b.size() < 54) return;
  switch (random() % 4) {
    case 0:
      Put_le(b, 18, Interesting_dimension(random), 4);
      Put_le(b, 22, random() % 2 ? Interesting_dimension(random) : -Interesting_dimension(random),
             4);
      break;
    case 1: {
      static const uint16_t bits[] = {1, 4, 8, 16, 24, 32, 0, 64};
      Put_le(b, 28, bits[random() % 8], 2);
      Put_le(b, 30, random() % 7, 4);  // compression: RGB, RLE8, RLE4, bit fields, ...
      break;
    }
    default: {
      TBytes pixels(b.begin() + 54, b.end());
      Mutate_part(pixels, room);
      b.resize(54);
      b.insert(b.end(), pixels.begin(), pixels.end());
      Put_le(b, 2, uint32_t(b.size()), 4);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication application(*argc, *argv);
  qInstallMessageHandler(Record_message);
  // The set first, so that it is destroyed after the report that reads it.
  Decoder_messages();
  std::atexit(Report_decoder_messages);
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::mt19937 random(seed);
  const TBytes input(data, data + size);
  const size_t room = max_size > size ? std::min<size_t>(max_size - size, 4096) : 0;
  TPieces file;
  TBytes output;
  if (random() % 8 == 0) {
    return LLVMFuzzerMutate(data, size, max_size);
  } else if (Split_jpeg(input, file)) {
    Mutate_pieces(file, random, room, Fix_jpeg_segment);
    output = file.Joined();
  } else if (Split_png(input, file)) {
    Mutate_pieces(file, random, room, Fix_png_chunk);
    output = file.Joined();
  } else if (Split_gif(input, file)) {
    if (random() % 4 == 0) {
      Mutate_gif_header(file.head, random);
    } else {
      Mutate_pieces(file, random, room, Fix_gif_block);
    }
    output = file.Joined();
  } else if (input.size() >= 54 && input[0] == 'B' && input[1] == 'M') {
    output = input;
    Mutate_bmp(output, random, room);
  } else {
    return LLVMFuzzerMutate(data, size, max_size);
  }
  if (output.size() > max_size) output.resize(max_size);
  std::copy(output.begin(), output.end(), data);
  return output.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TAdvPicture control;
  control.resize(113, 106);
  TIPicture picture;
  try {
    picture.Load_from_data(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const EInvalidGraphic& error) {
    // A refused picture must leave the control as unchanged as an accepted one; go on.
    Feature(qHash(error.Message()));
  }
  if (!picture.Empty()) {
    const QImage& image = picture.Image();
    Feature(qHash(QStringLiteral("format %1 %2 %3")
                      .arg(int(image.format()))
                      .arg(std::min(image.width(), 64) / 8)
                      .arg(std::min(image.height(), 64) / 8)));
  }
  try {
    control.Set_picture(&picture);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  if (!control.Picture().Empty()) control.grab();
  return 0;
}
