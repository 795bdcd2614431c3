#pragma once
// A second session of the test's own against a server, beside the one under test: it changes
// rows, takes locks (an open transaction's SELECT ... FOR UPDATE, LOCK TABLES ... WRITE) and holds
// them until it is destroyed, or ends the other session.

#include <QString>
#include <QVariant>
#include <memory>

#include "mariadb_server.h"

class TUniConnection;

class TSecond_session {
 public:
  explicit TSecond_session(const TMariadb_server_info& server);
  ~TSecond_session();
  TSecond_session(const TSecond_session&) = delete;
  TSecond_session& operator=(const TSecond_session&) = delete;

  // Runs the statements; the first column of the first row, when they return one.
  QVariant Run(const QString& sql);

 private:
  std::unique_ptr<TUniConnection> connection_;
};
