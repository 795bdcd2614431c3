// Opens the large result through the data-access layer, in a process of its own so that its
// peak memory is the result's: prints the seconds the open took and the peak resident set (KiB).
// Arguments: the server's port and root password.

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "bench_clock.h"
#include "uni_query.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QCoreApplication application(argc, argv);
  TUniConnection connection;
  connection.Provider_name = QStringLiteral("MySQL");
  connection.Server = QStringLiteral("127.0.0.1");
  connection.Port = std::atoi(argv[1]);
  connection.Username = QStringLiteral("root");
  connection.Password = QString::fromLatin1(argv[2]);
  connection.Database = QStringLiteral("velm");
  connection.Login_prompt = false;
  connection.Connect();
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QString::fromLatin1(argv[3]));
  const double seconds = Seconds_of([&] { query.Open(); });
  std::printf("%.6f %ld %d\n", seconds, Peak_rss_kib(), query.Record_count());
  return 0;
}
