#include "uni_connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "contract.h"
#include "cp1251_text.h"
#include "mariadb_client_library.h"
#include "mariadb_option_files.h"
#include "session_socket.h"
#include "uni_connect_dialog.h"
#include "uni_sql_monitor.h"

namespace {

const QString kCharset = QStringLiteral("MySQL.Charset");
// Rows changed are counted as the plain client counts them (no found-rows flag), so that
// ROW_COUNT() in the caller's statements and procedures means what it means elsewhere.
constexpr unsigned long kClientFlags = CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS;

// The session variables the server reports changes of, with their new values, so that each
// result is read in the set it comes in. The server reports the changes a procedure or a prepared
// statement makes too, but not that one switched the reports off, so after a statement that could
// (Could_hide_changes) the sets and the reports are read back as well: sent right behind the
// statement, so that it costs no round trip of its own.
// sql_mode too, since ANSI_QUOTES changes how the server reads a quoted word.
const QLatin1String kTracked_variables(
    "autocommit,character_set_client,character_set_connection,character_set_results,sql_mode");
const QByteArray kCheck_session = QByteArrayLiteral(
    "SELECT @@character_set_client, @@character_set_results, "
    "@@session_track_system_variables, @@sql_mode");

// Whether the statement names the reports, runs code its text does not show (procedures,
// prepared statements), or sets a variable as @@name, a change the server does not report
// (MariaDB 10.11). The check is not made after every statement, since it would replace the
// diagnostics of the caller's last statement (its warning count, ROW_COUNT(), FOUND_ROWS()).
bool Could_hide_changes(const QByteArray& sql) {
  static const QRegularExpression words(
      QStringLiteral(R"(session_track|\bPREPARE\b|\bEXECUTE\b|\bCALL\b|\bSET\b[\s\S]*@@)"),
      QRegularExpression::CaseInsensitiveOption);
  return words.match(QString::fromLatin1(sql)).hasMatch();
}

const QString kTransaction_lost =
    QStringLiteral("транзакция потеряна вместе с соединением, ничего из неё не сохранено");
const QString kRolled_back_by_server =
    QStringLiteral("сервер откатил всю транзакцию, ничего из неё не сохранено");

bool Is_configurable_charset(const QString& charset) {
  return charset.compare(QLatin1String("cp1251"), Qt::CaseInsensitive) == 0 ||
         charset.compare(QLatin1String("utf8mb4"), Qt::CaseInsensitive) == 0;
}

// An empty component value is passed as "not set", so that the option files can supply it.
const char* Ptr(const QByteArray& value) { return value.isEmpty() ? nullptr : value.constData(); }

// The caller's own end of a transaction: exactly COMMIT or ROLLBACK (not to a savepoint).
enum class TTransaction_end { None, Commit, Rollback };
TTransaction_end Transaction_end_of(const QByteArray& sql) {
  static const QRegularExpression end(QStringLiteral(R"(^\s*(COMMIT|ROLLBACK)(\s+WORK)?\s*;?\s*$)"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = end.match(QString::fromLatin1(sql));
  if (!match.hasMatch()) return TTransaction_end::None;
  return match.captured(1).compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0
             ? TTransaction_end::Commit
             : TTransaction_end::Rollback;
}

// An error the client library found itself; after one in the middle of the results, the rest of
// them cannot be read in step.
bool Is_client_error(unsigned code) {
  return (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || (code >= 5000 && code < 6000);
}

// One call on a session, bounded as a whole. Connector/C's own read and write time-outs bound each
// wait, and start anew whenever a byte arrives, so a peer that trickles its answer could hold a
// call without end; this bound holds however the bytes come. The library's non-blocking functions
// hand back the events they wait for; the call polls the session's socket for them, up to the
// library's time-out or the call's deadline, whichever comes first. No thread is needed.
class TBounded_call {
 public:
  TBounded_call(MYSQL* handle, int timeout_s)
      : handle_(handle),
        deadline_(timeout_s > 0 ? QDeadlineTimer(qint64{timeout_s} * 1000)
                                : QDeadlineTimer(QDeadlineTimer::Forever)) {}

  // Runs one non-blocking operation to its end: status is what its _start returned, resume calls
  // its _cont with the events that occurred and returns what that returned.
  template <typename TResume>
  void Finish(int status, TResume resume) {
    // Past the deadline the socket is shut down, so that every read and write fails at once and
    // the operation ends through the library's own error path, freeing what it holds. A few
    // rounds suffice; the bound only guards against a library that would not give up.
    int rounds_after_deadline = 0;
    while (status != 0 && rounds_after_deadline < 100) {
      const int events = Wait(status);
      if (expired_) ++rounds_after_deadline;
      status = resume(events);
    }
  }
  bool Expired() const { return expired_; }

  // The blocking calls' non-blocking forms, each within this call's bound.
  MYSQL* Real_connect(const char* host, const char* user, const char* password,
                      const char* database, unsigned port, const char* socket,
                      unsigned long flags) {
    MYSQL* result = nullptr;
    Finish(mysql_real_connect_start(&result, handle_, host, user, password, database, port, socket,
                                    flags),
           [&](int events) { return mysql_real_connect_cont(&result, handle_, events); });
    return result;
  }
  int Set_character_set(const char* charset) {
    int result = 1;
    Finish(mysql_set_character_set_start(&result, handle_, charset),
           [&](int events) { return mysql_set_character_set_cont(&result, handle_, events); });
    return result;
  }
  // A statement sent without waiting for its answer, so that another can follow it at once; the
  // server answers each in turn, read with Read_query_result.
  int Send_query(const QByteArray& sql) {
    int result = 1;
    Finish(mysql_send_query_start(&result, handle_, sql.constData(),
                                  static_cast<unsigned long>(sql.size())),
           [&](int events) { return mysql_send_query_cont(&result, handle_, events); });
    return result;
  }
  int Read_query_result() {
    my_bool result = 1;
    Finish(mysql_read_query_result_start(&result, handle_),
           [&](int events) { return mysql_read_query_result_cont(&result, handle_, events); });
    return result;
  }
  int Real_query(const QByteArray& sql) {
    int result = 1;
    Finish(mysql_real_query_start(&result, handle_, sql.constData(),
                                  static_cast<unsigned long>(sql.size())),
           [&](int events) { return mysql_real_query_cont(&result, handle_, events); });
    return result;
  }
  MYSQL_RES* Store_result() {
    MYSQL_RES* result = nullptr;
    Finish(mysql_store_result_start(&result, handle_),
           [&](int events) { return mysql_store_result_cont(&result, handle_, events); });
    return result;
  }
  // The session's status as of now, without touching the diagnostics of the caller's last
  // statement: SHOW ERRORS does not clear them, and its answer carries the status (a ping's answer
  // after a deadlock still says a transaction is open, MariaDB 10.11). Nonzero when it failed.
  int Read_status() {
    if (Real_query(QByteArrayLiteral("SHOW COUNT(*) ERRORS")) != 0) return 1;
    int status = 0;
    do {
      if (MYSQL_RES* result = Store_result()) mysql_free_result(result);
      status = Next_result();
    } while (status == 0);
    return status > 0 ? 1 : 0;
  }
  int Next_result() {
    int result = 1;
    Finish(mysql_next_result_start(&result, handle_),
           [&](int events) { return mysql_next_result_cont(&result, handle_, events); });
    return result;
  }

 private:
  int Wait(int status) {
    const int asked = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
    if (!expired_ && deadline_.hasExpired()) Expire();
    if (expired_) return asked != 0 ? asked : MYSQL_WAIT_TIMEOUT;
    const QDeadlineTimer library_deadline =
        (status & MYSQL_WAIT_TIMEOUT) != 0
            ? QDeadlineTimer(qint64{mysql_get_timeout_value_ms(handle_)})
            : QDeadlineTimer(QDeadlineTimer::Forever);
    const bool library_first = library_deadline.deadlineNSecs() <= deadline_.deadlineNSecs();
    const QDeadlineTimer& until = library_first ? library_deadline : deadline_;
    int asked_events = 0;
    if (status & MYSQL_WAIT_READ) asked_events |= kSocket_readable;
    if (status & MYSQL_WAIT_WRITE) asked_events |= kSocket_writable;
    if (status & MYSQL_WAIT_EXCEPT) asked_events |= kSocket_exceptional;
    const qint64 remaining = until.remainingTime();
    const int ready =
        Wait_for_socket(Socket(), asked_events, remaining < 0 ? -1 : static_cast<int>(remaining));
    if (ready > 0) {
      int events = 0;
      if (ready & kSocket_readable) events |= MYSQL_WAIT_READ;
      if (ready & kSocket_writable) events |= MYSQL_WAIT_WRITE;
      if (ready & kSocket_exceptional) events |= MYSQL_WAIT_EXCEPT;
      return events;
    }
    if (ready == 0 && library_first) return MYSQL_WAIT_TIMEOUT;
    Expire();
    return asked != 0 ? asked : MYSQL_WAIT_TIMEOUT;
  }
  void Expire() {
    expired_ = true;
    Shut_down_socket(Socket());
  }
  TSocket_handle Socket() const { return static_cast<TSocket_handle>(mysql_get_socket(handle_)); }

  MYSQL* handle_;
  QDeadlineTimer deadline_;
  bool expired_ = false;
};

}  // namespace

bool EUniError::Is_connection_lost() const noexcept {
  switch (error_code_) {
    // The client found the link gone or out of step.
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_COMMANDS_OUT_OF_SYNC:
    // The server closes the session after sending these.
    case ER_SERVER_SHUTDOWN:
    case ER_ABORTING_CONNECTION:
    case ER_NET_PACKET_TOO_LARGE:
    case ER_NET_READ_ERROR_FROM_PIPE:
    case ER_NET_FCNTL_ERROR:
    case ER_NET_PACKETS_OUT_OF_ORDER:
    case ER_NET_UNCOMPRESS_ERROR:
    case ER_NET_READ_ERROR:
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
    case ER_NEW_ABORTING_CONNECTION:
    case ER_CONNECTION_KILLED:
      return true;
    default:
      return false;
  }
}

struct TUniConnection::TConnect_failure {
  QString Context;
  QString Text;
  unsigned Code = 0;
  QString State;

  void Take(const QString& context, MYSQL* handle) {
    Context = context;
    Text = QString::fromUtf8(mysql_error(handle));
    Code = mysql_errno(handle);
    State = QString::fromLatin1(mysql_sqlstate(handle));
  }
};

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
  const std::vector<TAttached_data_set*> data_sets = data_sets_;
  for (TAttached_data_set* data_set : data_sets) data_set->Connection_destroyed();
  Close_handle();
}

QString TUniConnection::Charset_name() const {
  const QString charset = Specific_options.value(kCharset).trimmed();
  return charset.isEmpty() ? QStringLiteral("utf8mb4") : charset;
}

void TUniConnection::Connect() {
  if (Connected()) return;
  if (Before_connect) Before_connect(this);

  if (Login_prompt) {
    TUniConnectDialog default_dialog;
    TUniConnectDialog& dialog = Connect_dialog != nullptr ? *Connect_dialog : default_dialog;
    if (!dialog.Execute(*this)) return;
  }

  if (Provider_name.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) != 0) {
    Raise(EUniError(QStringLiteral("Провайдер «%1» не поддерживается").arg(Provider_name)));
    return;
  }
  for (auto option = Specific_options.cbegin(); option != Specific_options.cend(); ++option) {
    if (option.key().startsWith(QLatin1String("MySQL."), Qt::CaseInsensitive) &&
        option.key().compare(kCharset, Qt::CaseInsensitive) != 0) {
      Raise(EUniError(QStringLiteral("Неизвестный параметр соединения «%1»").arg(option.key())));
      return;
    }
  }
  const QString charset = Charset_name();
  if (!Is_configurable_charset(charset)) {
    Raise(EUniError(QStringLiteral("Кодировка «%1» не поддерживается").arg(charset)));
    return;
  }
  if (Connection_timeout < 0 || Read_timeout < 0 || Write_timeout < 0 || Lock_wait_timeout < 0 ||
      Call_timeout < 0 || Port < 0 || Port > 65535) {
    Raise(EUniError(QStringLiteral("Неверный порт или время ожидания соединения")));
    return;
  }

  // The client library opens each option file with a blocking open(), which a FIFO would hold
  // without end, and follows includes that make it open files without end.
  if (const std::optional<TOption_file_walk::TRefusal> refusal =
          TOption_file_walk::First_refusal()) {
    const QString at = refusal->Line > 0
                           ? QStringLiteral("«%1», строка %2").arg(refusal->Path).arg(refusal->Line)
                           : QStringLiteral("«%1»").arg(refusal->Path);
    const QString why = refusal->Problem == TOption_file_walk::TProblem::Endless
                            ? QStringLiteral(
                                  ": !include ведёт к чтению без конца (клиент "
                                  "открыл бы больше %1 файлов)")
                                  .arg(TOption_file_walk::Max_opens)
                            : QStringLiteral(" не является обычным файлом");
    Raise(EUniError(QStringLiteral("Нет соединения с базой данных: файл параметров клиента "
                                   "%1%2, соединение не открывалось")
                        .arg(at, why)));
    return;
  }

  const QString port = Port == 0 ? QStringLiteral("(default)") : QString::number(Port);
  TUniSQLMonitor::Trace(
      this,
      QStringLiteral("Connect: %1@%2:%3/%4")
          .arg(Username, Server.isEmpty() ? QStringLiteral("(default)") : Server, port, Database),
      TTrace_flag::Connect);
  // The client library loads with the first connection; a missing one is a connect error.
  try {
    TMariadb_client_library::Load();
  } catch (const EUniError& error) {
    Raise(error);
    return;
  }
  TConnect_failure failure;
  MYSQL* handle = Open_session(Server.toUtf8(), failure);
  if (handle == nullptr && failure.Code == CR_CONNECTION_ERROR &&
      Server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
    // No socket answers: the local server may listen on TCP only, at the port or 3306.
    TUniSQLMonitor::Trace(
        this, QStringLiteral("Connect: %1@127.0.0.1:%2/%3").arg(Username, port, Database),
        TTrace_flag::Connect);
    const QString over_socket = failure.Text;
    handle = Open_session(QByteArrayLiteral("127.0.0.1"), failure);
    failure.Text += QStringLiteral("; ") + over_socket;
  }
  if (handle == nullptr) {
    Raise(EUniError(QStringLiteral("%1: %2").arg(failure.Context, failure.Text), failure.Code,
                    failure.State));
    return;
  }
  handle_ = handle;
}

MYSQL* TUniConnection::Open_session(const QByteArray& host, TConnect_failure& failure) {
  const QString no_connection = QStringLiteral("Нет соединения с базой данных");
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) {
    failure.Context = no_connection;
    failure.Text = QStringLiteral("нет памяти");
    failure.Code = CR_OUT_OF_MEMORY;
    return nullptr;
  }
  const QString charset = Charset_name();
  const QByteArray charset_bytes = charset.toLatin1();
  const unsigned connect_timeout = static_cast<unsigned>(Connection_timeout);
  const unsigned read_timeout = static_cast<unsigned>(Read_timeout);
  const unsigned write_timeout = static_cast<unsigned>(Write_timeout);
  mysql_optionsv(handle, MYSQL_READ_DEFAULT_GROUP, "client");
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, charset_bytes.constData());
  if (connect_timeout > 0) mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  if (read_timeout > 0) mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
  if (write_timeout > 0) mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);

  // Every call on the session goes through the non-blocking functions, so that one bound holds
  // for the whole of it (TBounded_call); opening the session is one such call. They run on a
  // stack of their own, where the library reads the option files, some 4 KiB a level of
  // includes: its default (about 256 KiB) overflows at level 60 and the program crashes, 320 KiB
  // was seen to hold the 63 levels it follows. 1 MiB leaves room.
  size_t call_stack_bytes = 1 << 20;
  if (mysql_optionsv(handle, MYSQL_OPT_NONBLOCK, &call_stack_bytes) != 0) {
    failure.Take(no_connection, handle);
    mysql_close(handle);
    return nullptr;
  }
  TBounded_call call(handle, Call_timeout);
  const auto fail = [&](const QString& context) {
    failure.Take(context, handle);
    if (call.Expired()) {
      failure.Text = QStringLiteral("соединение не установлено за %1 с").arg(Call_timeout);
      failure.Code = CR_SERVER_LOST;
    }
    mysql_close(handle);
    return nullptr;
  };

  // The server reads the names in the handshake's character set, the one asked for above.
  QByteArray user;
  QByteArray password;
  QByteArray database;
  try {
    const TText_encoding handshake = *TText_encoding::For_charset(charset);
    user = handshake.Encode(Username, QStringLiteral("Имя пользователя"));
    password = handshake.Encode(Password, QStringLiteral("Пароль"));
    database = handshake.Encode(Database, QStringLiteral("База данных"));
  } catch (const EUniError& error) {
    failure.Context = no_connection;
    failure.Text = error.Message();
    mysql_close(handle);
    return nullptr;
  }
  // The library reads the option files as a connect starts, and their default-character-set
  // would replace ours for the handshake, so that the server read the names in another set. A
  // first connect that is refused at once (a socket file that is not there, a loopback port that
  // refuses) has it read them; ours then goes in over theirs, and the real connect reads no file
  // again, CLIENT_REMEMBER_OPTIONS keeping what they set.
  {
    const QTemporaryDir no_socket_folder;
    const QByteArray no_socket =
        QDir(no_socket_folder.path()).filePath(QStringLiteral("none")).toLocal8Bit();
    const TRefusing_port refusing;
    if (!no_socket_folder.isValid() || refusing.Port() == 0) return fail(no_connection);
    if (MYSQL* reached =
            call.Real_connect(TRefusing_port::Host(), nullptr, nullptr, nullptr, refusing.Port(),
                              no_socket.constData(), kClientFlags | CLIENT_REMEMBER_OPTIONS)) {
      // Something answered where nothing can: no session of ours is made on it.
      mysql_close(reached);
      failure.Context = no_connection;
      failure.Text = QStringLiteral("параметры клиента не прочитаны");
      return nullptr;
    }
    if (call.Expired()) return fail(no_connection);
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, charset_bytes.constData());
  }
  if (call.Real_connect(Ptr(host), Ptr(user), Ptr(password), Ptr(database),
                        static_cast<unsigned>(Port), nullptr,
                        kClientFlags | CLIENT_REMEMBER_OPTIONS) == nullptr)
    return fail(no_connection);
  // The option files, read while connecting, may have switched the library's own reconnect on:
  // its new session would lack the settings below, and a lost transaction would go unseen.
  const my_bool reconnect = 0;
  mysql_optionsv(handle, MYSQL_OPT_RECONNECT, &reconnect);
  // The option files may name another character set; the component's setting wins.
  if (call.Set_character_set(charset_bytes.constData()) != 0)
    return fail(QStringLiteral("Кодировка «%1» не принята сервером").arg(charset));
  // The session's settings, over whatever the option files' init-command or the server's
  // defaults made of them: autocommit on (the provider's default; off, a reported post would be
  // dropped at disconnect), the bounds, the reports of changed character sets and modes. Then the
  // statement size it takes, fixed for its life, and the sets and modes it ended up with.
  const QByteArray setup =
      QStringLiteral(
          "SET SESSION autocommit = 1, SESSION lock_wait_timeout = %1, SESSION "
          "innodb_lock_wait_timeout = %1, SESSION session_track_system_variables = '%2'; "
          "SELECT @@max_allowed_packet, @@character_set_client, @@character_set_results, "
          "@@sql_mode")
          .arg(Lock_wait_timeout)
          .arg(kTracked_variables)
          .toLatin1();
  quint64 max_allowed_packet = 0;
  std::optional<TText_encoding> client_encoding;
  std::optional<TText_encoding> results_encoding;
  QByteArray sql_mode;
  bool set_up = call.Real_query(setup) == 0;
  while (set_up) {
    if (MYSQL_RES* result = call.Store_result()) {
      if (MYSQL_ROW row = mysql_fetch_row(result);
          row != nullptr && mysql_num_fields(result) == 4 && row[0] != nullptr) {
        max_allowed_packet = QByteArray(row[0]).toULongLong();
        if (row[1] != nullptr) client_encoding = TText_encoding::For_charset(row[1]);
        if (row[2] != nullptr) results_encoding = TText_encoding::For_charset(row[2]);
        if (row[3] != nullptr) sql_mode = row[3];
      }
      mysql_free_result(result);
    }
    const int status = call.Next_result();
    set_up = status <= 0;
    if (status != 0) break;
  }
  if (!set_up || max_allowed_packet == 0 || call.Expired()) return fail(no_connection);
  if (!client_encoding || !results_encoding)
    return fail(QStringLiteral("Кодировка «%1» не принята сервером").arg(charset));
  max_allowed_packet_ = max_allowed_packet;
  tracker_.Open(*client_encoding, *results_encoding, sql_mode, handle->server_status);
  return handle;
}

