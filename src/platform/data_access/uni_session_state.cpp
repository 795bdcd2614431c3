#include "uni_session_state.h"

#include <mysql.h>

#include <QList>

namespace {

// The quoting modes of a sql_mode value as the server reports it (a combined mode such as ANSI
// with the modes it stands for spelled out). Taken from sql_mode and not from the replies' status
// flag, which stays set after a procedure that switched NO_BACKSLASH_ESCAPES on for its own run
// (MariaDB 10.11), while the server reads backslashes as escapes again.
TQuoting_modes Quoting_of(const QByteArray& sql_mode) {
  TQuoting_modes quoting;
  for (const QByteArray& mode : sql_mode.split(',')) {
    if (mode.trimmed().compare("ANSI_QUOTES", Qt::CaseInsensitive) == 0) quoting.Ansi_quotes = true;
    if (mode.trimmed().compare("NO_BACKSLASH_ESCAPES", Qt::CaseInsensitive) == 0)
      quoting.No_backslash_escapes = true;
  }
  return quoting;
}

// A set the session took: kept when the layer speaks it, else named once in `unsupported`.
void Take_set(const char* variable, const QString& value, std::optional<TText_encoding>& set,
              QString& unsupported) {
  if (std::optional<TText_encoding> encoding = TText_encoding::For_charset(value))
    set = encoding;
  else if (unsupported.isEmpty())
    unsupported = QStringLiteral("%1 = %2").arg(QLatin1String(variable),
                                                value.isEmpty() ? QStringLiteral("NULL") : value);
}

}  // namespace

void TSession_tracker::Open(const TText_encoding& client, const TText_encoding& results,
                            const QByteArray& sql_mode, unsigned server_status) {
  client_encoding_ = client;
  results_encoding_ = results;
  quoting_ = Quoting_of(sql_mode);
  Take_status(server_status);
}

void TSession_tracker::Close() {
  client_encoding_.reset();
  results_encoding_.reset();
  quoting_ = {};
  in_transaction_ = false;
  autocommit_ = true;
}

void TSession_tracker::Take_status(unsigned server_status) {
  in_transaction_ = (server_status & SERVER_STATUS_IN_TRANS) != 0;
  autocommit_ = (server_status & SERVER_STATUS_AUTOCOMMIT) != 0;
}

void TSession_tracker::Take_report(const QByteArray& name, const QString& value,
                                   QString& unsupported) {
  if (name == "sql_mode")
    quoting_ = Quoting_of(value.toLatin1());
  else if (name == "character_set_client")
    Take_set("character_set_client", value, client_encoding_, unsupported);
  else if (name == "character_set_results")
    Take_set("character_set_results", value, results_encoding_, unsupported);
}

void TSession_tracker::Take_read_back(const char* client, const char* results, const char* tracked,
                                      const char* sql_mode, QLatin1String expected_tracked,
                                      QString& unsupported) {
  quoting_ = Quoting_of(sql_mode == nullptr ? "" : sql_mode);
  // A set the reports named already ends the session; that is the one to name.
  if (unsupported.isEmpty() && (tracked == nullptr || QLatin1String(tracked) != expected_tracked))
    unsupported = QStringLiteral("session_track_system_variables = '%1'")
                      .arg(QLatin1String(tracked == nullptr ? "" : tracked));
  Take_set("character_set_client", client == nullptr ? QString() : QString::fromLatin1(client),
           client_encoding_, unsupported);
  Take_set("character_set_results", results == nullptr ? QString() : QString::fromLatin1(results),
           results_encoding_, unsupported);
}

void TSession_tracker::Lose_with_session() {
  if (!in_transaction_) return;
  transaction_lost_ = true;
  lost_by_server_ = false;
}

void TSession_tracker::Rolled_back_by_server(bool caller_ended_it) {
  transaction_lost_ = !caller_ended_it;
  lost_by_server_ = true;
}

TSession_state TSession_tracker::State(const TText_encoding& configured) const {
  TSession_state state;
  state.Client_encoding = client_encoding_ ? *client_encoding_ : configured;
  state.Results_encoding = results_encoding_ ? *results_encoding_ : configured;
  state.Quoting = quoting_;
  state.In_transaction = in_transaction_;
  state.Autocommit = autocommit_;
  state.Transaction_lost = transaction_lost_;
  return state;
}
