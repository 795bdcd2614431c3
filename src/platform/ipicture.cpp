#include "ipicture.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "gif_decoder.h"
#include "jpeg_decoder.h"
#include "picture_decoding.h"
#include "picture_header.h"
#include "png_decoder.h"
#include "velm_errors.h"

namespace {

[[noreturn]] void Fail(const char* text) { throw EInvalidGraphic(QString::fromLatin1(text)); }

const char kNoMemory[] = "Could not allocate memory for image";
const char kNoStream[] = "Could not create image stream";
const char kEmptyStream[] = "Empty image stream created";
const char kInvalidFormat[] = "Could not load image. Invalid format";
const char kNoImage[] = "Could not load image";

// ---- Bounds on one picture's decoding, all on the GUI thread -------------------------------

// PNG metadata: the reader inflates every compressed text and profile chunk and keeps the
// text, about 13 ns and several bytes of memory per inflated byte (a 2.3 MB file of 300 text
// chunks took 30 s and 11 GB). Real profiles and text stay far below 4 MiB.
constexpr uint64_t kMax_inflated_metadata = uint64_t{4} * 1024 * 1024;

// A JPEG's coefficient buffer, kept whole for a progressive frame: twice the pixel buffer's
// limit, which the largest progressive frames the pixel bound lets through need (33
// megapixels: 4:4:4 colour 201 MB, CMYK 268 MB).
uint64_t Coefficient_buffer_limit(uint64_t pixel_limit) { return 2 * pixel_limit; }

// The pixel buffer: the reader's own allocation limit, applied to the image it will really
// make (its depth, 16-bit samples and a GIF's screen included), before it allocates.
uint64_t Pixel_buffer_limit() { return uint64_t(QImageReader::allocationLimit()) * 1024 * 1024; }

// JPEG scans that send nothing new, counted in block visits: below this many (about a
// millisecond of visits) a frame is not refused for them.
constexpr uint64_t kScan_work_floor = 100'000;

// The reader's own check counts at least 32 bits a pixel, whatever the image's depth (an 8000
// x 8000 grey PGM, mono PBM or 8-bit grey PNG is refused by it), and 64 for 16-bit samples.
uint64_t Checked_bytes(uint64_t width, uint64_t height, uint32_t bits_per_pixel) {
  return Image_bytes(width, height, std::max(32u, bits_per_pixel));
}

// Refuses what the header says would exceed a bound: too big for memory gets the allocation
// text, too much decoding work the text of a decoder that produced no picture. The decoders
// count their real work as well; this is the first, cheap refusal.
void Check_cost(std::string_view format, std::span<const std::byte> bytes) {
  const uint64_t limit = Pixel_buffer_limit();
  if (limit == 0) return;
  const TPicture_cost cost = Read_picture_cost(format, bytes, kMax_inflated_metadata);
  if (!cost.known) return;
  if (Checked_bytes(cost.width, cost.height, cost.bits_per_pixel) > limit) Fail(kNoMemory);
  if (cost.coefficient_bytes > Coefficient_buffer_limit(limit)) Fail(kNoMemory);
  if (cost.unknown_icon_image) Fail(kInvalidFormat);
  if (cost.scan_work > kWork_multiple * std::max(cost.useful_scan_work, kScan_work_floor)) {
    Fail(kNoImage);
  }
  if (cost.inflated_metadata > kMax_inflated_metadata) Fail(kNoImage);
  // A cut file to the decoder too, which would fail on it, after allocating what it claims.
  if (cost.overlong_chunk) Fail(kNoImage);
}

// The formats a picture of this program comes in, told by their first bytes.
std::string_view Format_of(std::span<const std::byte> bytes) {
  const auto starts_with = [&](std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
  };
  if (starts_with("\xFF\xD8")) return "jpeg";
  if (starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (starts_with("GIF87a") || starts_with("GIF89a")) return "gif";
  if (starts_with("BM")) return "bmp";
  if (starts_with(std::string_view("\0\0\1\0", 4))) return "ico";
  return {};
}

QImage Image_or_failure(TDecoded decoded) {
  switch (decoded.failure) {
    case TDecode_failure::none:
      return std::move(decoded.image);
    case TDecode_failure::no_memory:
      Fail(kNoMemory);
    case TDecode_failure::no_image:
      break;
  }
  Fail(kNoImage);
}

// BMP and icons of bitmaps go through Qt's own readers, bounded by the header check.
QImage Decode_with_qt(const QByteArray& data, const char* format) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) Fail(kNoStream);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead()) Fail(kInvalidFormat);
  QImage image;
  if (!reader.read(&image)) {
    switch (reader.error()) {
      case QImageReader::DeviceError:
        Fail(kNoStream);
      case QImageReader::UnsupportedFormatError:
        Fail(kInvalidFormat);
      default:
        Fail(kNoImage);
    }
  }
  if (image.isNull()) Fail(kNoImage);
  return image;
}

