// One Test press, click to last line, against the floor of its work (decoding the same
// picture alone plus appending the same lines to a bare text box); and the growth of a press
// over 1000 presses in one window.

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <QImage>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestUnit.h"
#include "bench_clock.h"
#include "resource_library.h"

namespace {

QByteArray Point_picture_bytes() {
  const auto bytes = Find_resource(Load_library(u"pictures.dll"), u"JPEG", u"PL1_r");
  if (!bytes) return {};
  return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
}

QStringList One_report() {
  TTestForm form;
  form.TestGoBtn->click();
  return form.ResultMemo->Lines().To_list();
}

}  // namespace

void Bench_press() {
  constexpr int kSamples = 40;
  const QByteArray picture = Point_picture_bytes();
  if (picture.isEmpty())
    std::printf("| (pictures.dll or its PL1_r not found beside the program) | | | | |\n");
  const QStringList lines = One_report();

  std::vector<double> press, floor;
  for (int i = 0; i < kSamples; ++i) {
    TTestForm form;
    form.show();
    press.push_back(Seconds_of([&] { form.TestGoBtn->click(); }));

    QPlainTextEdit box;
    box.show();
    floor.push_back(Seconds_of([&] {
      const QImage image = QImage::fromData(picture);
      for (const QString& line : lines) box.appendPlainText(line);
    }));
  }
  Print_row("one Test press, click to last line (" + std::to_string(lines.size()) + " lines)",
            Median(press) * 1e3, Median(floor) * 1e3, "ms", 1.3);
}

void Bench_growth() {
  constexpr int kPresses = 1000;
  TTestForm form;
  form.show();
  std::vector<double> seconds;
  long rss_after_10 = 0;
  for (int i = 1; i <= kPresses; ++i) {
    seconds.push_back(Seconds_of([&] { form.TestGoBtn->click(); }));
    if (i == 10) rss_after_10 = Current_rss_kib();
  }
  const long rss_after_1000 = Current_rss_kib();
  // Medians of each range of ten, so that a stray pause of the machine does not decide.
  const std::vector<double> first(seconds.begin(), seconds.begin() + 10);
  const std::vector<double> last(seconds.end() - 10, seconds.end());
  Print_row("growth: presses 991-1000 against 1-10 (medians)", Median(last) * 1e3,
            Median(first) * 1e3, "ms", 1.2);
  std::printf("| memory per press (presses 11-1000) | %.2f KiB | | | no goal |\n",
              double(rss_after_1000 - rss_after_10) / (kPresses - 10));
}

// ---- Growth in instructions: presses 1-10 and 991-1000 counted by callgrind ----------

// In the child, run under callgrind with instrumentation off at start: only the two ranges
// of ten presses are instrumented, each dumped on its own.
int Run_growth_instructions() {
  constexpr int kPresses = 1000;
  TTestForm form;
  form.show();
  for (int i = 1; i <= kPresses; ++i) {
    const bool measured = i <= 10 || i > kPresses - 10;
    if (measured && (i == 1 || i == kPresses - 9)) CALLGRIND_START_INSTRUMENTATION;
    form.TestGoBtn->click();
    if (i == 10 || i == kPresses) {
      CALLGRIND_STOP_INSTRUMENTATION;
      CALLGRIND_DUMP_STATS;
    }
  }
  return 0;
}

namespace {

double Dump_total(const std::string& file) {
  double total = 0;
  if (FILE* dump = std::fopen(file.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, dump)) {
      if (std::strncmp(line, "totals:", 7) == 0) total = std::atof(line + 7);
    }
    std::fclose(dump);
  }
  return total;
}

}  // namespace

void Bench_growth_instructions(const char* self) {
  const std::string out = "/tmp/velm_bench_growth." + std::to_string(getpid());
  const std::string command =
      "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" + out + " '" + self +
      "' --growth-instructions >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return;
  const double first = Dump_total(out + ".1");
  const double last = Dump_total(out + ".2");
  for (const char* suffix : {"", ".1", ".2"}) std::remove((out + suffix).c_str());
  if (first > 0 && last > 0)
    Print_row("growth, instructions (callgrind): presses 991-1000 against 1-10", last / 1e6,
              first / 1e6, "M", 1.2);
}
