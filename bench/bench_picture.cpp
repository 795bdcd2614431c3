// Decoding: every valid picture of the picture suite's table (up to the largest the pixel
// bound admits) against Qt's own reader decoding it; the slowest of them against the slowest
// refusal of the hostile table, in the same run; the memory each valid picture's decoding adds
// at its peak against its decoded image; the densest progressive JPEG against decoding the
// shipped "PL1_r" picture; and the resident memory a picture library just under the file-size
// cap costs when it is opened and a picture is read from it, and what one whose picture
// resource is almost that large costs when the stream refuses it.

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "ipicture.h"
#include "picture_cases.h"
#include "picture_header.h"
#include "picture_writers.h"
#include "resource_corpus.h"
#include "resource_library.h"
#include "resource_stream.h"
#include "valid_pictures.h"
#include "velm_errors.h"

namespace {

namespace fs = std::filesystem;

double Decode_seconds(const QByteArray& bytes) {
  return Seconds_of([&] {
    try {
      TIPicture::Decode(bytes);
    } catch (const EInvalidGraphic&) {
      // refused: the time to refuse is what counts
    }
  });
}

QByteArray Point_picture() {
  const auto bytes = Find_resource(Load_library(u"pictures.dll"), u"JPEG", u"PL1_r");
  return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()))
               : QByteArray();
}

// Noise at the highest quality, written progressive: the most entropy-coded data a picture
// can hold per pixel, grown until it nears the encoded-size bound.
QByteArray Densest_progressive_jpeg(int side) {
  const QImage image = Noise_image(side, 20261218);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(100);
  writer.setProgressiveScanWrite(true);
  writer.write(image);
  return bytes;
}

double Qt_decode_seconds(const QByteArray& bytes) {
  return Seconds_of([&] { QImage::fromData(bytes); });
}

// The peak resident set since the last reset, in KiB; Linux resets it on writing 5 to
// clear_refs.
long Peak_since_reset_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void Reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Valid pictures side by side with Qt's reader (best of three each, interleaved), the memory
// each adds at its peak, and the slowest of them against the slowest hostile refusal.
// The decoding of one file by velm_bench_decode (this build's, or the Windows build's under
// Wine), as it prints it: the best of its repeats in ms; 0 when it failed.
double Decode_file_ms(const QStringList& command, const QString& file) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(command.first(), command.mid(1) << file << QStringLiteral("5"));
  // Wine's first start in a new prefix makes the prefix: a minute is plenty.
  if (!process.waitForFinished(120'000)) {
    process.kill();
    process.waitForFinished();
    return 0;
  }
  bool ok = false;
  const double ms = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toDouble(&ok);
  return process.exitCode() == 0 && ok ? ms : 0;
}

// The slowest valid JPEG, decoded by the Windows build under Wine and by this build, each in
// a process of its own on the same file. VELM_WINDOWS_DECODE names the Windows program
// (bench/windows_decode.sh builds it and sets it).
void Bench_windows_decoding(const char* name, const QByteArray& jpeg) {
  const QString windows = qEnvironmentVariable("VELM_WINDOWS_DECODE");
  if (windows.isEmpty()) {
    std::printf(
        "| slowest valid JPEG under Wine: no Windows build given (bench/windows_decode.sh) "
        "| | | | no goal |\n");
    return;
  }
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velm_bench_XXXXXX.jpg"));
  if (!file.open() || file.write(jpeg) != jpeg.size() || !file.flush()) return;
  const QString linux_program =
      QCoreApplication::applicationDirPath() + QStringLiteral("/velm_bench_decode");
  const double linux_ms = Decode_file_ms({linux_program}, file.fileName());
  const double wine_ms =
      Decode_file_ms({qEnvironmentVariable("VELM_WINE", QStringLiteral("wine")), windows},
                     QStringLiteral("Z:") + file.fileName());
  Print_row(std::string("slowest valid JPEG (") + name +
                "), Windows build under Wine against the Linux build",
            wine_ms, linux_ms, "ms", 1.2);
}

