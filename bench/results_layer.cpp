// Opens the large result through the data-access layer, in a process of its own so that its
// peak memory is the result's: prints the seconds the open took, the peak resident set (KiB) then,
// the rows, the seconds reading every value once took, and a sum of the values read.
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
  const long peak = Peak_rss_kib();
  // Then every value once, as a caller reading the whole result would.
  qlonglong sum = 0;
  const double reading = Seconds_of([&] {
    for (query.First(); !query.Eof(); query.Next()) {
      sum += query.Fields(0)->As_integer();
      sum += query.Fields(1)->As_string().size();
      sum += static_cast<qlonglong>(query.Fields(2)->Value().toDouble());
    }
  });
  std::printf("%.6f %ld %d %.6f %lld\n", seconds, peak, query.Record_count(), reading, sum);
  return 0;
}
