// The Windows program itself under Wine on a virtual X display, driven as a user would drive it:
// started, Test pressed with the mouse, the report box's text copied out through the clipboard
// and the window's picture taken from the screen, its line widths compared with the Linux
// program's window; the database check in a console. Then the installer: a silent install, the
// installed program started through its Start-menu entry and pressed, a silent uninstall that
// leaves nothing behind; and an interactive install in Russian, page by page.

#include <gtest/gtest.h>

#include <iostream>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "qt_printers.h"
#include "report_lines.h"

namespace {

// Bounds for the child processes: Wine makes a prefix in about 10 s and starts the program in
// about 2 s on an idle machine; these leave room for a loaded one.
constexpr int kPrefix_ms = 180'000;
constexpr int kInstall_ms = 120'000;
constexpr int kWindow_ms = 60'000;
constexpr int kReport_ms = 30'000;
constexpr int kTool_ms = 10'000;
// A program that an installer starts shows its window within this, on an idle machine.
constexpr int kStarts_ms = 5'000;

// The form's layout: the Test button and the picture control, in client coordinates.
const QPoint kTest_button_centre(536, 299);
const QPoint kReport_box_inside(300, 140);
const QRect kPicture_control(0, 287, 113, 106);
// The report box's inside, clear of its frame and of the scroll bar on its right.
const QRect kReport_text(3, 3, 590, 275);

struct TRun {
  int exit_code = -1;
  QByteArray output;
};

// Runs a program to its end within the bound, with its output gathered.
TRun Run_to_end(const QString& program, const QStringList& arguments, int bound_ms,
                const QString& folder = QString()) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  TRun run;
  if (!process.waitForFinished(bound_ms)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not end within " << bound_ms << " ms";
    return run;
  }
  run.output = process.readAll();
  if (process.exitStatus() == QProcess::NormalExit) run.exit_code = process.exitCode();
  return run;
}

// A virtual X display for the whole test program, and a Wine prefix of its own on it.
class TWine_display : public ::testing::Environment {
 public:
  void SetUp() override {
    xvfb_.setProgram(QStringLiteral("Xvfb"));
    xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    xvfb_.start();
    ASSERT_TRUE(xvfb_.waitForReadyRead(kTool_ms)) << "Xvfb gave no display";
    const QByteArray display = xvfb_.readLine().trimmed();
    qputenv("DISPLAY", ":" + display);
    qputenv("WINEDEBUG", "-all");
    // No offer to install Mono or Gecko, and no menu entries on the Linux desktop for the
    // Start-menu entries the installer makes.
    qputenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
    qunsetenv("WAYLAND_DISPLAY");
  }
  // Ended as asked, so that it removes its lock file and socket before the next case's server
  // looks for a free display.
  void TearDown() override {
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(kTool_ms)) {
      xvfb_.kill();
      xvfb_.waitForFinished();
    }
  }

 private:
  QProcess xvfb_;
};

// A Wine prefix: the one the build keeps for the program's runs, or a fresh one.
class TWine_prefix {
 public:
  explicit TWine_prefix(const QString& folder) : folder_(folder) {
    qputenv("WINEPREFIX", folder_.toLocal8Bit());
    if (!QFile::exists(folder_ + "/system.reg")) {
      QDir(folder_).removeRecursively();
      EXPECT_EQ(
          Run_to_end(VELM_WINE, {QStringLiteral("wineboot"), QStringLiteral("--init")}, kPrefix_ms)
              .exit_code,
          0);
      End_all();
    }
  }
  ~TWine_prefix() { End_all(); }

  // Ends every program of the prefix, and so writes its registry to disk.
  static void End_all() { Run_to_end(VELM_WINESERVER, {QStringLiteral("-k")}, kTool_ms); }
  QString Drive_c(const QString& path) const { return folder_ + "/drive_c/" + path; }
  QByteArray Registry() const {
    QFile file(folder_ + "/system.reg");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QString folder_;
};

// What a user sees after one press of Test.
struct TPressed_window {
  QStringList report;
  QImage picture;     // the picture control's area on the screen
  QColor background;  // what the control shows where no picture is
  QImage window;      // the whole window, the report scrolled to its top
};

QString Tool_output(const QString& program, const QStringList& arguments) {
  return QString::fromUtf8(Run_to_end(program, arguments, kTool_ms).output).trimmed();
}

// The window as the X server shows it, or a null image when import gives none within its bound
// (it waits while Wine holds the display during a first start).
QImage Window_image(const QString& window, QString* error = nullptr) {
  QProcess import;
  import.start(QStringLiteral("import"),
               {QStringLiteral("-window"), window, QStringLiteral("png:-")});
  if (!import.waitForFinished(kTool_ms)) {
    import.kill();
    import.waitForFinished();
    if (error) *error = QStringLiteral("import did not end within %1 ms").arg(kTool_ms);
    return {};
  }
  if (error) *error = QString::fromLocal8Bit(import.readAllStandardError()).trimmed();
  return QImage::fromData(import.readAllStandardOutput());
}

// The X windows of the name that are mapped, as xdotool lists them.
QStringList Visible_windows(const QString& name_pattern) {
  return Tool_output(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), name_pattern})
      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Pixels of another colour than the top left one; -1 for no picture.
