// The picture object and the picture control: decoding errors, copy on assignment and the
// display rule, checked on the pixels the control paints.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "adv_picture.h"
#include "gif_decoder.h"
#include "jpeg_decoder.h"
#include "picture_cases.h"
#include "picture_header.h"
#include "picture_writers.h"
#include "png_decoder.h"
#include "qt_printers.h"
#include "valid_pictures.h"
#include "velm_errors.h"

namespace {

QByteArray Solid_png(QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return Encoded(image, "PNG");
}

TIPicture Picture_from(const QByteArray& bytes) {
  TIPicture picture;
  picture.Load_from_data(bytes);
  return picture;
}

QString Decoding_error_of(const QByteArray& bytes) {
  try {
    TIPicture::Decode(bytes);
  } catch (const EInvalidGraphic& error) {
    return error.Message();
  }
  return QStringLiteral("<decoded>");
}

// A baseline JPEG whose frame header declares a huge size; the scan data stays small.
QByteArray Jpeg_declaring(quint16 width, quint16 height) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes = Encoded(image, "JPEG");
  const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
  bytes[frame + 5] = char(height >> 8);
  bytes[frame + 6] = char(height & 0xff);
  bytes[frame + 7] = char(width >> 8);
  bytes[frame + 8] = char(width & 0xff);
  return bytes;
}

// ---- Display rule ------------------------------------------------------------

struct TRule_case {
  const char* name;
  QSize picture;
  QSize control;
  QSize drawn;
};

// CTest's log names the case rather than dumping its bytes.
void PrintTo(const TRule_case& c, std::ostream* out) { *out << c.name; }

class TDisplayRule : public ::testing::TestWithParam<TRule_case> {};

