#pragma once
// The connection to a MySQL or MariaDB server, over MariaDB Connector/C. Values left empty on
// the component (server, user, password, database, port 0) come from the client library's
// option files, group [client]; values set on the component win, and every session gets the
// layer's own settings (autocommit on, the library's reconnect off, the lock waits) after the
// files have been read. The password is held only in memory and is never traced. Queries
// attached to the connection are plain references: the connection closes and detaches them
// when it goes.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>
#include <vector>

#include "uni_error.h"
#include "uni_result.h"
#include "uni_session_state.h"
#include "uni_text_encoding.h"

struct st_mysql;
class TUniConnectDialog;
// What the connection asks of a data set attached to it; it knows no more of data sets.
class TAttached_data_set {
 public:
  virtual void Close() = 0;                 // the session closes: the rows go with it
  virtual void Connection_destroyed() = 0;  // the connection goes: let go of it
 protected:
  ~TAttached_data_set() = default;
};

struct TPooling_options {
  bool Validate = false;  // check a pooled connection before handing it out
};

class TUniConnection : public QObject {
  Q_OBJECT
 public:
  TUniConnection();
  ~TUniConnection() override;

  static constexpr int Default_port = 3306;

  QString Provider_name;
  QString Server;
  int Port = 0;  // 0: not set, the option files' port or Default_port
  QString Database;
  QString Username;
  QString Password;
  // "MySQL.Charset" sets the client character set: cp1251 or utf8mb4 (utf8mb4 if unset).
  QMap<QString, QString> Specific_options;
  bool Login_prompt = true;
  TUniConnectDialog* Connect_dialog = nullptr;  // the default dialog when none is attached
  bool Pooling = false;  // kept as a setting; every connect opens its own session
  TPooling_options Pooling_options;
  // Bounds, in seconds, on waiting for the server; 0 leaves a time-out unset. Connecting: every
  // wait for the server's answer while the session is opened. Read and write: how long the
  // server may stay silent, or leave a statement unread, before the session counts as lost;
  // each wait starts anew when bytes arrive, so a silent link or a frozen server ends a call
  // after one Read_timeout. 30 s: far above what any statement of ours takes (milliseconds; a
  // 16 MB text well under a second on a local link), and above the lock wait below, so that a
  // lock wait ends with the server's own error and the session is kept. Lock waits
  // (lock_wait_timeout and innodb_lock_wait_timeout of the session, 0: fail at once): the server
  // default is a day for table locks, which would keep the window waiting on another session.
  int Connection_timeout = 15;
  int Read_timeout = 30;
  int Write_timeout = 30;
  int Lock_wait_timeout = 10;
  // The bound on one whole call, in seconds, however the bytes come: opening the session, or a
  // statement with all its results; 0 leaves it unset. Past it the session is lost. The waits
  // above start anew with every byte, so a peer that trickles its answer would hold a call
  // without end. 60 s: twice Read_timeout, so that a silent server still ends a call with the
  // read time-out's own error, and far above a legitimate call (two lock waits, 20 s, and
  // milliseconds of work). A hostile network can hold the window for a minute at most.
  int Call_timeout = 60;

  std::function<void(QObject* Sender)> Before_connect;
  // Fail comes in true; a handler that sets it false makes the failed operation end quietly.
  std::function<void(QObject* Sender, const EUniError& E, bool& Fail)> On_error;

  bool Connected() const { return handle_ != nullptr; }
  // Returns without connecting when the login dialog is cancelled or On_error cleared Fail.
  // "localhost" means the local server: its Unix socket, then TCP 127.0.0.1 when no socket
  // answers.
  void Connect();
  void Disconnect();

  // ---- for the queries of this connection
  // The character set statements are built in: the open session's character_set_client as the
  // server reports it, else the configured one ("MySQL.Charset", utf8mb4 when unset).
  TText_encoding Text_encoding() const;
  // The open session as the server last reported it (the configured set while none is open).
  TSession_state Session_state() const;
  // The configured client character set.
  QString Charset_name() const;
  // Connects when the session is closed. Refuses (through Raise) while a lost transaction (with
  // its session, or rolled back by the server) waits for the caller's COMMIT or ROLLBACK.
  // Whether statements can be sent.
  bool Ensure_connected();
  // Runs every statement of sql and reads every result, keeping the first one with columns,
  // connecting first when the session is closed. Refuses, sending nothing, a statement longer
  // than the session's max_allowed_packet allows. A lost session is closed and the next
  // statement connects anew, except when a transaction was open on it: then every statement
  // fails, sending nothing, until the caller ends that transaction; its COMMIT fails and its
  // ROLLBACK succeeds, neither sent, and the statement after that connects anew. A deadlock, or
  // a lock wait time-out after which no transaction is open, inside an open transaction is an
  // error with Transaction_rolled_back(), and the same rules hold until the caller's COMMIT or
  // ROLLBACK, over the session kept open. A session whose character set changes to one the layer
  // cannot quote in is closed after the statement. Nothing when an error was raised and On_error
  // cleared Fail.
  struct TRun_result {
    std::optional<TResult_set> Rows;
    quint64 Affected_rows = 0;  // of the first statement; rows changed, not only matched
    // The server's warnings of all the statements, counted as each ends: a read-back of the
    // session's sets afterwards would leave the library's own count at 0.
    unsigned Warnings = 0;
    // The server's info line of the first statement ("Rows matched: 1  Changed: 0  Warnings:
    // 0" after an UPDATE); empty when it sent none.
    QByteArray Info;
  };
  std::optional<TRun_result> Run(QObject* sender, const QString& traced_text,
                                 const QByteArray& sql);
  // Reports an error through On_error; throws it unless the handler cleared Fail.
  void Raise(const EUniError& error);

  void Attach(TAttached_data_set* data_set);
  void Detach(TAttached_data_set* data_set);

 private:
  struct TConnect_failure;
  st_mysql* Open_session(const QByteArray& host, TConnect_failure& failure);
  EUniError Client_error(const QString& context) const;
  void Close_handle();
  // Closes a session that cannot go on; an open transaction is lost with it.
  void Lose_session();
  std::optional<TRun_result> End_lost_transaction(QObject* sender, const QString& traced_text,
                                                  const QByteArray& sql);
  // Follows the session's character sets as the server reports their changes; the name of the
  // first variable that took a set the layer does not support, with that set.
  void Track_session(QString& unsupported);
  TResult_set Read_result(struct st_mysql_res* result) const;

  st_mysql* handle_ = nullptr;
  quint64 max_allowed_packet_ = 0;  // of the open session, read when it opens
  // The open session as the server reports it: statements are built in its client set, names and
  // errors read in its result set (values in their columns' own sets).
  TSession_tracker tracker_;
  std::vector<TAttached_data_set*> data_sets_;
};