int Pixels_unlike_the_first(const QImage& picture) {
  if (picture.isNull()) return -1;
  const QRgb first = picture.pixel(0, 0);
  int unlike = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) unlike += picture.pixel(x, y) != first;
  return unlike;
}

// Whether the form's Test button is drawn in the window's picture: not all one colour.
bool Button_painted(const QImage& shown) {
  const QRect button(kTest_button_centre - QPoint(30, 8), QSize(60, 16));
  return shown.rect().contains(button) && Pixels_unlike_the_first(shown.copy(button)) > 0;
}

// The point's picture as the control draws it: scaled down into the control, keeping its
// proportions, at the control's top left corner, on the form's colour.
QImage Expected_picture(QColor background) {
  const QImage picture(QStringLiteral(VELM_POINT_PICTURE));
  EXPECT_FALSE(picture.isNull());
  QImage drawn(kPicture_control.size(), QImage::Format_RGB32);
  drawn.fill(background);
  QPainter painter(&drawn);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(
      QRect(QPoint(0, 0), picture.size().scaled(kPicture_control.size(), Qt::KeepAspectRatio)),
      picture);
  return drawn;
}

// The mean difference of two pictures of one size, per colour channel (0 to 255).
double Mean_difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

// The decoders may round a little differently from Qt's on Linux; a wrong or missing picture
// differs by tens.
constexpr double kSame_picture = 4.0;

// Keeps what the control showed beside the test program, for a look after a failure.
QString Kept(const QImage& picture, const char* name) {
  const QString file = QDir::current().filePath(QString::fromLatin1(name) + ".png");
  picture.save(file);
  return file;
}

double Point_picture_difference(const TPressed_window& seen) {
  return Mean_difference(seen.picture, Expected_picture(seen.background));
}

// What a case expects the control to show once the press is done.
using TPicture_shown = bool (*)(const TPressed_window&);
bool Shows_point_picture(const TPressed_window& seen) {
  return Point_picture_difference(seen) < kSame_picture;
}
bool Shows_no_picture(const TPressed_window& seen) {
  return Pixels_unlike_the_first(seen.picture) == 0;
}

QList<int> Text_row_widths(const QImage& window);

// Fills in the screen's part of what the user sees: the whole window and the control's area.
void Read_screen(const QString& window, TPressed_window& seen) {
  const QImage screen = Window_image(window);
  seen.window = screen;
  seen.picture = screen.copy(kPicture_control).convertToFormat(QImage::Format_RGB32);
  // The control draws no background of its own; its bottom right corner lies beside any picture
  // shown, since a picture keeps its proportions.
  seen.background = screen.isNull() ? QColor() : screen.pixelColor(kPicture_control.bottomRight());
}

// Two reads of the screen agree: the same picture, the same text rows (but the first, where the
// text cursor blinks).
bool Same_screen(const TPressed_window& a, const TPressed_window& b) {
  return !a.window.isNull() && a.picture == b.picture &&
         Text_row_widths(a.window).mid(1) == Text_row_widths(b.window).mid(1);
}

// Whether the report box shows a selection: the strong blue both platforms' styles highlight
// with. The whole report selected gives some 30,000 such pixels, unselected text none.
bool Shows_selection(const QImage& window) {
  constexpr int kSelected_pixels = 1000;
  const QRect box = kReport_text.intersected(window.rect());
  int selected = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb pixel = window.pixel(x, y);
      selected += qBlue(pixel) > 150 && qBlue(pixel) - qRed(pixel) > 100;
    }
  }
  return selected >= kSelected_pixels;
}

// How a program is started: a Windows program through Wine, a Linux one as it is; with its
// arguments, in a working folder (by default another folder than its own, made for the run).
struct TStart {
  QString executable;
  QStringList arguments = {};
  QString folder = {};
  bool native = false;
};

// Starts the program and waits until its form is drawn: the X window that shows it, or empty
// with what was seen instead.
struct TPainted_start {
  QString window;
  QString problem;
};