void Bench_valid_pictures() {
  double slowest_valid = 0, slowest_jpeg = 0;
  std::string slowest_valid_name;
  const char* slowest_jpeg_name = "";
  QByteArray slowest_jpeg_bytes;
  for (const TValid_picture& picture : Valid_pictures()) {
    const QByteArray bytes = picture.make();
    std::vector<double> ours, qt;
    for (int i = 0; i < 3; ++i) {
      ours.push_back(Decode_seconds(bytes));
      qt.push_back(Qt_decode_seconds(bytes));
    }
    const double best = *std::min_element(ours.begin(), ours.end());
    const double qt_best = *std::min_element(qt.begin(), qt.end());
    char what[160];
    std::snprintf(what, sizeof what, "valid %s (%.1f MiB), shown, against Qt's reader",
                  picture.name, double(bytes.size()) / (1 << 20));
    Print_row(what, best * 1e3, qt_best * 1e3, "ms", 1.1);
    if (best > slowest_valid) {
      slowest_valid = best;
      slowest_valid_name = picture.name;
    }
    if (bytes.startsWith("\xFF\xD8") && best > slowest_jpeg) {
      slowest_jpeg = best;
      slowest_jpeg_name = picture.name;
      slowest_jpeg_bytes = bytes;
    }
    // Memory: the encoded bytes are resident already; the decode may add its image and 16 MiB,
    // and a JPEG of several scans the coefficients of its whole frame, which libjpeg keeps
    // until the last scan.
    const uint64_t coefficients =
        Read_picture_cost(
            "jpeg",
            std::span(reinterpret_cast<const std::byte*>(bytes.constData()), size_t(bytes.size())),
            0)
            .coefficient_bytes;
    Reset_peak();
    const long before = Current_rss_kib();
    uint64_t image_bytes = 0;
    try {
      image_bytes = uint64_t(TIPicture::Decode(bytes).sizeInBytes());
    } catch (const EInvalidGraphic&) {
    }
    const double added_mib = double(Peak_since_reset_kib() - before) / 1024;
    std::snprintf(what, sizeof what,
                  "valid %s: memory added at the peak, against its image%s + 16 MiB", picture.name,
                  coefficients > 0 ? " + coefficients" : "");
    Print_row(what, added_mib, double(image_bytes + coefficients) / (1 << 20) + 16, "MiB", 1.0);
  }
  const char* worst_name = "";
  double worst = 0;
  for (const TPicture_case& entry : Hostile_picture_cases()) {
    if (entry.message == nullptr) continue;
    std::vector<double> samples;
    for (int i = 0; i < 3; ++i) samples.push_back(Decode_seconds(entry.bytes));
    if (Median(samples) > worst) {
      worst = Median(samples);
      worst_name = entry.name;
    }
  }
  Print_row(std::string("slowest refusal (") + worst_name + "), against the slowest valid (" +
                slowest_valid_name + ")",
            worst * 1e3, slowest_valid * 1e3, "ms", 1.2);
  Bench_windows_decoding(slowest_jpeg_name, slowest_jpeg_bytes);
}

void Print_decode_row(const std::string& what, double seconds, double point_seconds) {
  std::printf("| %s | %.4g ms | %.4g ms | %.0f | %s (< 1000 ms) |\n", what.c_str(), seconds * 1e3,
              point_seconds * 1e3, seconds / point_seconds, seconds < 1.0 ? "met" : "MISSED");
}

}  // namespace

void Bench_picture() {
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
  const QByteArray point = Point_picture();
  if (point.isEmpty()) {
    std::printf("| (pictures.dll or its PL1_r not found beside the program) | | | | |\n");
    return;
  }
  const double point_seconds = Median_seconds(41, [&] { TIPicture::Decode(point); });

  Bench_valid_pictures();

  const QByteArray dense = Densest_progressive_jpeg(3400);
  char dense_name[96];
  std::snprintf(dense_name, sizeof dense_name,
                "densest progressive JPEG, %.1f MiB (noise, quality 100), against PL1_r",
                double(dense.size()) / (1 << 20));
  Print_decode_row(dense_name, Median_seconds(3, [&] { Decode_seconds(dense); }), point_seconds);

  // The shipped library with 255 MiB more after it: bytes no section holds, as large as the
  // file-size cap allows. Written for real, so that nothing is sparse.
  const fs::path big = fs::current_path() / "velm_bench_big_pictures.dll";
  fs::copy_file("pictures.dll", big, fs::copy_options::overwrite_existing);
  {
    std::ofstream out(big, std::ios::binary | std::ios::app);
    const std::vector<char> zeros(1 << 20, '\0');
    while (fs::file_size(big) < (uint64_t{255} << 20)) {
      out.write(zeros.data(), std::streamsize(zeros.size()));
      out.flush();
    }
  }
  const long before = Current_rss_kib();
  bool found = false;
  const double open_seconds = Seconds_of([&] {
    const auto bytes = Find_resource(Load_library(big.u16string()), u"JPEG", u"PL1_r");
    found = bytes.has_value() &&
            !TIPicture::Decode(
                 QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())))
                 .isNull();
  });
  const double added_mib = double(Current_rss_kib() - before) / 1024;
  std::printf(
      "| 255 MiB picture library: open, read PL1_r, decode (%s) | %.3g MiB resident, "
      "%.3g ms | | | %s (<= 4 MiB) |\n",
      found ? "found" : "NOT FOUND", added_mib, open_seconds * 1e3,
      found && added_mib <= 4 ? "met" : "MISSED");
  fs::remove(big);

  // The shipped PL1_r grown to 255 MiB inside the library (sparse): the stream must refuse it
  // before reading any of it.
  const fs::path grown = fs::current_path() / "velm_bench_grown_pictures.dll";
  const bool written =
      Write_with_resource_grown(Read_bytes("pictures.dll"), u"JPEG", u"PL1_r", 255u << 20, grown);
  const long grown_before = Current_rss_kib();
  QString refusal = QStringLiteral("NOT REFUSED");
  const double refuse_seconds = Seconds_of([&] {
    try {
      const TResourceStream stream(Load_library(grown.u16string()), QStringLiteral("PL1_r"),
                                   QStringLiteral("JPEG"));
    } catch (const EVelmError& error) {
      refusal = error.Message();
    }
  });
  const double grown_mib = double(Current_rss_kib() - grown_before) / 1024;
  std::printf(
      "| library whose PL1_r is 255 MiB: refused (%s) | %.3g MiB resident, %.3g ms | | | %s "
      "(<= 4 MiB) |\n",
      written ? refusal.toUtf8().constData() : "library NOT WRITTEN", grown_mib,
      refuse_seconds * 1e3, written && grown_mib <= 4 ? "met" : "MISSED");
  fs::remove(grown);
}
