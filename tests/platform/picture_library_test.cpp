// The picture library's log line: a library that is missing or is not one leaves a warning in
// the category velm.pictures that names the folders searched and what was wrong; a library
// that opens leaves none, and nothing is shown either way.

#include "picture_library.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QStringList& Captured() {
  static QStringList lines;
  return lines;
}

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("velm.pictures")) {
    Captured() << text;
  }
}

struct TWarning_case {
  const char* name;
  QByteArray file;           // placed in the current folder; empty: no file
  const char* contained[2];  // what the warning must say besides the folders; none: no warning
  qint64 grown_to = 0;       // when set, the file is grown to that size, sparsely
};

TEST(TPicture_library, MissingOrBrokenLibraryLeavesAWarningNamingTheFolders) {
  QFile library(QStringLiteral(VELM_TEST_LIBRARY_64));
  ASSERT_TRUE(library.open(QIODevice::ReadOnly));
  const TWarning_case cases[] = {
      {"Missing", {}, {"not found; searched: ", nullptr}},
      {"NotALibrary",
       "This is a text file, not a library.\n",
       {"is not a PE library", "; searched: "}},
      {"Empty", QByteArray(0, '\0'), {"is not a PE library", nullptr}},
      {"Present", library.readAll(), {nullptr, nullptr}},
      // A real library followed by a hole: only the size is wrong.
      {"LargerThanAnyLibrary",
       library.seek(0) ? library.readAll() : QByteArray(),
       {"is larger than any picture library (256 MiB)", "; searched: "},
       qint64{256} * 1024 * 1024 + 1},
  };
  const QString executable_folder = QCoreApplication::applicationDirPath();
  const QString previous = QDir::currentPath();
  for (const TWarning_case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString name = QStringLiteral("velm_pictures_%1.dll").arg(QLatin1String(c.name));
    const QString path = QDir(folder.path()).filePath(name);
    if (c.name != std::string("Missing")) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.file);
      if (c.grown_to > 0) {
        ASSERT_TRUE(file.resize(c.grown_to));
      }
    }
    Captured().clear();
    const QtMessageHandler before = qInstallMessageHandler(Capture);
    const TModule_handle handle = Open_picture_library(name.toStdU16String());
    qInstallMessageHandler(before);
    QDir::setCurrent(previous);

    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (c.contained[0] == nullptr) {
      EXPECT_NE(handle, nullptr);
      EXPECT_TRUE(Captured().isEmpty()) << Captured().join('\n').toStdString();
      continue;
    }
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(Captured().size(), 1);
    const QString& line = Captured().front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Picture library \"%1\"").arg(name)))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(executable_folder + QStringLiteral(", ") +
                              QDir(folder.path()).canonicalPath()) ||
                line.endsWith(executable_folder + QStringLiteral(", ") + folder.path()))
        << line.toStdString();
    for (const char* text : c.contained) {
      if (text == nullptr) continue;
      EXPECT_TRUE(line.contains(QLatin1String(text))) << line.toStdString();
    }
    if (c.name != std::string("Missing")) {
      EXPECT_TRUE(line.contains(QFileInfo(path).canonicalFilePath())) << line.toStdString();
    }
  }
}

}  // namespace
