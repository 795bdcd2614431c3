#pragma once
// What the session layer knows of the open session, as the server last reported it, handed up as
// a plain value (TSession_state): statements are built and quoted by it, posts decide their
// transaction by it. The connection's tracker fills it from every reply; nothing above the
// session changes it.

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <optional>

#include "uni_text_encoding.h"

// How the server reads quotes in this session, from its sql_mode as the server reports it (the
// reports, and a read-back after statements that could hide a change). Not from the replies'
// status flag: that stays set after a procedure that set NO_BACKSLASH_ESCAPES for its own run.
struct TQuoting_modes {
  bool No_backslash_escapes = false;  // sql_mode NO_BACKSLASH_ESCAPES: a backslash is plain
  bool Ansi_quotes = false;           // sql_mode ANSI_QUOTES: "..." names an identifier
};

struct TSession_state {
  TText_encoding Client_encoding;   // statements are built in it
  TText_encoding Results_encoding;  // results, and the names in their field definitions, come in it
  TQuoting_modes Quoting;
  bool In_transaction = false;    // the last reply's status: a transaction is open
  bool Autocommit = true;         // the last reply's status: autocommit is on
  bool Transaction_lost = false;  // until the caller's COMMIT or ROLLBACK
};

// What a connection follows of its open session from the server's replies and reports: the sets
// statements are built and results read in, the quoting modes, the transaction flags, and a
// transaction lost (with its session, or rolled back by the server) until the caller ends it.
// Plain C++ over the values the connection reads; it sends nothing.
class TSession_tracker {
 public:
  // A session opened in these sets, with this sql_mode and status.
  void Open(const TText_encoding& client, const TText_encoding& results, const QByteArray& sql_mode,
            unsigned server_status);
  // The session is closed; a transaction lost with it stays lost (Lose_with_session first).
  void Close();

  // The status flags of a reply.
  void Take_status(unsigned server_status);
  // One variable the server reported changed. `unsupported` names, once, the first set the layer
  // cannot build statements in or read.
  void Take_report(const QByteArray& name, const QString& value, QString& unsupported);
  // The read-back of the session's sets, its reports' list and its sql_mode (null: NULL).
  void Take_read_back(const char* client, const char* results, const char* tracked,
                      const char* sql_mode, QLatin1String expected_tracked, QString& unsupported);

  const std::optional<TText_encoding>& Client_encoding() const { return client_encoding_; }
  const std::optional<TText_encoding>& Results_encoding() const { return results_encoding_; }
  bool In_transaction() const { return in_transaction_; }

  // The session went with a transaction open: it is lost.
  void Lose_with_session();
  // The server rolled back the open transaction itself; lost unless the caller's own end met it.
  void Rolled_back_by_server(bool caller_ended_it);
  // The caller's COMMIT or ROLLBACK ended the lost transaction.
  void End_lost_transaction() { transaction_lost_ = false; }
  bool Transaction_lost() const { return transaction_lost_; }
  bool Lost_by_server() const { return lost_by_server_; }

  // The state as a value; `configured` is the set while no session is open.
  TSession_state State(const TText_encoding& configured) const;

 private:
  std::optional<TText_encoding> client_encoding_;
  std::optional<TText_encoding> results_encoding_;
  TQuoting_modes quoting_;
  bool in_transaction_ = false;
  bool autocommit_ = true;
  bool transaction_lost_ = false;
  bool lost_by_server_ = false;  // of the lost transaction: the server ended it, not the link
};