void TUniConnection::Disconnect() {
  if (!Connected()) return;
  const std::vector<TAttached_data_set*> data_sets = data_sets_;
  for (TAttached_data_set* data_set : data_sets) data_set->Close();
  TUniSQLMonitor::Trace(this, QStringLiteral("Disconnect"), TTrace_flag::Connect);
  Close_handle();
}

void TUniConnection::Close_handle() {
  tracker_.Close();
  if (handle_ == nullptr) return;
  mysql_close(handle_);
  handle_ = nullptr;
}

void TUniConnection::Lose_session() {
  tracker_.Lose_with_session();
  Close_handle();
}

bool TUniConnection::Ensure_connected() {
  if (tracker_.Transaction_lost()) {
    const QString why =
        tracker_.Lost_by_server()
            ? QStringLiteral("Сервер откатил всю транзакцию, ничего из неё не сохранено")
            : QStringLiteral(
                  "Транзакция потеряна вместе с соединением с сервером, ничего из неё не "
                  "сохранено");
    Raise(EUniError(QStringLiteral("%1; завершите её (COMMIT или ROLLBACK), прежде чем "
                                   "продолжать; запрос не отправлен")
                        .arg(why),
                    0, {}, tracker_.Lost_by_server()));
    return false;
  }
  if (!Connected()) Connect();
  return Connected();
}