TPainted_start Start_until_painted(QProcess& program, const TStart& start) {
  if (start.native)
    program.start(start.executable, start.arguments);
  else
    program.start(VELM_WINE, QStringList{start.executable} + start.arguments);
  if (!program.waitForStarted(kTool_ms)) return {{}, "the program did not start"};
  QString window;
  QElapsedTimer waited;
  waited.start();
  while (window.isEmpty() && waited.elapsed() < kWindow_ms) {
    QThread::msleep(200);
    window = Visible_windows(QStringLiteral("^TestForm$")).value(0);
  }
  if (window.isEmpty())
    return {{}, QStringLiteral("the window did not show within %1 ms").arg(kWindow_ms)};
  // Mapped is not yet running: a first start in a prefix can take Wine tens of seconds more, and
  // a press sent then may never be seen. The painted button shows that the program's event loop
  // runs. Every visible window of the name is looked at again, in case the one first found went.
  QString import_error;
  waited.restart();
  while (waited.elapsed() < kWindow_ms) {
    QThread::msleep(300);
    for (const QString& candidate : Visible_windows(QStringLiteral("^TestForm$")))
      if (Button_painted(Window_image(candidate, &import_error))) return {candidate, {}};
  }
  return {{},
          QStringLiteral("the window was not painted within %1 ms; the program is %2; windows "
                         "of its name, visible or not: %3; the last screenshot's error: %4")
              .arg(kWindow_ms)
              .arg(program.waitForFinished(0) ? QStringLiteral("no longer running")
                                              : QStringLiteral("running"))
              .arg(Tool_output(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--name"),
                                QStringLiteral("^TestForm$")}))
              .arg(import_error)};
}

// Ends the program and, for a Windows one, every program of its prefix.
void End_program(QProcess& program, const TStart& start) {
  if (start.native) program.kill();
  TWine_prefix::End_all();
  program.waitForFinished(kTool_ms);
}

