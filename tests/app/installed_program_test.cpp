// The program as installed: `cmake --install` into a staging folder (DESTDIR, prefix /usr, as
// the package lays it out), then the installed command, started from another folder on Qt's
// offscreen platform, with Test pressed once as a user would (press_plugin.cpp).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "adv_picture.h"
#include "qt_printers.h"
#include "report_lines.h"

namespace {

// Bounds for the child processes, with room for a loaded machine and the sanitizer build.
constexpr int kInstall_ms = 120'000;
constexpr int kRun_ms = 60'000;

QByteArray File_bytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// Runs a program to its end within the bound; returns its exit code, or -1. A program that
// cannot start is said so, with the reason, at once.
int Run_to_end(QProcess& process, const QString& program, const QStringList& arguments,
               int bound_ms) {
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(bound_ms)) {
    ADD_FAILURE() << program.toStdString()
                  << " did not start: " << process.errorString().toStdString();
    return -1;
  }
  if (!process.waitForFinished(bound_ms)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not end within " << bound_ms << " ms";
    return -1;
  }
  if (process.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << program.toStdString() << " crashed: " << process.errorString().toStdString()
                  << "\n"
                  << process.readAll().toStdString();
    return -1;
  }
  if (process.exitCode() != 0)
    ADD_FAILURE() << program.toStdString() << " ended with exit code " << process.exitCode()
                  << ":\n"
                  << process.readAll().toStdString();
  return process.exitCode();
}

class TInstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(stage_.isValid());
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), stage_.path());
    install.setProcessEnvironment(environment);
    ASSERT_EQ(Run_to_end(install, QStringLiteral(VELM_CMAKE_COMMAND),
                         {QStringLiteral("--install"), QStringLiteral(VELM_BUILD_DIR),
                          QStringLiteral("--prefix"), QStringLiteral("/usr")},
                         kInstall_ms),
              0);
  }
  QString Installed(const QString& path) const { return stage_.filePath("usr/" + path); }

  QTemporaryDir stage_;
};

