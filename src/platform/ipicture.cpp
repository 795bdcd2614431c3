#include "ipicture.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>

#include "picture_header.h"
#include "velm_errors.h"

namespace {

[[noreturn]] void Fail(const char* text) { throw EInvalidGraphic(QString::fromLatin1(text)); }

const char kNoMemory[] = "Could not allocate memory for image";
const char kNoStream[] = "Could not create image stream";
const char kEmptyStream[] = "Empty image stream created";
const char kInvalidFormat[] = "Could not load image. Invalid format";
const char kNoImage[] = "Could not load image";

// ---- Bounds on one picture's decoding, all on the GUI thread -------------------------------

// Encoded bytes: the densest progressive JPEG (noise at quality 100) costs the decoder about
// 22 ns a byte here, 0.34 s for 15.6 MiB; a 33-megapixel photograph at quality 95 of 25 MiB
// took 1.15 s. 16 MiB keeps the densest picture together with the most scan work under a
// second; it is refused as too big, with the allocation text.
constexpr qsizetype kMax_encoded_bytes = qsizetype{16} * 1024 * 1024;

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

// The reader's own check counts at least 32 bits a pixel, whatever the image's depth (an 8000
// x 8000 grey PGM, mono PBM or 8-bit grey PNG is refused by it), and 64 for 16-bit samples.
uint64_t Checked_bytes(uint64_t width, uint64_t height, uint32_t bits_per_pixel) {
  return Image_bytes(width, height, std::max(32u, bits_per_pixel));
}

uint32_t Bits_of(QImage::Format format) {
  return format == QImage::Format_Invalid ? 32
                                          : uint32_t(QImage::toPixelFormat(format).bitsPerPixel());
}

// Refuses what the header says would exceed a bound: too big for memory gets the allocation
// text, too much decoding work the text of a decoder that produced no picture.
void Check_cost(QImageReader& reader, const QByteArray& data) {
  const uint64_t limit = Pixel_buffer_limit();
  if (limit == 0) return;
  // Our own reading of the header comes first: the reader's size query already decodes every
  // PNG chunk before the image data, text and all. The format is taken before anything else,
  // as the reader names none once it has met a header it cannot use.
  const TPicture_cost cost = Read_picture_cost(
      reader.format().toStdString(),
      std::span(reinterpret_cast<const std::byte*>(data.constData()), size_t(data.size())),
      kMax_inflated_metadata);
  if (cost.known) {
    if (Checked_bytes(cost.width, cost.height, cost.bits_per_pixel) > limit) Fail(kNoMemory);
    if (cost.coefficient_bytes > Coefficient_buffer_limit(limit)) Fail(kNoMemory);
    if (cost.scan_work > TIPicture::kMax_jpeg_scan_work) Fail(kNoImage);
    if (cost.inflated_metadata > kMax_inflated_metadata) Fail(kNoImage);
    // A cut file to the decoder too, which would fail on it, after allocating what it claims.
    if (cost.overlong_chunk) Fail(kNoImage);
  }
  // Then what the reader itself reports, for any format our reading does not know.
  const QSize size = reader.size();
  if (size.width() == -1 && size.height() == -1) return;
  const uint64_t bytes =
      Checked_bytes(uint64_t(std::abs(qint64(size.width()))),
                    uint64_t(std::abs(qint64(size.height()))), Bits_of(reader.imageFormat()));
  if (bytes > limit) Fail(kNoMemory);
}

}  // namespace

QImage TIPicture::Decode(const QByteArray& data) {
  if (data.isEmpty()) Fail(kEmptyStream);
  if (data.size() > kMax_encoded_bytes) Fail(kNoMemory);
  try {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) Fail(kNoStream);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) Fail(kInvalidFormat);
    Check_cost(reader, data);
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