// Starts the program, presses Test once, reads the window once it shows the expected picture.
TPressed_window Start_and_press(const TStart& start, TPicture_shown expected) {
  TPressed_window seen;
  QTemporaryDir elsewhere;
  QProcess program;
  program.setWorkingDirectory(start.folder.isEmpty() ? elsewhere.path() : start.folder);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  // A start under Wine on a loaded machine once mapped the form and never drew it: such a start
  // is told in the log and made once more. A program that fails both fails the case.
  TPainted_start started = Start_until_painted(program, start);
  if (started.window.isEmpty()) {
    std::cerr << "First start not usable, starting again: " << started.problem.toStdString()
              << std::endl;
    End_program(program, start);
    started = Start_until_painted(program, start);
  }
  const QString window = started.window;
  EXPECT_FALSE(window.isEmpty()) << started.problem.toStdString();
  if (window.isEmpty()) {
    End_program(program, start);
    return seen;
  }
  QElapsedTimer waited;
  const auto click = [&](QPoint at) {
    Run_to_end(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")},
        kTool_ms);
  };
  click(kTest_button_centre);
  // The report is complete when its last line is there; until then copy it out again.
  waited.restart();
  while (waited.elapsed() < kReport_ms) {
    QThread::msleep(300);
    click(kReport_box_inside);
    Run_to_end(QStringLiteral("xdotool"),
               {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+a"),
                QStringLiteral("ctrl+c")},
               kTool_ms);
    QThread::msleep(200);
    QString text = QString::fromUtf8(Run_to_end(QStringLiteral("xclip"),
                                                {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                 QStringLiteral("clipboard")},
                                                kTool_ms)
                                         .output);
    text.remove(QLatin1Char('\r'));
    seen.report = text.split(QLatin1Char('\n'));
    if (!seen.report.isEmpty() && seen.report.back().isEmpty()) seen.report.removeLast();
    if (seen.report.size() >= kHeader.size() + kPoint_block.size()) break;
  }
  // The report's first lines as a user reads them: the selection gone, scrolled to the top.
  Run_to_end(
      QStringLiteral("xdotool"),
      {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+Home")},
      kTool_ms);
  // On a loaded machine Wine may show the form's new state seconds after the program made it
  // (it paints once its input is handled): the screen is read again until it shows the expected
  // picture and no selection, alike in three reads over 0.6 s, within the report's bound. A case
  // that never gets there fails on the last read.
  TPressed_window previous;
  int alike = 0;
  waited.restart();
  do {
    QThread::msleep(300);
    Read_screen(window, seen);
    const bool settled = expected(seen) && !Shows_selection(seen.window);
    alike = settled && Same_screen(seen, previous) ? alike + 1 : 0;
    previous = seen;
  } while (alike < 2 && waited.elapsed() < kReport_ms);
  EXPECT_FALSE(seen.window.isNull()) << "no screenshot of the window";
  End_program(program, start);
  return seen;
}

void Expect_point_picture(const TPressed_window& seen, const char* name) {
  EXPECT_LT(Point_picture_difference(seen), kSame_picture)
      << "the control does not show the point's picture: "
      << Kept(seen.picture, name).toStdString();
}

void Expect_empty_picture(const TPressed_window& seen, const char* name) {
  ASSERT_EQ(seen.picture.size(), kPicture_control.size());
  EXPECT_EQ(Pixels_unlike_the_first(seen.picture), 0)
      << "the control shows something: " << Kept(seen.picture, name).toStdString();
}

// ---- Line widths: the report's text rows as the screen shows them ------------------------------
// The horizontal extent of each row of text in the report box, top to bottom: a text row is a run
// of pixel rows with ink (clearly darker than the box's white) between blank ones.
QList<int> Text_row_widths(const QImage& window) {
  QList<int> widths;
  int left = -1, right = -1;
  for (int y = kReport_text.top(); y <= kReport_text.bottom() + 1; ++y) {
    int row_left = -1, row_right = -1;
    if (y <= kReport_text.bottom() && y < window.height()) {
      for (int x = kReport_text.left(); x <= kReport_text.right() && x < window.width(); ++x) {
        if (qGray(window.pixel(x, y)) < 160) {
          if (row_left < 0) row_left = x;
          row_right = x;
        }
      }
    }
    if (row_left >= 0) {
      left = left < 0 ? row_left : std::min(left, row_left);
      right = std::max(right, row_right);
    } else if (left >= 0) {
      widths.append(right - left + 1);
      left = right = -1;
    }
  }
  return widths;
}

// The Linux program on the same display, started once for every comparison.
const TPressed_window& Linux_window() {
  static const TPressed_window seen = [] {
    TStart start{QStringLiteral(VELM_LINUX_PROGRAM)};
    start.native = true;
    return Start_and_press(start, Shows_point_picture);
  }();
  return seen;
}

// Lines whose widths are compared (Latin and Cyrillic text, the fonts' two halves), by their
// text row counted from the top; the first row is left out, since the text cursor stands there.
struct TCompared_line {
  const char* text;
  int row;
};
constexpr TCompared_line kCompared_lines[] = {
    {"3. Блок №3. Тестирование класса @class_model, class_param@", 5},
    {"point_bane     descpr", 14},
};
// The fonts agree, yet Wine's and Qt's rasterisers round glyph advances each their own way.
constexpr double kSame_width = 0.03;

// Each compared line is as wide as the Linux program draws it, and the widths are kept beside
// the test program, for the record.
void Expect_lines_as_wide_as_on_linux(const TPressed_window& seen, const char* name) {
  const TPressed_window& linux_seen = Linux_window();
  const QList<int> wine_rows = Text_row_widths(seen.window);
  const QList<int> linux_rows = Text_row_widths(linux_seen.window);
  QFile record(QDir::current().filePath(QString::fromLatin1(name) + "_widths.txt"));
  EXPECT_TRUE(record.open(QIODevice::WriteOnly));
  for (const TCompared_line& line : kCompared_lines) {
    ASSERT_GT(wine_rows.size(), line.row) << Kept(seen.window, name).toStdString();
    ASSERT_GT(linux_rows.size(), line.row) << Kept(linux_seen.window, "linux_window").toStdString();
    const int wine = wine_rows[line.row], native = linux_rows[line.row];
    record.write(QStringLiteral("%1: Windows %2 px, Linux %3 px\n")
                     .arg(QString::fromUtf8(line.text))
                     .arg(wine)
                     .arg(native)
                     .toUtf8());
    EXPECT_LE(std::abs(wine - native), kSame_width * native)
        << "\"" << line.text << "\": " << wine << " px under Wine, " << native << " px on Linux; "
        << Kept(seen.window, name).toStdString() << ", "
        << Kept(linux_seen.window, "linux_window").toStdString();
  }
  Kept(seen.window, name);
  Kept(linux_seen.window, "linux_window");
}

// ---- Shell links: what a Start-menu entry starts, as Windows reads it ------------------------
struct TShell_link {
  QString target;  // the program's Windows path
  QString folder;  // the working folder it starts in
  bool valid = false;
};

// Reads the target (the link information's local path) and the working folder of a .lnk file.
TShell_link Read_shell_link(const QByteArray& bytes) {
  TShell_link link;
  const auto u16 = [&](qsizetype at) {
    return at + 2 <= bytes.size() ? quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) : 0;
  };
  const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
  constexpr quint32 kHas_id_list = 0x1, kHas_link_info = 0x2, kHas_name = 0x4,
                    kHas_relative_path = 0x8, kHas_working_dir = 0x10, kIs_unicode = 0x80;
  if (bytes.size() < 76 || u32(0) != 76) return link;
  const quint32 flags = u32(20);
  qsizetype at = 76;
  if (flags & kHas_id_list) at += 2 + u16(at);
  if (!(flags & kHas_link_info) || at + 28 > bytes.size()) return link;
  const qsizetype info = at;
  const quint32 info_size = u32(info), base_offset = u32(info + 16), suffix_offset = u32(info + 24);
  if (info + info_size > bytes.size() || base_offset >= info_size || suffix_offset >= info_size)
    return link;
  link.target = QString::fromLatin1(bytes.constData() + info + base_offset) +
                QString::fromLatin1(bytes.constData() + info + suffix_offset);
  at = info + info_size;
  // The strings that follow, in their fixed order, each with its length in characters.
  const auto next_string = [&]() {
    const qsizetype count = u16(at);
    const qsizetype size = (flags & kIs_unicode) ? 2 * count : count;
    QString text;
    if (at + 2 + size <= bytes.size()) {
      for (qsizetype i = 0; i < count; ++i)
        text +=
            (flags & kIs_unicode) ? QChar(u16(at + 2 + 2 * i)) : QChar(quint8(bytes[at + 2 + i]));
    }
    at += 2 + size;
    return text;
  };
  if (flags & kHas_name) next_string();
  if (flags & kHas_relative_path) next_string();
  // Wine counts a string's closing null with its characters.
  if (flags & kHas_working_dir) link.folder = next_string().section(QChar(0), 0, 0);
  link.valid = at <= bytes.size();
  return link;
}

