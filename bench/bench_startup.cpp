// Start-up of the real main form (with the data module created after it) to its first paint,
// against a bare window with the same three kinds of widget (text box, button, picture), each in a
// fresh process; and the peak memory of both.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DataUnit.h"
#include "TestUnit.h"
#include "bench_clock.h"

namespace {

class TFirst_paint_watch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(object, event);
  }
  bool painted = false;
};

std::unique_ptr<QWidget> Bare_window() {
  auto window = std::make_unique<QWidget>();
  window->resize(629, 398);
  auto* memo = new QPlainTextEdit(window.get());
  memo->setGeometry(0, 0, 629, 281);
  // The window shows a vertical scroll bar from the start; its first paint alone starts Qt's
  // image thread pool, so a floor without it would leave out work the window must do.
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* button = new QPushButton(QStringLiteral("Тестировать"), window.get());
  button->setGeometry(464, 287, 145, 25);
  auto* picture = new QLabel(window.get());
  picture->setGeometry(0, 287, 113, 106);
  QFile file(QStringLiteral(":/velm/initial_picture.jpg"));
  QPixmap pixmap;
  if (file.open(QIODevice::ReadOnly)) pixmap.loadFromData(file.readAll());
  picture->setPixmap(pixmap.scaled(102, 106));
  return window;
}

struct TStartup_sample {
  double seconds = 0;
  long peak_kib = 0;
};

TStartup_sample Sample(const char* self, const char* kind) {
  const std::string command = std::string("'") + self + "' --first-paint " + kind;
  TStartup_sample sample;
  if (FILE* child = popen(command.c_str(), "r")) {
    if (std::fscanf(child, "%lf %ld", &sample.seconds, &sample.peak_kib) != 2) sample = {};
    pclose(child);
  }
  return sample;
}

// Instructions the child executes from entry to first paint, counted by callgrind: unlike
// time, the count does not depend on what else the machine is doing. 0 without valgrind.
double Instructions(const char* self, const char* kind) {
  const std::string command =
      std::string("valgrind --tool=callgrind --callgrind-out-file=/dev/null '") + self +
      "' --first-paint " + kind + " 2>&1 >/dev/null";
  double instructions = 0;
  if (FILE* child = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, child)) {
      if (const char* collected = std::strstr(line, "Collected :"))
        instructions = std::atof(collected + 11);
    }
    pclose(child);
  }
  return instructions;
}

}  // namespace

// In the child: process entry to the first paint of the window, then the peak memory.
int Run_first_paint(int argc, char** argv, bool real_form) {
  const auto start = std::chrono::steady_clock::now();
  QApplication application(argc, argv);
  TFirst_paint_watch watch;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<TSQL_DM> data_module;
  if (real_form) {
    window = std::make_unique<TTestForm>();  // the program's own order: form, then data module
    data_module = std::make_unique<TSQL_DM>();
  } else {
    window = Bare_window();
  }
  window->installEventFilter(&watch);
  window->show();
  QApplication::exec();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %ld\n", seconds, Peak_rss_kib());
  return watch.painted ? 0 : 1;
}

void Bench_startup(const char* self) {
  constexpr int kSamples = 31;
  std::vector<double> form_seconds, bare_seconds, form_peak, bare_peak;
  for (int i = 0; i < kSamples; ++i) {  // interleaved, so drift hits both alike
    const TStartup_sample form = Sample(self, "form");
    const TStartup_sample bare = Sample(self, "bare");
    form_seconds.push_back(form.seconds);
    bare_seconds.push_back(bare.seconds);
    form_peak.push_back(double(form.peak_kib));
    bare_peak.push_back(double(bare.peak_kib));
  }
  // The machine's own noise (other processes, the page cache) is of the size of the start-up
  // itself; the fastest sample shows the cost without it, the median what a user meets.
  Print_row("start-up to first paint (fastest of 31 processes)",
            *std::min_element(form_seconds.begin(), form_seconds.end()) * 1e3,
            *std::min_element(bare_seconds.begin(), bare_seconds.end()) * 1e3, "ms", 1.10);
  Print_row("start-up to first paint (median of 31 processes)", Median(form_seconds) * 1e3,
            Median(bare_seconds) * 1e3, "ms", 1.10);
  const double form_instructions = Instructions(self, "form");
  const double bare_instructions = Instructions(self, "bare");
  if (form_instructions > 0 && bare_instructions > 0) {
    Print_row("start-up to first paint, instructions (callgrind)", form_instructions / 1e6,
              bare_instructions / 1e6, "M", 1.10);
  }
  Print_row("start-up peak memory", Median(form_peak) / 1024.0, Median(bare_peak) / 1024.0, "MiB",
            0);
}