TEST_P(TDisplayRule, DrawnSize) {
  EXPECT_EQ(TAdvPicture::Drawn_size(GetParam().picture, GetParam().control), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TDisplayRule,
    ::testing::Values(
        TRule_case{"initial_picture_taller_ratio", {137, 141}, {113, 106}, {102, 106}},
        TRule_case{"smaller_keeps_own_size", {50, 40}, {113, 106}, {50, 40}},
        TRule_case{"exact_fit", {113, 106}, {113, 106}, {113, 106}},
        TRule_case{"wider_only", {226, 50}, {113, 106}, {113, 25}},
        TRule_case{"taller_only", {50, 318}, {113, 106}, {16, 106}},
        TRule_case{"equal_ratios_use_height", {226, 212}, {113, 106}, {113, 106}},
        // Whole quotients stay whole: 107 / (107 / 106) is 106, not 105.99...
        TRule_case{"square_slightly_taller", {107, 107}, {113, 106}, {106, 106}},
        TRule_case{"twice_as_tall_as_wide", {80, 160}, {113, 106}, {53, 106}},
        TRule_case{"square_slightly_wider", {107, 107}, {106, 113}, {106, 106}},
        TRule_case{"zero_width_control", {50, 40}, {0, 106}, {}},
        TRule_case{"negative_height_control", {50, 40}, {113, -1}, {}},
        TRule_case{"no_picture", {}, {113, 106}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Decoding errors -----------------------------------------------------------

struct TError_case {
  const char* name;
  QByteArray bytes;
  const char* message;
};

void PrintTo(const TError_case& c, std::ostream* out) { *out << c.name; }

class TDecodingError : public ::testing::TestWithParam<TError_case> {};

TEST_P(TDecodingError, Message) {
  EXPECT_EQ(Decoding_error_of(GetParam().bytes), QString::fromLatin1(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, TDecodingError,
    ::testing::Values(TError_case{"no_bytes", {}, "Empty image stream created"},
                      TError_case{"not_an_image", "plain text, not a picture",
                                  "Could not load image. Invalid format"},
                      TError_case{"jpeg_cut_after_header",
                                  QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11),
                                  "Could not load image"},
                      TError_case{"declared_size_beyond_limit", Jpeg_declaring(60000, 60000),
                                  "Could not allocate memory for image"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each hostile picture is refused before the decoder runs long or allocates much, with the
// text of its refusal, or shown at its size when it stays inside every bound.
TEST(TIPicture, HostilePicturesAreRefusedOrShownAsTheTableSays) {
  // The crafted scans hold no data, which the JPEG decoder warns about for each one.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
  for (const TPicture_case& entry : Hostile_picture_cases()) {
    SCOPED_TRACE(entry.name);
    if (entry.message != nullptr) {
      EXPECT_EQ(Decoding_error_of(entry.bytes), QString::fromLatin1(entry.message));
      continue;
    }
    // Every case is checked, so that one broken decoder does not hide the others.
    EXPECT_EQ(Decoding_error_of(entry.bytes), QStringLiteral("<decoded>"));
    TIPicture picture;
    if (Decoding_error_of(entry.bytes) == QStringLiteral("<decoded>")) {
      picture.Load_from_data(entry.bytes);
    }
    EXPECT_EQ(picture.Size(), entry.shown);
  }
  QLoggingCategory::setFilterRules(QString());
}

// The header's forecast of a JPEG's scan work counts whole MCUs: a frame whose width or
// height is not a multiple of 8 has a partly filled last block column or row.
TEST(TPicture_header, ScanWorkCountsPartlyFilledBlocks) {
  struct TCase {
    const char* name;
    int width, height, scans;
    uint64_t blocks_a_scan;
  };
  const TCase cases[] = {
      {"Aligned", 16, 5792, 10, 2 * 724},
      {"NinePixelsWide", 9, 5792, 30'000, 2 * 724},
      {"NinePixelsHigh", 5792, 9, 10, 724 * 2},
      {"OnePixel", 1, 1, 10, 64},  // a scan costs at least its start
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray jpeg = Jpeg_with_empty_scans(c.width, c.height, c.scans);
    const TPicture_cost cost = Read_picture_cost(
        "jpeg",
        std::span(reinterpret_cast<const std::byte*>(jpeg.constData()), size_t(jpeg.size())), 0);
    ASSERT_TRUE(cost.known);
    EXPECT_EQ(cost.scans, uint32_t(c.scans + 1));  // the DC scan and the AC scans
    EXPECT_EQ(cost.scan_work,
              std::max<uint64_t>(c.blocks_a_scan, kScan_overhead_blocks) * uint64_t(c.scans + 1));
  }
}

// The header's forecast of a JPEG's scans counts a scan only when it sends a coefficient bit no
// earlier scan of that component sent: repeated scans add to the scan work alone.
TEST(TPicture_header, NeededScanWorkCountsOnlyScansThatSendNewBits) {
  QImage photograph(32, 32, QImage::Format_RGB32);
  photograph.fill(QColor(90, 140, 200));
  struct TCase {
    const char* name;
    QByteArray jpeg;
    uint32_t needed_scans;  // every scan here visits at most 64 blocks: each counts 64
  };
  const TCase cases[] = {
      {"DcScanAndOneAcScanRepeated", Jpeg_with_empty_scans(16, 16, 5), 2},
      {"DcScanAlone", Jpeg_with_empty_scans(16, 16, 0), 1},
      // A first DC scan of the bits from 1 up, then its refinement of bit 0, then repeats.
      {"DcRefinementRepeated", Jpeg_arithmetic_refinements(16, 16, 4), 2},
      {"EncodersProgressiveScript", Jpeg_written(photograph, {.progressive = true}), 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TPicture_cost cost = Read_picture_cost(
        "jpeg",
        std::span(reinterpret_cast<const std::byte*>(c.jpeg.constData()), size_t(c.jpeg.size())),
        0);
    ASSERT_TRUE(cost.known);
    EXPECT_EQ(cost.useful_scan_work, uint64_t(c.needed_scans) * kScan_overhead_blocks);
    EXPECT_EQ(cost.scan_work, uint64_t(cost.scans) * kScan_overhead_blocks);
  }
}

// With no allocation limit (0), nothing is refused for its size: a small picture decodes.
TEST(TIPicture, NoAllocationLimitStillDecodes) {
  const int saved = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(0);
  QImage small(5, 2, QImage::Format_RGB32);
  small.fill(Qt::red);
  QString outcome;
  for (const char* format : {"PNG", "JPEG", "BMP"}) {
    try {
      const QImage image = TIPicture::Decode(Encoded(small, format));
      outcome += QStringLiteral("%1 %2x%3; ").arg(format).arg(image.width()).arg(image.height());
    } catch (const EInvalidGraphic& error) {
      outcome += QStringLiteral("%1 %2; ").arg(format, error.Message());
    }
  }
  QImageReader::setAllocationLimit(saved);
  EXPECT_EQ(outcome, QStringLiteral("PNG 5x2; JPEG 5x2; BMP 5x2; "));
}

// Our decoders show ordinary pictures pixel for pixel as Qt's own readers do: colour order,
// grey, CMYK's inverted inks, palettes, transparency, 16-bit samples, interlacing and a GIF
// frame inside a larger screen on its background.
TEST(TIPicture, OrdinaryPicturesLookAsQtShowsThem) {
  QImage colour(37, 23, QImage::Format_ARGB32);
  for (int y = 0; y < colour.height(); ++y) {
    for (int x = 0; x < colour.width(); ++x) {
      colour.setPixel(x, y, qRgba(x * 7, y * 11, (x ^ y) * 5, x < 4 ? 0 : 128 + y * 5));
    }
  }
  const QImage opaque = colour.convertToFormat(QImage::Format_RGB32);
  QByteArray indices(30 * 20, '\0');
  for (qsizetype i = 0; i < indices.size(); ++i) indices[i] = char((i / 3 + i / 30) % 4);
  struct TCase {
    const char* name;
    QByteArray bytes;
  };
  const TCase cases[] = {
      {"JpegColour", Encoded(opaque, "JPEG")},
      {"JpegGrey", Encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "JPEG")},
      {"JpegProgressiveArithmetic",
       Jpeg_written(opaque, {.progressive = true, .arithmetic = true})},
      {"JpegCmyk", Jpeg_written(opaque, {.cmyk = true})},
      {"JpegYcck", Jpeg_written(opaque, {.cmyk = true, .ycck = true})},
      {"PngRgba", Encoded(colour, "PNG")},
      {"PngRgb", Encoded(opaque, "PNG")},
      {"PngRgba64", Encoded(colour.convertToFormat(QImage::Format_RGBA64), "PNG")},
      {"PngGrey16", Encoded(opaque.convertToFormat(QImage::Format_Grayscale16), "PNG")},
      {"PngGrey", Encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "PNG")},
      {"PngPalette", Encoded(colour.convertToFormat(QImage::Format_Indexed8), "PNG")},
      {"PngMono", Encoded(opaque.convertToFormat(QImage::Format_Mono), "PNG")},
      {"GifInterlaced", Gif_with_codes(30, 20, {0, 0, 30, 20, true}, 2, Lzw_codes(indices, 2))},
      {"GifFrameOnALargerScreen",
       Gif_with_codes(40, 30, {2, 1, 30, 20, false}, 2, Lzw_codes(indices, 2))},
      {"GifFrameClippedByItsScreen",
       Gif_with_codes(24, 16, {2, 1, 30, 20, false}, 2, Lzw_codes(indices, 2))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage qt = QImage::fromData(c.bytes).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(TIPicture::Decode(c.bytes).convertToFormat(QImage::Format_ARGB32), qt);
  }
}

// ---- Valid pictures up to the largest ------------------------------------------

// What our decoder of that format counted against what it forecast; nothing for a format Qt's
// readers decode.
std::optional<TDecoded> Counted_decode(const QByteArray& bytes) {
  const std::span data(reinterpret_cast<const std::byte*>(bytes.constData()), size_t(bytes.size()));
  const TPicture_limits limits{uint64_t(QImageReader::allocationLimit()) * 1024 * 1024};
  if (bytes.startsWith("\xFF\xD8")) return Decode_jpeg(data, limits, 2 * limits.pixel_bytes);
  if (bytes.startsWith("\x89PNG")) return Decode_png(data, limits);
  if (bytes.startsWith("GIF8")) return Decode_gif(data, limits);
  return std::nullopt;
}

class TValidPicture : public ::testing::TestWithParam<TValid_picture> {};

// Each valid picture is shown exactly as Qt's own reader shows it, and its decoder counts no
// more work than it forecast for a picture of that shape: far from the budget's multiple.
TEST_P(TValidPicture, ShownAsQtShowsItWithinItsForecast) {
  const QByteArray bytes = GetParam().make();
  const QImage qt = QImage::fromData(bytes);
  ASSERT_FALSE(qt.isNull());
  QImage ours;
  try {
    ours = TIPicture::Decode(bytes);
  } catch (const EInvalidGraphic& error) {
    FAIL() << "refused: " << error.Message().toStdString() << " (" << bytes.size() << " bytes)";
  }
  if (ours.format() != qt.format()) ours = ours.convertToFormat(qt.format());
  ASSERT_EQ(ours.size(), qt.size());
  // Compared line by line, so that a failure names the first line that differs.
  for (int y = 0; y < qt.height(); ++y) {
    if (std::memcmp(ours.constScanLine(y), qt.constScanLine(y), size_t(qt.bytesPerLine())) != 0) {
      FAIL() << "line " << y << " differs from Qt's";
    }
  }
  if (const std::optional<TDecoded> counted = Counted_decode(bytes)) {
    EXPECT_EQ(counted->failure, TDecode_failure::none);
    EXPECT_GT(counted->forecast, 0u);
    EXPECT_LE(counted->work, counted->forecast);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, TValidPicture, ::testing::ValuesIn(Valid_pictures()),
                         [](const auto& info) { return std::string(info.param.name); });

// Transparency is shown as Qt shows it, compared as painted (premultiplied, so that a fully
// transparent pixel is one whatever colour it hides): a PNG's transparency chunk for a palette,
// an RGB or a grey picture, and a GIF's transparent index, also where the screen's background
// is that index and the first frame leaves the screen uncovered.
TEST(TIPicture, TransparencyLooksAsQtShowsIt) {
  QByteArray indices(20 * 10, '\0');
  for (qsizetype i = 0; i < indices.size(); ++i) indices[i] = char((i / 3 + i / 20) % 4);
  struct TCase {
    const char* name;
    QByteArray bytes;
    QPoint clear;  // a pixel that must be fully transparent
  };
  const TCase cases[] = {
      {"PngPaletteWithTransparency", Png_with_transparency(3), {0, 0}},
      {"PngRgbWithTransparency", Png_with_transparency(2), {4, 0}},
      {"PngGreyWithTransparency", Png_with_transparency(0), {4, 0}},
      {"GifUncoveredScreenOfTheTransparentBackground",
       Gif_with_codes(32, 24, {5, 4, 20, 10, false}, 2, Lzw_codes(indices, 2), -1, 0),
       {0, 0}},
      {"GifTransparentIndexOtherThanTheBackground",
       Gif_with_codes(32, 24, {5, 4, 20, 10, false}, 2, Lzw_codes(indices, 2), -1, 2),
       {5 + 6, 4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage qt =
        QImage::fromData(c.bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(qt.isNull());
    const QImage ours =
        TIPicture::Decode(c.bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(ours, qt);
    EXPECT_EQ(qAlpha(ours.pixel(c.clear)), 0);
  }
}

QStringList& Decoder_messages() {
  static QStringList messages;
  return messages;
}

// A claimed length is refused before the decoder allocates it: the decoder never speaks.
TEST(TIPicture, ChunkClaimingGigabytesIsRefusedBeforeTheDecoderRuns) {
  Decoder_messages().clear();
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        Decoder_messages() << text;
      });
  const QString error = Decoding_error_of(Png_with_chunk_claiming_gigabytes());
  qInstallMessageHandler(before);
  EXPECT_EQ(error, QStringLiteral("Could not load image"));
  EXPECT_TRUE(Decoder_messages().isEmpty()) << Decoder_messages().join('\n').toStdString();
}

TEST(TIPicture, NewPictureIsEmpty) {
  TIPicture picture;
  EXPECT_TRUE(picture.Empty());
  EXPECT_TRUE(picture.Data().isEmpty());
}

TEST(TIPicture, FailedLoadKeepsNothing) {
  TIPicture picture = Picture_from(Solid_png({4, 4}, Qt::red));
  EXPECT_THROW(picture.Load_from_data("garbage"), EInvalidGraphic);
  EXPECT_TRUE(picture.Empty());
  EXPECT_TRUE(picture.Data().isEmpty());
}

// ---- The control -------------------------------------------------------------

class TAdvPictureControl : public ::testing::Test {
 protected:
  void SetUp() override {
    control_.resize(113, 106);
    QPalette palette = control_.palette();
    palette.setColor(QPalette::Window, Qt::white);
    control_.setPalette(palette);
    control_.setAutoFillBackground(true);
  }
  QImage Painted() { return control_.grab().toImage(); }

  TAdvPicture control_;
};

TEST_F(TAdvPictureControl, SmallPictureDrawnAtOwnSizeTopLeft) {
  const TIPicture picture = Picture_from(Solid_png({40, 30}, Qt::red));
  control_.Set_picture(&picture);
  const QImage painted = Painted();
  EXPECT_EQ(painted.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(painted.pixelColor(39, 29), QColor(Qt::red));
  EXPECT_EQ(painted.pixelColor(41, 15), QColor(Qt::white));
  EXPECT_EQ(painted.pixelColor(20, 31), QColor(Qt::white));
}

TEST_F(TAdvPictureControl, LargePictureShrunkToFit) {
  const TIPicture picture = Picture_from(Solid_png({452, 100}, Qt::blue));
  control_.Set_picture(&picture);
  const QImage painted = Painted();  // drawn 113 x 25
  EXPECT_EQ(painted.pixelColor(112, 23), QColor(Qt::blue));
  EXPECT_EQ(painted.pixelColor(56, 27), QColor(Qt::white));
}

TEST_F(TAdvPictureControl, AssignmentCopiesThePicture) {
  auto picture = std::make_unique<TIPicture>(Picture_from(Solid_png({10, 10}, Qt::green)));
  control_.Set_picture(picture.get());
  picture.reset();
  EXPECT_EQ(control_.Picture().Size(), QSize(10, 10));
  EXPECT_EQ(Painted().pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(TAdvPictureControl, EmptyReferenceClears) {
  const TIPicture picture = Picture_from(Solid_png({10, 10}, Qt::green));
  control_.Set_picture(&picture);
  control_.Set_picture(nullptr);
  EXPECT_TRUE(control_.Picture().Empty());
  EXPECT_EQ(Painted().pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(TAdvPictureControl, EmptyPictureFailsAndLeavesNoPicture) {
  const TIPicture shown = Picture_from(Solid_png({10, 10}, Qt::green));
  control_.Set_picture(&shown);
  const TIPicture empty;
  try {
    control_.Set_picture(&empty);
    FAIL() << "assigning an empty picture must fail";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Empty image stream created"));
  }
  EXPECT_TRUE(control_.Picture().Empty());
  EXPECT_EQ(Painted().pixelColor(5, 5), QColor(Qt::white));
}

}  // namespace