class TWindowsProgram : public ::testing::Test {
 protected:
  TWine_prefix prefix_{QStringLiteral(VELM_WINDOWS_BUILD "/wineprefix")};
};

TEST_F(TWindowsProgram, PressOfTestWritesTheWholeReportAndShowsThePointsPicture) {
  const TPressed_window seen = Start_and_press(
      {QStringLiteral(VELM_WINDOWS_BUILD "/bin/velm-testbench.exe")}, Shows_point_picture);
  EXPECT_EQ(seen.report, kHeader + kPoint_block);
  Expect_point_picture(seen, "program_picture");
  Expect_lines_as_wide_as_on_linux(seen, "program_window");
}

// The program takes no arguments: Qt's own options change neither its caption (the window is
// found by its designed one), nor its layout (Test is pressed where the form has it), nor its
// platform.
struct TArguments_case {
  const char* name;
  QStringList arguments;
};

void PrintTo(const TArguments_case& value, std::ostream* out) { *out << value.name; }

class TWindowsProgramArguments : public TWindowsProgram,
                                 public ::testing::WithParamInterface<TArguments_case> {};

TEST_P(TWindowsProgramArguments, QtOptionsChangeNothing) {
  TStart start{QStringLiteral(VELM_WINDOWS_BUILD "/bin/velm-testbench.exe")};
  start.arguments = GetParam().arguments;
  const TPressed_window seen = Start_and_press(start, Shows_point_picture);
  EXPECT_EQ(seen.report, kHeader + kPoint_block);
  Expect_point_picture(seen, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Options, TWindowsProgramArguments,
    ::testing::Values(TArguments_case{"TitleAndReverse", {"-qwindowtitle", "X", "-reverse"}},
                      TArguments_case{"Platform", {"-platform", "offscreen"}}),
    [](const ::testing::TestParamInfo<TArguments_case>& info) { return info.param.name; });

TEST_F(TWindowsProgram, WithoutThePictureLibraryTheReportIsCompleteAndThePictureEmpty) {
  QTemporaryDir folder;
  const QString bin = QStringLiteral(VELM_WINDOWS_BUILD "/bin/");
  for (const char* file : {"velm-testbench.exe", "qt.conf"})
    ASSERT_TRUE(QFile::copy(bin + file, folder.filePath(file)));
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("translations")));
  ASSERT_TRUE(QFile::copy(bin + "translations/qtbase_ru.qm",
                          folder.filePath(QStringLiteral("translations/qtbase_ru.qm"))));
  const TPressed_window seen =
      Start_and_press({folder.filePath(QStringLiteral("velm-testbench.exe"))}, Shows_no_picture);
  EXPECT_EQ(seen.report, kHeader + kPoint_block);
  Expect_empty_picture(seen, "program_without_library_picture");
}

// The database check loads the MariaDB client library by its Windows name, found beside the
// program or on the search path; where there is none, it says so in its own words and fails.
const QString kCheck_without_library = QStringLiteral(
    "База данных velm недоступна: Не удалось загрузить клиентскую библиотеку MariaDB "
    "«libmariadb.dll»: библиотека не найдена или не загружается; установите MariaDB Connector/C "
    "для 64-разрядной Windows или положите libmariadb.dll рядом с программой");

