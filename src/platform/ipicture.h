#pragma once
// The picture object: keeps its own copy of one image's encoded bytes and the image
// decoded from them. A new picture holds no image data (an empty picture).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>

class TIPicture {
 public:
  TIPicture() = default;

  // Copies the bytes and decodes them; on failure throws EInvalidGraphic and holds nothing.
  void Load_from_data(const QByteArray& data);
  // Copies another picture's data; a picture without image data fails to decode here.
  void Assign(const TIPicture& other);
  void Clear();

  bool Empty() const { return image_.isNull(); }
  const QByteArray& Data() const { return data_; }
  const QImage& Image() const { return image_; }
  QSize Size() const { return image_.size(); }

  // Decodes encoded bytes with the messages the picture kit reports.
  static QImage Decode(const QByteArray& data);

  // The most encoded bytes a picture may have: what the largest image the pixel bound admits
  // takes uncompressed, plus its headers (see the .cpp). Larger data is refused before it is
  // decoded, with the allocation text; the resource stream refuses a larger resource before
  // reading it. Follows the reader's allocation limit; without one, what a byte array holds.
  static qsizetype Max_encoded_bytes();

 private:
  QByteArray data_;
  QImage image_;
};