std::optional<TUniConnection::TRun_result> TUniConnection::End_lost_transaction(
    QObject* sender, const QString& traced_text, const QByteArray& sql) {
  const TTransaction_end end = Transaction_end_of(sql);
  if (end == TTransaction_end::None) {
    Ensure_connected();  // refuses, also over a session the caller opened by hand
    return std::nullopt;
  }
  // The server rolled the transaction back, when the session went or itself; nothing is left to
  // send.
  TUniSQLMonitor::Trace(sender, traced_text, TTrace_flag::Execute);
  tracker_.End_lost_transaction();
  if (end == TTransaction_end::Rollback) return TRun_result{};
  Raise(EUniError(QStringLiteral("COMMIT не выполнен: %1")
                      .arg(tracker_.Lost_by_server() ? kRolled_back_by_server : kTransaction_lost),
                  0, {}, tracker_.Lost_by_server()));
  return std::nullopt;
}

TSession_state TUniConnection::Session_state() const { return tracker_.State(Text_encoding()); }

TText_encoding TUniConnection::Text_encoding() const {
  if (tracker_.Client_encoding()) return *tracker_.Client_encoding();
  // A set Connect refuses: nothing prepared in it is ever sent.
  if (const std::optional<TText_encoding> configured = TText_encoding::For_charset(Charset_name()))
    return *configured;
  return *TText_encoding::For_charset(QStringLiteral("utf8mb4"));
}