// Through a pipe, the check writes UTF-8 (with Windows' line ends).
TEST_F(TWindowsProgram, CheckWithoutTheClientLibraryNamesItAndFails) {
  const TRun check =
      Run_to_end(VELM_WINE, {QStringLiteral(VELM_WINDOWS_BUILD "/bin/velm-testbench-dbcheck.exe")},
                 kWindow_ms);
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(QString::fromUtf8(check.output).remove(QLatin1Char('\r')),
            kCheck_without_library + "\n");
}

// In a command window, the console shows the check's line as it is, whatever the console's code
// page, and the code page stays as it was.
class TWindowsCheckConsole : public TWindowsProgram, public ::testing::WithParamInterface<int> {};

TEST_P(TWindowsCheckConsole, ShowsTheLineAsWritten) {
  QTemporaryDir folder;
  const QString shown = folder.filePath(QStringLiteral("console.txt"));
  const TRun reader = Run_to_end(VELM_WINE,
                                 {QStringLiteral(VELM_CONSOLE_READER), QString::number(GetParam()),
                                  shown, QStringLiteral("velm-testbench-dbcheck.exe")},
                                 kWindow_ms, QStringLiteral(VELM_WINDOWS_BUILD "/bin"));
  ASSERT_EQ(reader.exit_code, 0) << reader.output.toStdString();
  QFile file(shown);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
            QStringList({QStringLiteral("exit 1"), QStringLiteral("code page %1").arg(GetParam()),
                         kCheck_without_library}));
}

// The Russian console's own code page, the Windows one of Russian, and UTF-8.
INSTANTIATE_TEST_SUITE_P(CodePages, TWindowsCheckConsole, ::testing::Values(866, 1251, 65001),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "CodePage" + std::to_string(info.param);
                         });

// ---- The installer's pages, as a user reads them ---------------------------------------------
struct TControl {
  QString type;  // the window class: Button, Static, Edit, RichEdit20W
  int id = 0;
  QString checked;  // "1" or "0" for a check box, "-" otherwise
  QString text;
};

struct TDialog {
  QString title;
  QList<TControl> controls;
  const TControl* Control(int id, const QString& type) const {
    for (const TControl& control : controls)
      if (control.id == id && control.type == type) return &control;
    return nullptr;
  }
};

// Reads the dialog shown (through dialog_reader in the prefix), and presses its default button
// when asked.
TDialog Read_dialog(bool press) {
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("dialog.txt"));
  QStringList arguments{QStringLiteral(VELM_DIALOG_READER), file};
  if (press) arguments.append(QStringLiteral("press"));
  Run_to_end(VELM_WINE, arguments, kTool_ms);
  QFile read(file);
  TDialog dialog;
  if (!read.open(QIODevice::ReadOnly)) return dialog;
  for (const QString& line : QString::fromUtf8(read.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(QStringLiteral("title "))) {
      dialog.title = line.mid(6);
      continue;
    }
    TControl control{line.section(' ', 0, 0), line.section(' ', 1, 1).toInt(),
                     line.section(' ', 2, 2), line.section(' ', 3)};
    control.text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    dialog.controls.append(control);
  }
  return dialog;
}

// Waits for the page that shows the control, within the bound; then the page as shown.
TDialog Wait_for_page(int id, const QString& type) {
  QElapsedTimer waited;
  waited.start();
  TDialog dialog;
  while (waited.elapsed() < kWindow_ms) {
    dialog = Read_dialog(false);
    if (dialog.Control(id, type) != nullptr) return dialog;
    QThread::msleep(300);
  }
  ADD_FAILURE() << "no page with control " << id << " (" << type.toStdString() << ") within "
                << kWindow_ms << " ms";
  return dialog;
}

QString Shown_window(const QString& name_pattern, int bound_ms) {
  QElapsedTimer waited;
  waited.start();
  QString window;
  do {
    window = Visible_windows(name_pattern).value(0);
    if (!window.isEmpty()) break;
    QThread::msleep(200);
  } while (waited.elapsed() < bound_ms);
  return window;
}

// The installer in a prefix of its own, made anew, so that what is left afterwards is what the
// installer and uninstaller did.
class TWindowsInstaller : public ::testing::Test {
 protected:
  static QString Prefix_folder() {
    const QString folder = QStringLiteral(VELM_WINDOWS_BUILD "/wineprefix-installer");
    TWine_prefix::End_all();
    QDir(folder).removeRecursively();
    return folder;
  }
  // Every file under the prefix's drive C:, for a comparison before and after.
  QStringList Files() const {
    QStringList files;
    const QString root = prefix_.Drive_c(QString());
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next().mid(root.size()));
    files.sort();
    return files;
  }

  TWine_prefix prefix_{Prefix_folder()};
};