TEST_F(TInstalledProgram, LaidOutByDebianConventions) {
  QStringList programs{QStringLiteral("velm-testbench")};
  if (VELM_HAS_DBCHECK) programs.append(QStringLiteral("velm-testbench-dbcheck"));
  for (const QString& name : programs) {
    const QFileInfo program(Installed("lib/velm-testbench/" + name));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << name.toStdString();
    const QFileInfo command(Installed("bin/" + name));
    EXPECT_TRUE(command.isSymLink()) << name.toStdString();
    EXPECT_EQ(command.symLinkTarget(), program.canonicalFilePath()) << "a link into the staging";
  }
  EXPECT_EQ(File_bytes(Installed("lib/velm-testbench/pictures.dll")),
            File_bytes(QStringLiteral(VELM_PICTURE_LIBRARY)));

  // The menu entry starts the command and shows the icon that are installed.
  QSettings entry(Installed("share/applications/velm-testbench.desktop"), QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_TRUE(QFileInfo(Installed("bin/" + entry.value("Exec").toString())).isExecutable());
  const QString icon = entry.value("Icon").toString();
  EXPECT_TRUE(QFileInfo::exists(Installed("share/icons/hicolor/scalable/apps/" + icon + ".svg")));
  for (const int size : {48, 256}) {
    const QImage image(
        Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + icon + ".png"));
    EXPECT_EQ(image.size(), QSize(size, size)) << size;
    EXPECT_TRUE(image.hasAlphaChannel()) << size;
  }

  // The user's README, not the developers'; the package's own documents beside it.
  const QString doc = QStringLiteral("share/doc/velm-testbench/");
  EXPECT_EQ(File_bytes(Installed(doc + "README")),
            File_bytes(QStringLiteral(VELM_SOURCE_DIR "/packaging/README")));
  EXPECT_FALSE(QFileInfo::exists(Installed(doc + "README.md")));
  EXPECT_TRUE(File_bytes(Installed(doc + "copyright"))
                  .startsWith("Format: https://www.debian.org/doc/packaging-manuals/"));
  for (const QString& compressed :
       {doc + "changelog.gz", QStringLiteral("share/man/man1/velm-testbench.1.gz"),
        QStringLiteral("share/man/man1/velm-testbench-dbcheck.1.gz")})
    EXPECT_TRUE(File_bytes(Installed(compressed)).startsWith("\x1f\x8b"))
        << compressed.toStdString();
  // The changelog carries the build's own version.
  QProcess gunzip;
  gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), Installed(doc + "changelog.gz")});
  ASSERT_TRUE(gunzip.waitForFinished(10'000));
  EXPECT_TRUE(gunzip.readAllStandardOutput().startsWith("velm-testbench (" VELM_VERSION ") "));

  EXPECT_EQ(File_bytes(Installed("share/velm-testbench/sql/velm.sql")),
            File_bytes(QStringLiteral(VELM_SOURCE_DIR "/sql/velm.sql")));
}

// The picture control as it draws that picture file, in the drawn rectangle.
QImage Drawn(const QString& picture_file) {
  TIPicture picture;
  picture.Load_from_data(File_bytes(picture_file));
  TAdvPicture control;
  control.resize(113, 106);
  control.Set_picture(&picture);
  const QRect drawn(QPoint(0, 0), TAdvPicture::Drawn_size(picture.Size(), control.size()));
  return control.grab().toImage().copy(drawn).convertToFormat(QImage::Format_RGB32);
}

// Runs the installed command from another folder with Test pressed once (press_plugin.cpp);
// what the window showed lands in output.
void Run_pressed(const QString& command, const QStringList& arguments,
                 const QTemporaryDir& output) {
  QTemporaryDir elsewhere;  // holds no pictures.dll: the one beside the program is found
  ASSERT_TRUE(elsewhere.isValid() && output.isValid());
  QProcess program;
  program.setWorkingDirectory(elsewhere.path());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VELM_PRESS_PLUGIN_PATH));
  environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("velmpress"));
  environment.insert(QStringLiteral("VELM_PRESS_OUTPUT"), output.path());
  program.setProcessEnvironment(environment);
  ASSERT_EQ(Run_to_end(program, command, arguments, kRun_ms), 0);
}

TEST_F(TInstalledProgram, CommandFromAnotherFolderReportsAndShowsThePointsPicture) {
  QTemporaryDir output;
  Run_pressed(Installed("bin/velm-testbench"), {}, output);

  // The report box's lines: a final line break ends the last line.
  QStringList report = QString::fromUtf8(File_bytes(output.filePath("report.txt"))).split('\n');
  if (report.back().isEmpty()) report.removeLast();
  EXPECT_EQ(report, kHeader + kPoint_block);
  EXPECT_EQ(File_bytes(output.filePath("messages.txt")), QByteArray()) << "no message box";

  const QImage shown(output.filePath("picture.png"));
  const QImage point = Drawn(QStringLiteral(VELM_SOURCE_DIR "/pictures/PL1_r.jpg"));
  ASSERT_NE(point, Drawn(QStringLiteral(":/velm/initial_picture.jpg")));
  EXPECT_EQ(shown.copy(point.rect()).convertToFormat(QImage::Format_RGB32), point);
}

