// The CTest fixture of the database suites: "start" brings up the shared test server and saves
// its connection values; "stop" stops it by its process id. "orphan FOLDER", for the helper's
// own tests, starts a server of its own and ends as a crashed test would, without stopping it.

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "mariadb_server.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const QString command = arguments.value(1);
  const QString info_file = Fixture_info_file();
  try {
    if (command == QLatin1String("orphan") && arguments.size() == 3) {
      const TMariadb_server_info info =
          TMariadb_server::Start(arguments.at(2), QString()).Release();
      std::printf("%lld\n", static_cast<long long>(info.Pid));
      std::fflush(stdout);
      std::_Exit(3);
    }
    // A server left behind by an interrupted run goes first.
    if (const auto previous = TMariadb_server_info::Load(info_file))
      TMariadb_server::Stop(*previous);
    QFile::remove(info_file);
    if (command == QLatin1String("stop")) return 0;
    if (command != QLatin1String("start") || arguments.size() != 3) {
      std::fprintf(stderr, "usage: %s start SCHEMA.sql | stop\n", argv[0]);
      return 2;
    }
    const QString folder = QFileInfo(info_file).absolutePath() + QStringLiteral("/server");
    TMariadb_server server = TMariadb_server::Start(folder, arguments.at(2),
                                                    TMariadb_server::TLifetime::Outlives_starter);
    server.Info().Save(info_file);
    const TMariadb_server_info info = server.Release();
    std::printf("test server: pid %lld, 127.0.0.1:%d\n", static_cast<long long>(info.Pid),
                info.Port);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
