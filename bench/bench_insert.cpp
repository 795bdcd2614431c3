// The data module's insert call against the same CALL text sent through bare Connector/C, on
// one private server: what the data-access layer adds to a call (preparing the parameters,
// reading both results, filling the outputs, tracing). Samples alternate between the two, so
// that the server's own drift (its log flushes, the machine's other load) falls on both alike.

#include <mysql.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataUnit.h"
#include "bench_clock.h"
#include "mariadb_server.h"

namespace {

void Set_patient(TUniQuery& query) {
  const QString info = QStringLiteral("Наблюдается с 2020 г.");
  const std::pair<const char*, QVariant> values[] = {
      {"in_Sirname", QStringLiteral("Замеров")},
      {"in_Name", QStringLiteral("Пётр")},
      {"in_MiddleName", QStringLiteral("Ильич")},
      {"in_BirthDay", true},
      {"in_BirthMonth", false},
      {"in_BirthYear", true},
      {"in_PatientInfo", info},
  };
  for (const auto& [name, value] : values)
    query.Param_by_name(QLatin1String(name))->Set_value(value);
}

// The floor: the same bytes over a session of the C API's own, both results read as any client
// must read them.
class TBare_session {
 public:
  explicit TBare_session(const TMariadb_server_info& server) : handle_(mysql_init(nullptr)) {
    const QByteArray password = server.Password.toUtf8();
    mysql_optionsv(handle_, MYSQL_SET_CHARSET_NAME, "cp1251");
    if (mysql_real_connect(handle_, "127.0.0.1", "root", password.constData(), "velm",
                           static_cast<unsigned>(server.Port), nullptr,
                           CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS) ==
        nullptr) {
      throw std::runtime_error(mysql_error(handle_));
    }
  }
  ~TBare_session() { mysql_close(handle_); }

  // The first value of the last row read: the success output.
  long Call(const QByteArray& sql) {
    long success = -1;
    if (mysql_real_query(handle_, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
      throw std::runtime_error(mysql_error(handle_));
    do {
      if (MYSQL_RES* result = mysql_store_result(handle_)) {
        while (MYSQL_ROW row = mysql_fetch_row(result)) success = row[0] ? std::atol(row[0]) : -1;
        mysql_free_result(result);
      }
    } while (mysql_next_result(handle_) == 0);
    return success;
  }

 private:
  MYSQL* handle_;
};

}  // namespace

void Bench_insert() {
  constexpr int kWarm_up = 50;
  constexpr int kSamples = 400;
  QTemporaryDir folder;
  std::optional<TMariadb_server> server;
  try {
    server.emplace(TMariadb_server::Start(folder.filePath(QStringLiteral("server")),
                                          QStringLiteral(VELM_SCHEMA_FILE)));
  } catch (const std::exception& error) {
    std::printf("| insert call (no server: %s) | | | | |\n", error.what());
    return;
  }

  TSQL_DM module;
  Point_at(*module.mysql_con, server->Info());
  TUniQuery& query = *module.mysql_query1;
  Set_patient(query);
  const QByteArray sql =
      TPrepared_statement::Prepare(query.SQL(), query.Params(), module.mysql_con->Text_encoding(),
                                   module.mysql_con->Session_state().Quoting)
          .Bytes();
  TBare_session bare(server->Info());

  long stored = 0;
  std::vector<double> ours, floor;
  for (int i = 0; i < kWarm_up + kSamples; ++i) {
    const double module_call = Seconds_of([&] { query.Execute(); });
    stored += query.Param_by_name(QStringLiteral("out_Success"))->As_integer();
    const double bare_call = Seconds_of([&] { stored += bare.Call(sql); });
    if (i < kWarm_up) continue;
    ours.push_back(module_call);
    floor.push_back(bare_call);
  }
  if (stored != 2L * (kWarm_up + kSamples))
    std::printf("| insert call: some calls failed | | | | |\n");
  Print_row("insert call, module against bare Connector/C with the same CALL text (median of " +
                std::to_string(kSamples) + ")",
            Median(ours) * 1e3, Median(floor) * 1e3, "ms", 1.2);
}
