#include "ipicture.h"

#include <QBuffer>
#include <QImageReader>
#include <new>

#include "velm_errors.h"

namespace {

[[noreturn]] void Fail(const char* text) { throw EInvalidGraphic(QString::fromLatin1(text)); }

const char kNoMemory[] = "Could not allocate memory for image";
const char kNoStream[] = "Could not create image stream";
const char kEmptyStream[] = "Empty image stream created";
const char kInvalidFormat[] = "Could not load image. Invalid format";
const char kNoImage[] = "Could not load image";

// Refuses a declared size whose pixels would exceed the reader's allocation limit, before
// anything is allocated for them.
void Check_declared_size(const QImageReader& reader) {
  const QSize size = reader.size();
  if (!size.isValid()) return;
  const qint64 limit_bytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
  const qint64 pixel_bytes = qint64(size.width()) * qint64(size.height()) * 4;
  if (limit_bytes > 0 && pixel_bytes > limit_bytes) Fail(kNoMemory);
}

}  // namespace

QImage TIPicture::Decode(const QByteArray& data) {
  if (data.isEmpty()) Fail(kEmptyStream);
  try {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) Fail(kNoStream);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) Fail(kInvalidFormat);
    Check_declared_size(reader);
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
