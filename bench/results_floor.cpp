// The floor of opening the large result: the same statement through bare Connector/C, stored
// whole with mysql_store_result, in a process that links the client library alone. Prints what
// results_layer prints: the open's seconds, the peak (KiB), the rows, the seconds reading every
// value once took (numbers converted, the text's length taken) and a sum of the values.

#include <mysql.h>

#include <cstdio>
#include <cstdlib>

#include "bench_clock.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  MYSQL* handle = mysql_init(nullptr);
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(handle, "127.0.0.1", "root", argv[2], "velm",
                         static_cast<unsigned>(std::atoi(argv[1])), nullptr, 0) == nullptr) {
    std::fprintf(stderr, "%s\n", mysql_error(handle));
    return 1;
  }
  MYSQL_RES* result = nullptr;
  const double seconds = Seconds_of([&] {
    if (mysql_query(handle, argv[3]) == 0) result = mysql_store_result(handle);
  });
  if (result == nullptr) {
    std::fprintf(stderr, "%s\n", mysql_error(handle));
    return 1;
  }
  const long peak = Peak_rss_kib();
  // Every value once: the numbers converted, the text's length taken (its bytes are there).
  long long sum = 0;
  const double reading = Seconds_of([&] {
    mysql_data_seek(result, 0);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
      const unsigned long* lengths = mysql_fetch_lengths(result);
      sum += std::strtoll(row[0], nullptr, 10);
      sum += static_cast<long long>(lengths[1]);
      sum += static_cast<long long>(std::strtod(row[2], nullptr));
    }
  });
  std::printf("%.6f %ld %llu %.6f %lld\n", seconds, peak,
              static_cast<unsigned long long>(mysql_num_rows(result)), reading, sum);
  mysql_free_result(result);
  mysql_close(handle);
  return 0;
}