// What Run_to_end says of a program that cannot start, ends badly or runs too long: the
// failures it adds, as a test would see them.
TEST(RunToEnd, SaysWhyAProgramDidNotStartOrEnd) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString not_executable = folder.filePath(QStringLiteral("not-executable"));
  const QString script = folder.filePath(QStringLiteral("script"));
  const auto write = [](const QString& path, const QByteArray& text,
                        QFileDevice::Permissions mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(mode);
  };
  ASSERT_TRUE(write(not_executable, "#!/bin/sh\n", QFile::ReadOwner));
  ASSERT_TRUE(
      write(script, "#!/bin/sh\necho \"$@\"\nexit \"$1\"\n", QFile::ReadOwner | QFile::ExeOwner));
  struct TRun_case {
    const char* name;
    QString program;
    QStringList arguments;
    int bound_ms;
    int exit_code;
    QString failure;   // the start of the one failure it adds; none when empty
    qint64 within_ms;  // the longest it may take to say so
  };
  const TRun_case cases[] = {
      {"a program that is not there",
       folder.filePath(QStringLiteral("absent")),
       {},
       60'000,
       -1,
       QStringLiteral("%1 did not start: ").arg(folder.filePath(QStringLiteral("absent"))),
       5'000},
      {"a file that may not be run",
       not_executable,
       {},
       60'000,
       -1,
       not_executable + QStringLiteral(" did not start: "),
       5'000},
      {"a folder",
       folder.path(),
       {},
       60'000,
       -1,
       folder.path() + QStringLiteral(" did not start: "),
       5'000},
      {"a program that ends well", script, {QStringLiteral("0")}, 60'000, 0, {}, 5'000},
      {"a program that fails",
       script,
       {QStringLiteral("3")},
       60'000,
       3,
       script + QStringLiteral(" ended with exit code 3:\n3\n"),
       5'000},
      {"a program that crashes",
       QStringLiteral("sh"),
       {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")},
       60'000,
       -1,
       QStringLiteral("sh crashed: "),
       5'000},
      {"a program that runs too long",
       QStringLiteral("sleep"),
       {QStringLiteral("30")},
       300,
       -1,
       QStringLiteral("sleep did not end within 300 ms"),
       5'000},
  };
  for (const TRun_case& test : cases) {
    ::testing::TestPartResultArray failures;
    QElapsedTimer clock;
    clock.start();
    int exit_code = 0;
    {
      const ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      QProcess process;
      exit_code = Run_to_end(process, test.program, test.arguments, test.bound_ms);
    }
    EXPECT_LE(clock.elapsed(), test.within_ms) << test.name;
    EXPECT_EQ(exit_code, test.exit_code) << test.name;
    ASSERT_EQ(failures.size(), test.failure.isEmpty() ? 0 : 1) << test.name;
    if (test.failure.isEmpty()) continue;
    // ADD_FAILURE's own first line, then what Run_to_end says.
    const QString said =
        QString::fromUtf8(failures.GetTestPartResult(0).message()).section(QLatin1Char('\n'), 1);
    EXPECT_TRUE(said.startsWith(test.failure)) << test.name << ": " << said.toStdString();
    // The reason follows what the program did not do.
    if (test.failure.endsWith(QLatin1String(": "))) {
      EXPECT_GT(said.trimmed().size(), test.failure.size()) << test.name;
    }
  }
}

// The program takes no arguments: Qt's own options change neither its caption nor its layout,
// and the platform stays the one the environment names.
TEST_F(TInstalledProgram, QtOptionsOnTheCommandLineChangeNothing) {
  struct TCase {
    const char* name;
    QStringList arguments;
  };
  const TCase cases[] = {
      {"caption and mirrored layout", {"-qwindowtitle", "X", "-reverse"}},
      {"another platform", {"-platform", "minimal"}},
  };
  for (const TCase& test : cases) {
    QTemporaryDir output;
    Run_pressed(Installed("bin/velm-testbench"), test.arguments, output);
    EXPECT_EQ(File_bytes(output.filePath("window.txt")),
              QByteArray("TestForm\nleft to right\noffscreen"))
        << test.name;
    QStringList report = QString::fromUtf8(File_bytes(output.filePath("report.txt"))).split('\n');
    if (report.back().isEmpty()) report.removeLast();
    EXPECT_EQ(report, kHeader + kPoint_block) << test.name;
  }
}

}  // namespace
