// The client library loads with the first connection, not at start, and a missing or unfit one
// is a clear connect error. Each case runs client_library_probe in a process of its own, since a
// process loads the library once.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "child_process.h"
#include "qt_printers.h"

namespace {

struct TProbe_result {
  QMap<QString, QString> steps;  // "start", "first", "first loaded", "again", "again loaded"
  TChild_result run;
};

TProbe_result Run_probe(const QString& library) {
  TProbe_result result;
  // A probe connects twice to a local server; a minute is far beyond that.
  result.run = Run_child(QStringLiteral(VELM_CLIENT_LIBRARY_PROBE), {library}, 60'000);
  for (const QString& line : result.run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    if (colon > 0) result.steps.insert(line.left(colon), line.mid(colon + 2));
  }
  return result;
}

}  // namespace

TEST(ClientLibrary, LoadsOnFirstConnectAndAMissingOrUnfitOneIsAClearConnectError) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString not_a_library = folder.filePath(QStringLiteral("libmariadb.so.3"));
  {
    QFile file(not_a_library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[client]\nthis is text, not a shared library\n");
  }
  const QString without_entry_points = QStringLiteral(VELM_LIBRARY_WITHOUT_ENTRY_POINTS);
  const QString cannot_load = QStringLiteral("Не удалось загрузить клиентскую библиотеку MariaDB");
  // The whole line is the program's own, in Russian, and names the package to install.
  const QString remedy = QStringLiteral(
      "библиотека не найдена или не загружается; её устанавливает пакет libmariadb3 (apt install "
      "libmariadb3)");

  struct TCase {
    const char* name;
    QString library;   // "-": the default one
    QString first;     // what the first connect says, from its start
    bool first_loads;  // whether the client library is mapped after it
  };
  const TCase cases[] = {
      {"the default library", QStringLiteral("-"), QStringLiteral("connected"), true},
      {"a missing library", QStringLiteral("libvelm-missing-client.so.3"),
       QStringLiteral("error (handler 1, connected 0): %1 «libvelm-missing-client.so.3»: %2")
           .arg(cannot_load, remedy),
       false},
      {"a file that is not a library", not_a_library,
       QStringLiteral("error (handler 1, connected 0): %1 «%2»: %3")
           .arg(cannot_load, not_a_library, remedy),
       false},
      {"a library without the entry points", without_entry_points,
       QStringLiteral("error (handler 1, connected 0): В клиентской библиотеке MariaDB «%1» нет "
                      "функции mysql_init")
           .arg(without_entry_points),
       false},
  };
  for (const TCase& test : cases) {
    const TProbe_result result = Run_probe(test.library);
    ASSERT_EQ(result.run.exit_code, 0) << test.name << ":\n"
                                       << (result.run.out + result.run.err).toStdString();
    EXPECT_EQ(result.steps.value(QStringLiteral("start")), QStringLiteral("none"))
        << test.name << ": the form and the data module load no client or TLS library";
    EXPECT_TRUE(result.steps.value(QStringLiteral("first")).startsWith(test.first))
        << test.name << ": " << result.steps.value(QStringLiteral("first")).toStdString();
    EXPECT_EQ(
        result.steps.value(QStringLiteral("first loaded")).contains(QLatin1String("libmariadb")),
        test.first_loads)
        << test.name << ": " << result.steps.value(QStringLiteral("first loaded")).toStdString();
    // A library refused for a missing entry point is unloaded again: its own file is not mapped.
    EXPECT_EQ(result.steps.value(QStringLiteral("first file mapped")),
              test.first_loads ? QStringLiteral("yes") : QStringLiteral("no"))
        << test.name;
    // After a failed load, the next connect tries again, with the default library.
    EXPECT_EQ(result.steps.value(QStringLiteral("again")), QStringLiteral("connected"))
        << test.name << ": " << result.steps.value(QStringLiteral("again")).toStdString();
    EXPECT_TRUE(
        result.steps.value(QStringLiteral("again loaded")).contains(QLatin1String("libmariadb")))
        << test.name;
  }
}
