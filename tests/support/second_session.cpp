/*
 * Opens a connection of its own and runs SQL on it, a new query for each call, while session state
 * lasts from one call to the next.
 */
#include "second_session.h"

#include "uni_connection.h"
#include "uni_query.h"

TSecond_session::TSecond_session(const TMariadb_server_info& server)
    : connection_(std::make_unique<TUniConnection>()) {
  connection_->Provider_name = QStringLiteral("MySQL");
  Point_at(*connection_, server);
  connection_->Database = QStringLiteral("velm");
  connection_->Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
  connection_->Connect();
}

// Closing the session releases its locks and rolls back its open transaction.
TSecond_session::~TSecond_session() = default;

QVariant TSecond_session::Run(const QString& sql) {
  TUniQuery query;
  query.Set_connection(connection_.get());
  query.Set_SQL(sql);
  query.Execute();
  // No result set or an empty one gives an invalid QVariant; later rows are ignored.
  return query.Active() && !query.Eof() ? query.Fields(0)->Value() : QVariant();
}