// The icon's first image, when it is a PNG: decoded by our PNG decoder, as a PNG file is.
std::optional<std::span<const std::byte>> Png_in_icon(std::span<const std::byte> bytes) {
  if (bytes.size() < 22) return std::nullopt;
  const auto le32 = [&](size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | std::to_integer<uint32_t>(bytes[at + i]);
    return uint64_t(value);
  };
  const uint64_t size = le32(14), offset = le32(18);
  if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
  const std::span<const std::byte> image = bytes.subspan(offset, size);
  if (Format_of(image) != "png") return std::nullopt;
  return image;
}

}  // namespace

qsizetype TIPicture::Max_encoded_bytes() {
  const uint64_t pixels = Pixel_buffer_limit();
  // A byte array's own limit, less its terminating zero and header.
  constexpr uint64_t kLargest_array = uint64_t(std::numeric_limits<qsizetype>::max() / 2);
  if (pixels == 0) return qsizetype(kLargest_array);
  // The largest uncompressed picture the pixel bound admits: a 32-bit bitmap holds the pixel
  // bytes themselves; a PNG of noise, stored uncompressed, adds a filter byte a line, which for
  // an image one pixel wide is a quarter more, and its chunk and zlib framing (12 bytes for
  // each 8 KiB chunk that encoders write, 5 for each 64 KiB block: under 0.2 %). 1 MiB more
  // holds the headers, a palette and a profile; metadata beyond that is no valid picture's.
  const uint64_t bound = pixels + pixels / 4 + pixels / 256 + 1024 * 1024;
  return qsizetype(std::min(bound, kLargest_array));
}

QImage TIPicture::Decode(const QByteArray& data) {
  if (data.isEmpty()) Fail(kEmptyStream);
  if (data.size() > Max_encoded_bytes()) Fail(kNoMemory);
  const std::span bytes(reinterpret_cast<const std::byte*>(data.constData()), size_t(data.size()));
  const std::string_view format = Format_of(bytes);
  if (format.empty()) Fail(kInvalidFormat);
  try {
    Check_cost(format, bytes);
    const TPicture_limits limits{Pixel_buffer_limit()};
    if (format == "jpeg") {
      return Image_or_failure(
          Decode_jpeg(bytes, limits, Coefficient_buffer_limit(limits.pixel_bytes)));
    }
    if (format == "png") return Image_or_failure(Decode_png(bytes, limits));
    if (format == "gif") return Image_or_failure(Decode_gif(bytes, limits));
    if (format == "ico") {
      if (const auto png = Png_in_icon(bytes)) return Image_or_failure(Decode_png(*png, limits));
    }
    return Decode_with_qt(data, format == "bmp" ? "bmp" : "ico");
  } catch (const std::bad_alloc&) {
    Fail(kNoMemory);
  }
}

void TIPicture::Load_from_data(const QByteArray& data) {
  Clear();
  QImage image = Decode(data);
  data_ = data;
  image_ = std::move(image);
}

void TIPicture::Assign(const TIPicture& other) {
  if (&other == this) return;
  Clear();
  // The source decoded its bytes already; only a picture without an image decodes again.
  QImage image = other.image_.isNull() ? Decode(other.data_) : other.image_;
  data_ = other.data_;
  image_ = std::move(image);
}

void TIPicture::Clear() {
  data_.clear();
  image_ = QImage();
}