TEST_F(TWindowsInstaller, InstallsRunsAndUninstallsLeavingNothingBehind) {
  const QStringList before = Files();
  const QString folder = prefix_.Drive_c(QStringLiteral("Program Files/velm-testbench/"));
  const QString entry = prefix_.Drive_c(QStringLiteral(
      "ProgramData/Microsoft/Windows/Start Menu/Programs/velm-testbench/velm-testbench.lnk"));

  ASSERT_EQ(
      Run_to_end(VELM_WINE, {QStringLiteral(VELM_INSTALLER), QStringLiteral("/S")}, kInstall_ms)
          .exit_code,
      0);
  // One folder: the programs beside their data, nothing of the Linux desktop's.
  QStringList laid_out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) laid_out.append(it.next().mid(folder.size()));
  laid_out.sort();
  EXPECT_EQ(laid_out,
            QStringList({"Uninstall.exe", "pictures.dll", "qt.conf", "translations/qtbase_ru.qm",
                         "velm-testbench-dbcheck.exe", "velm-testbench.exe"}));
  // The Start menu holds the program and its uninstaller, named in the installer's language
  // (English under this prefix's locale); a silent install starts nothing.
  EXPECT_EQ(QDir(QFileInfo(entry).path()).entryList(QDir::Files, QDir::Name),
            QStringList({"Uninstall velm-testbench.lnk", "velm-testbench.lnk"}));
  EXPECT_EQ(Shown_window(QStringLiteral("^TestForm$"), kStarts_ms), QString())
      << "the silent install started the program";
  // The Start-menu entry points at the program in that folder, the only copy installed.
  QFile link(entry);
  ASSERT_TRUE(link.open(QIODevice::ReadOnly)) << "no Start-menu entry";
  const QByteArray target = link.readAll();
  const QString program = QStringLiteral("C:\\Program Files\\velm-testbench\\velm-testbench.exe");
  EXPECT_TRUE(target.contains(program.toLatin1()) ||
              target.contains(
                  QByteArray(reinterpret_cast<const char*>(program.utf16()), program.size() * 2)))
      << "the entry does not point at " << program.toStdString();
  const QStringList installed = Files();
  EXPECT_EQ(installed.filter(QStringLiteral("velm-testbench.exe")).size(), 1)
      << installed.join('\n').toStdString();

  // Started as the Start menu starts it: the link's target, in the link's working folder, which
  // lies on drive C: (the program's own folder).
  const TShell_link shortcut = Read_shell_link(target);
  ASSERT_TRUE(shortcut.valid) << "the entry is no shell link";
  EXPECT_EQ(shortcut.target, program);
  EXPECT_EQ(shortcut.folder, QStringLiteral("C:\\Program Files\\velm-testbench"));
  ASSERT_TRUE(shortcut.folder.startsWith(QStringLiteral("C:\\"), Qt::CaseInsensitive));
  TStart start{shortcut.target};
  start.folder =
      prefix_.Drive_c(shortcut.folder.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/')));
  ASSERT_TRUE(QFileInfo(start.folder).isDir()) << start.folder.toStdString();
  const TPressed_window seen = Start_and_press(start, Shows_point_picture);
  EXPECT_EQ(seen.report, kHeader + kPoint_block);
  Expect_point_picture(seen, "installed_program_picture");
  Expect_lines_as_wide_as_on_linux(seen, "start_menu_window");
  TWine_prefix::End_all();
  EXPECT_TRUE(prefix_.Registry().contains("velm-testbench")) << "no uninstall entry";

  // The uninstaller runs a copy of itself from the temporary folder and returns at once; it is
  // done when the prefix's programs have ended.
  EXPECT_EQ(Run_to_end(VELM_WINE, {folder + "Uninstall.exe", QStringLiteral("/S")}, kInstall_ms)
                .exit_code,
            0);
  EXPECT_EQ(Run_to_end(VELM_WINESERVER, {QStringLiteral("-w")}, kInstall_ms).exit_code, 0);
  TWine_prefix::End_all();
  EXPECT_FALSE(QFileInfo::exists(folder)) << "the program folder is left";
  EXPECT_FALSE(QFileInfo::exists(entry)) << "the Start-menu entry is left";
  const QStringList after = Files();
  QStringList left, gone;
  // NSIS's uninstaller runs from a copy in the temporary folder, which Windows deletes at the
  // next start (NSIS asks it to): not a file of the program.
  const QRegularExpression uninstaller_copy(QStringLiteral("^users/[^/]+/Temp/~nsu[^/]*\\.tmp/"));
  for (const QString& file : after)
    if (!before.contains(file) && !uninstaller_copy.match(file).hasMatch()) left.append(file);
  for (const QString& file : before)
    if (!after.contains(file)) gone.append(file);
  EXPECT_EQ(left, QStringList()) << "left behind on drive C:";
  EXPECT_EQ(gone, QStringList()) << "removed from drive C:";
  EXPECT_FALSE(prefix_.Registry().contains("velm-testbench")) << "the uninstall entry is left";
}

