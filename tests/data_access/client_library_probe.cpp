// Run by client_library_test, one process per case, because a process loads the client library
// once: builds the program's form and data module, connects to the fixture's server with the
// client library file named on the command line ("-": the default one), then once more with the
// default one, printing after each step what was loaded and what the connection said.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include <QFileInfo>
#include "DataUnit.h"
#include "TestUnit.h"
#include "mariadb_client_library.h"
#include "mariadb_server.h"

#include "uni_connection.h"

namespace {

// The libraries this process has mapped, by the names the loader gave them.
QString Mapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
  const QByteArray text = maps.readAll();
  QStringList names;
  for (const char* name : {"libmariadb", "libssl", "libcrypto"})
    if (text.contains(name)) names.append(QLatin1String(name));
  return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

// Whether a file of this name (the last part of its path) is mapped, whatever the loader calls
// the library it holds.
QString File_mapped(const QString& file) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
  const QByteArray name = QFile::encodeName(QFileInfo(file).fileName());
  for (const QByteArray& line : maps.readAll().split('\n')) {
    if (line.endsWith('/' + name)) return QStringLiteral("yes");
  }
  return QStringLiteral("no");
}

void Print(const char* step, const QString& text) {
  std::printf("%s: %s\n", step, text.toUtf8().constData());
  std::fflush(stdout);
}

QString Connect(TUniConnection& connection) {
  int handled = 0;
  connection.On_error = [&handled](QObject*, const EUniError&, bool&) { ++handled; };
  try {
    connection.Connect();
    connection.Disconnect();
    return QStringLiteral("connected");
  } catch (const EUniError& error) {
    return QStringLiteral("error (handler %1, connected %2): %3")
        .arg(handled)
        .arg(connection.Connected() ? 1 : 0)
        .arg(error.Message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const std::optional<TMariadb_server_info> server = Fixture_server();
  if (argc != 2 || !server) {
    std::fprintf(stderr, "usage: %s LIBRARY|-  (with the test server running)\n", argv[0]);
    return 2;
  }
  const auto form = std::make_unique<TTestForm>();
  const auto data_module = std::make_unique<TSQL_DM>();
  Point_at(*data_module->mysql_con, *server);
  Print("start", Mapped());

  const QString default_name = TMariadb_client_library::File_name();
  if (std::string_view(argv[1]) != "-")
    TMariadb_client_library::Set_file_name(QString::fromLocal8Bit(argv[1]));
  Print("first", Connect(*data_module->mysql_con));
  Print("first loaded", Mapped());
  Print("first file mapped",
        File_mapped(std::string_view(argv[1]) == "-" ? default_name
                                                     : QString::fromLocal8Bit(argv[1])));

  if (!TMariadb_client_library::Loaded()) TMariadb_client_library::Set_file_name(default_name);
  Print("again", Connect(*data_module->mysql_con));
  Print("again loaded", Mapped());
  return 0;
}
