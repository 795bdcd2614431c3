// The floor of opening the large result: the same statement through bare Connector/C, stored
// whole with mysql_store_result, in a process that links the client library alone. Prints the
// seconds and the peak resident set (KiB), as results_layer does.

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
  std::printf("%.6f %ld %llu\n", seconds, Peak_rss_kib(),
              static_cast<unsigned long long>(mysql_num_rows(result)));
  mysql_free_result(result);
  mysql_close(handle);
  return 0;
}
