// A large result, 10^6 rows of (INT, VARCHAR(20), DOUBLE), opened through the data-access layer
// against the bare client library storing the same result: time and peak memory. Each side runs
// as a fresh process (results_layer, results_floor) on one private server, the two interleaved,
// so that each peak is that process's own.

#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "mariadb_server.h"
#include "uni_query.h"

namespace {

constexpr int kRows = 1000000;
const char* const kStatement = "SELECT id, name, value FROM velm.bench_rows";

struct TSample {
  double Seconds = 0;
  double Peak_kib = 0;
  double Reading_seconds = 0;
  bool Ok = false;
};

// Runs one side; its line is "seconds peak_kib rows reading_seconds sum".
TSample Run_side(const std::string& program, const TMariadb_server_info& server) {
  const std::string command = "'" + program + "' " + std::to_string(server.Port) + " '" +
                              server.Password.toStdString() + "' '" + kStatement + "'";
  TSample sample;
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return sample;
  long peak = 0, rows = 0;
  long long sum = 0;
  sample.Ok = std::fscanf(child, "%lf %ld %ld %lf %lld", &sample.Seconds, &peak, &rows,
                          &sample.Reading_seconds, &sum) == 5 &&
              rows == kRows;
  sample.Peak_kib = static_cast<double>(peak);
  if (pclose(child) != 0) sample.Ok = false;
  return sample;
}

}  // namespace

void Bench_results(const char* self) {
  constexpr int kSamples = 7;
  const std::string folder_of_self = [&] {
    const std::string path = self;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  }();
  QTemporaryDir folder;
  std::optional<TMariadb_server> server;
  try {
    server.emplace(TMariadb_server::Start(folder.filePath(QStringLiteral("server")), QString()));
    TUniConnection connection;
    connection.Provider_name = QStringLiteral("MySQL");
    Point_at(connection, server->Info());
    connection.Database = QStringLiteral("mysql");
    TUniQuery fill;
    fill.Set_connection(&connection);
    // A MEMORY table, so that neither side waits on the server's disk.
    fill.Set_SQL(
        QStringLiteral(
            "CREATE DATABASE IF NOT EXISTS velm; SET max_heap_table_size = 1073741824; "
            "CREATE TABLE velm.bench_rows (id INT PRIMARY KEY, name VARCHAR(20), value "
            "DOUBLE) ENGINE=MEMORY CHARACTER SET utf8mb4; INSERT INTO velm.bench_rows SELECT seq, "
            "CONCAT('Пациент ', seq), seq / 7 FROM seq_1_to_%1")
            .arg(kRows));
    fill.Execute();
  } catch (const std::exception& error) {
    std::printf("| large result (no server: %s) | | | | |\n", error.what());
    return;
  }

  std::vector<double> ours_time, floor_time, ours_peak, floor_peak, ours_reading, floor_reading;
  for (int i = 0; i < kSamples; ++i) {
    // Each goes first in every other pair.
    for (int side = 0; side < 2; ++side) {
      const bool layer = (side == 0) == (i % 2 == 0);
      const TSample sample = Run_side(
          folder_of_self + (layer ? "/velm_bench_results_layer" : "/velm_bench_results_floor"),
          server->Info());
      if (!sample.Ok) {
        std::printf("| large result: the %s side failed | | | | |\n", layer ? "layer" : "floor");
        return;
      }
      (layer ? ours_time : floor_time).push_back(sample.Seconds);
      (layer ? ours_peak : floor_peak).push_back(sample.Peak_kib);
      (layer ? ours_reading : floor_reading).push_back(sample.Reading_seconds);
    }
  }
  const std::string what =
      "large result, 10^6 rows of (INT, VARCHAR(20), DOUBLE), opened: layer "
      "against bare mysql_store_result (median of " +
      std::to_string(kSamples) + ")";
  Print_row(what + ", time", Median(ours_time) * 1e3, Median(floor_time) * 1e3, "ms", 1.2);
  Print_row(what + ", peak memory of the process", Median(ours_peak) / 1024,
            Median(floor_peak) / 1024, "MiB", 1.5);
  // Values are made when read, so a caller reading them all pays here what an eager copy paid in
  // the open.
  Print_row(
      "large result, then every value read once (layer: As_integer, As_string, Value; "
      "floor: fetch_row, strtoll, strtod)",
      Median(ours_reading) * 1e3, Median(floor_reading) * 1e3, "ms", 0);
}