void TUniConnection::Track_session(QString& unsupported) {
  const char* data = nullptr;
  size_t length = 0;
  // Names and values come in turn.
  int status =
      mysql_session_track_get_first(handle_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length);
  while (status == 0) {
    const QByteArray name(data, static_cast<qsizetype>(length));
    if (mysql_session_track_get_next(handle_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) != 0)
      break;
    tracker_.Take_report(name, QString::fromLatin1(data, static_cast<qsizetype>(length)),
                         unsupported);
    status = mysql_session_track_get_next(handle_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length);
  }
}

EUniError TUniConnection::Client_error(const QString& context) const {
  // The server words its errors in the session's result set (names and values quoted in them);
  // the client library's own are ASCII.
  const unsigned code = mysql_errno(handle_);
  const char* message = mysql_error(handle_);
  const std::optional<TText_encoding>& results = tracker_.Results_encoding();
  const QString text = results && !Is_client_error(code)
                           ? results->Decode(message, qstrlen(message))
                           : QString::fromUtf8(message);
  return EUniError(context.isEmpty() ? text : QStringLiteral("%1: %2").arg(context, text), code,
                   QString::fromLatin1(mysql_sqlstate(handle_)));
}

TResult_set TUniConnection::Read_result(MYSQL_RES* result) const {
  const TText_encoding encoding =
      tracker_.Results_encoding() ? *tracker_.Results_encoding() : Text_encoding();
  TResult_set set;
  const unsigned count = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  for (unsigned i = 0; i < count; ++i) {
    const MYSQL_FIELD& field = fields[i];
    TResult_field column;
    column.Name = encoding.Decode(field.name, field.name_length);
    column.Org_name = encoding.Decode(field.org_name, field.org_name_length);
    column.Org_table = encoding.Decode(field.org_table, field.org_table_length);
    column.Table = encoding.Decode(field.table, field.table_length);
    column.Database = encoding.Decode(field.db, field.db_length);
    column.Type = field.type;
    column.Flags = field.flags;
    column.Binary = field.charsetnr == 63;
    column.Charset = field.charsetnr;
    set.Fields.append(column);
  }
  set.Rows = TResult_rows(result, encoding);
  return set;
}

