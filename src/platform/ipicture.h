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

  // Encoded bytes: the densest progressive JPEG (noise at quality 100) costs the decoder about
  // 22 ns a byte here, 0.34 s for 15.6 MiB; a 33-megapixel photograph at quality 95 of 25 MiB
  // took 1.15 s. 16 MiB keeps the densest picture together with the most scan work under a
  // second; it is refused as too big, with the allocation text. Public for the resource
  // stream, which refuses a larger resource before reading it.
  static constexpr qsizetype kMax_encoded_bytes = qsizetype{16} * 1024 * 1024;

  // JPEG scans: each scan makes the decoder pass over every block of its components, about
  // 6 ns a block here, however few bytes the scan has (1,000 empty scans over a 5792 x 5792
  // frame took 3.4 s). Standard progressive scripts visit a block 5 to 14 times, at most 15
  // million visits at the largest size; 40 million (0.34 s with the frame's own decoding)
  // leaves room for any encoder's script and refuses files of many empty scans. Public for
  // the benchmark that decodes a picture at this bound.
  static constexpr uint64_t kMax_jpeg_scan_work = 40'000'000;

 private:
  QByteArray data_;
  QImage image_;
};
