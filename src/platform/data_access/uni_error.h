#pragma once
// A database error as the data-access layer reports it: the message text with the client's
// or server's error number and SQL state (0 and empty for errors found before sending).

#include <QString>

#include "velm_errors.h"

class EUniError : public EDatabaseError {
 public:
  EUniError(QString message, unsigned error_code = 0, QString sql_state = {},
            bool transaction_rolled_back = false)
      : EDatabaseError(std::move(message)),
        error_code_(error_code),
        sql_state_(std::move(sql_state)),
        transaction_rolled_back_(transaction_rolled_back) {}

  unsigned Error_code() const noexcept { return error_code_; }
  const QString& Sql_state() const noexcept { return sql_state_; }
  // The client lost the server: refused, gone away, or no answer in time.
  bool Is_connection_lost() const noexcept;
  // The server rolled back the caller's open transaction with this error (a deadlock, a lock
  // wait it ended so): nothing of that transaction is kept.
  bool Transaction_rolled_back() const noexcept { return transaction_rolled_back_; }

 private:
  unsigned error_code_;
  QString sql_state_;
  bool transaction_rolled_back_;
};