std::optional<TUniConnection::TRun_result> TUniConnection::Run(QObject* sender,
                                                               const QString& traced_text,
                                                               const QByteArray& sql) {
  if (tracker_.Transaction_lost()) return End_lost_transaction(sender, traced_text, sql);
  if (!Ensure_connected()) return std::nullopt;
  // The server takes a command (one byte, then the statement) only when it is shorter than
  // max_allowed_packet, and closes the session on a longer one (1153). Measured with MariaDB
  // 10.11: the longest statement it takes is max_allowed_packet - 2 bytes.
  if (static_cast<quint64>(sql.size()) + 2 > max_allowed_packet_) {
    Raise(EUniError(QStringLiteral("Запрос длиннее, чем принимает сервер: %1 байт при "
                                   "max_allowed_packet = %2 (запрос не длиннее %3 байт); ничего "
                                   "не отправлено")
                        .arg(sql.size())
                        .arg(max_allowed_packet_)
                        .arg(max_allowed_packet_ - 2)));
    return std::nullopt;
  }
  TUniSQLMonitor::Trace(sender, traced_text, TTrace_flag::Execute);

  std::optional<EUniError> error;
  TRun_result run;
  QString unsupported;
  TBounded_call call(handle_, Call_timeout);
  const bool check_session = Could_hide_changes(sql);
  if (call.Send_query(sql) != 0 || (check_session && call.Send_query(kCheck_session) != 0) ||
      call.Read_query_result() != 0) {
    error = Client_error({});
  } else {
    // Every result is read or discarded, also after an error, so that the session stays in step.
    bool first = true;
    for (;;) {
      if (MYSQL_RES* result = call.Store_result()) {
        if (!run.Rows && !error)
          run.Rows = Read_result(result);  // which keeps the result
        else
          mysql_free_result(result);
      } else if ((mysql_errno(handle_) != 0 || mysql_field_count(handle_) != 0) && !error) {
        // A result that broke off while it was read leaves only the error number set.
        error = Client_error({});
      }
      // Each statement's own report, so that the next result is read in the set it comes in.
      Track_session(unsupported);
      tracker_.Take_status(handle_->server_status);
      if (first) {
        run.Affected_rows = mysql_affected_rows(handle_);
        if (const char* info = mysql_info(handle_)) run.Info = QByteArray(info);
      }
      run.Warnings += mysql_warning_count(handle_);
      first = false;
      const int status = call.Next_result();
      if (status > 0 && !error) error = Client_error({});
      if (status != 0) break;
    }
  }
  const bool in_step =
      !error || (!error->Is_connection_lost() && !Is_client_error(error->Error_code()));
  // The check's answer follows the statement's, also after a statement the server refused.
  if (check_session && in_step && !call.Expired()) {
    bool checked = false;
    if (call.Read_query_result() == 0) {
      for (;;) {
        if (MYSQL_RES* result = call.Store_result()) {
          if (MYSQL_ROW row = mysql_fetch_row(result);
              row != nullptr && mysql_num_fields(result) == 4) {
            checked = true;
            tracker_.Take_read_back(row[0], row[1], row[2], row[3], kTracked_variables,
                                    unsupported);
          }
          mysql_free_result(result);
        }
        const int status = call.Next_result();
        if (status != 0) break;
      }
    }
    if (!checked) {
      const EUniError check_error = Client_error({});
      if (!error || check_error.Is_connection_lost()) error = check_error;
    }
  }
  // Past its deadline the call's socket is shut down, whatever the library made of that.
  if (call.Expired()) {
    error = EUniError(QStringLiteral("запрос не завершился за %1 с").arg(Call_timeout),
                      CR_SERVER_LOST, QStringLiteral("HY000"));
  }
  // Statements would be built in a set the layer cannot quote in: the session ends here.
  if (!unsupported.isEmpty() && !error) {
    error = EUniError(QStringLiteral("Сеанс перешёл на кодировку, которую слой доступа к данным не "
                                     "поддерживает (%1); соединение закрыто")
                          .arg(unsupported));
  }
  if (!error) return run;

  // A deadlock rolls back the whole of the caller's open transaction, and so does a lock wait
  // time-out where the server is set to (innodb_rollback_on_timeout). The error carries no status,
  // so the answer of a statement that leaves the diagnostics alone tells whether a
  // transaction is still open. Until the caller's COMMIT or
  // ROLLBACK nothing is sent, so that its next statements cannot autocommit outside it.
  const unsigned code = error->Error_code();
  if (tracker_.In_transaction() && in_step && !call.Expired() &&
      (code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT) && call.Read_status() == 0) {
    tracker_.Take_status(handle_->server_status);
    if (!tracker_.In_transaction()) {
      // The caller's own COMMIT that met it has ended the transaction already.
      tracker_.Rolled_back_by_server(Transaction_end_of(sql) != TTransaction_end::None);
      error = EUniError(QStringLiteral("%1; %2").arg(error->Message(), kRolled_back_by_server),
                        code, error->Sql_state(), true);
    }
  }

  // A lost session cannot be used again, nor one whose results could not all be read; the next
  // statement connects anew.
  if (error->Is_connection_lost() || Is_client_error(error->Error_code()) || !unsupported.isEmpty())
    Lose_session();
  if (error->Is_connection_lost()) {
    error =
        EUniError(QStringLiteral("Связь с сервером базы данных потеряна: %1").arg(error->Message()),
                  error->Error_code(), error->Sql_state());
  }
  // The caller's own COMMIT or ROLLBACK ended the transaction, whatever became of the link: a
  // ROLLBACK the server does itself when the session goes, but a COMMIT may have been carried out
  // before the answer was lost, so nothing can be said of it but that.
  const TTransaction_end end = Transaction_end_of(sql);
  const bool lost_with_session = tracker_.Transaction_lost() && !tracker_.Lost_by_server();
  if (lost_with_session && end != TTransaction_end::None) {
    tracker_.End_lost_transaction();
    const QString outcome =
        end == TTransaction_end::Commit
            ? QStringLiteral("ответ на COMMIT не получен: сохранена ли транзакция, неизвестно")
            : QStringLiteral(
                  "транзакция отменена вместе с соединением, ничего из неё не "
                  "сохранено");
    error = EUniError(QStringLiteral("%1; %2").arg(error->Message(), outcome), error->Error_code(),
                      error->Sql_state());
  }
  if (tracker_.Transaction_lost() && !tracker_.Lost_by_server()) {
    error = EUniError(QStringLiteral("%1; %2").arg(error->Message(), kTransaction_lost),
                      error->Error_code(), error->Sql_state());
  }
  Raise(*error);
  return std::nullopt;
}

void TUniConnection::Raise(const EUniError& error) {
  TUniSQLMonitor::Trace(
      this, QStringLiteral("Error %1 (%2)").arg(error.Error_code()).arg(error.Sql_state()),
      TTrace_flag::Error);
  bool fail = true;
  if (On_error) On_error(this, error, fail);
  if (fail) throw error;
}

void TUniConnection::Attach(TAttached_data_set* data_set) {
  if (std::find(data_sets_.begin(), data_sets_.end(), data_set) == data_sets_.end())
    data_sets_.push_back(data_set);
}

void TUniConnection::Detach(TAttached_data_set* data_set) {
  data_sets_.erase(std::remove(data_sets_.begin(), data_sets_.end(), data_set), data_sets_.end());
}