// A user on a Russian system: every page in Russian under the plain title, the tree's licence
// on its page, and a finish page whose box, ticked, starts the program; the Start-menu entries
// are named in Russian too.
TEST_F(TWindowsInstaller, InteractiveInstallSpeaksRussianAndStartsTheProgram) {
  // Wine takes its language from the Unix locale, which must exist for file names to keep their
  // Cyrillic letters: one of the test's own, made from Debian's locale definitions.
  QTemporaryDir locales;
  ASSERT_EQ(Run_to_end(QStringLiteral("localedef"),
                       {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                        QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("ru_RU.UTF-8"))},
                       kTool_ms)
                .exit_code,
            0);
  QProcess installer;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LOCPATH"), locales.path());
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
  installer.setProcessEnvironment(environment);
  installer.setProcessChannelMode(QProcess::ForwardedChannels);
  installer.start(VELM_WINE, {QStringLiteral(VELM_INSTALLER)});
  const QString title = QStringLiteral("Установка velm-testbench");

  // Welcome, then the licence: the tree's own.
  TDialog page = Wait_for_page(1201, QStringLiteral("Static"));
  EXPECT_EQ(page.title, title);
  EXPECT_TRUE(page.Control(1201, QStringLiteral("Static"))->text.contains(QStringLiteral("velm")));
  Read_dialog(true);
  page = Wait_for_page(1000, QStringLiteral("RichEdit20W"));
  EXPECT_EQ(page.title, title);
  QFile license(QStringLiteral(VELM_LICENSE));
  ASSERT_TRUE(license.open(QIODevice::ReadOnly));
  if (const TControl* text = page.Control(1000, QStringLiteral("RichEdit20W"))) {
    EXPECT_EQ(text->text.trimmed(), QString::fromUtf8(license.readAll()).trimmed());
  }
  EXPECT_EQ(QString(page.Control(1, QStringLiteral("Button"))->text).remove(QLatin1Char('&')),
            QStringLiteral("Принимаю"));
  Read_dialog(true);

  // The folder, then the installation, which goes on to the finish page by itself.
  page = Wait_for_page(1019, QStringLiteral("Edit"));
  EXPECT_EQ(page.title, title);
  EXPECT_EQ(page.Control(1019, QStringLiteral("Edit"))->text,
            QStringLiteral("C:\\Program Files\\velm-testbench"));
  Read_dialog(true);
  page = Wait_for_page(1203, QStringLiteral("Button"));
  EXPECT_EQ(page.title, title);
  const TControl* run = page.Control(1203, QStringLiteral("Button"));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text, QStringLiteral("Запустить velm-testbench"));
  EXPECT_EQ(run->checked, QStringLiteral("1"));
  Read_dialog(true);
  EXPECT_NE(Shown_window(QStringLiteral("^TestForm$"), kWindow_ms), QString())
      << "the finish page did not start the program";
  EXPECT_TRUE(installer.waitForFinished(kInstall_ms));
  TWine_prefix::End_all();

  const QString menu = prefix_.Drive_c(
      QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/velm-testbench"));
  EXPECT_EQ(QDir(menu).entryList(QDir::Files, QDir::Name),
            QStringList({"velm-testbench.lnk", "Удалить velm-testbench.lnk"}));

  // The uninstaller, whatever its own language, removes the entries with their folder.
  EXPECT_EQ(
      Run_to_end(VELM_WINE,
                 {prefix_.Drive_c(QStringLiteral("Program Files/velm-testbench/Uninstall.exe")),
                  QStringLiteral("/S")},
                 kInstall_ms)
          .exit_code,
      0);
  EXPECT_EQ(Run_to_end(VELM_WINESERVER, {QStringLiteral("-w")}, kInstall_ms).exit_code, 0);
  EXPECT_FALSE(QFileInfo::exists(menu)) << "the Start-menu entries are left";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // QImage and QPainter need an application, which needs no display; the programs under Wine
  // must not inherit the platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  qunsetenv("QT_QPA_PLATFORM");
  ::testing::AddGlobalTestEnvironment(new TWine_display);
  return RUN_ALL_TESTS();
}
