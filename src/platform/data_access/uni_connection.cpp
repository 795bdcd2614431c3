#include "uni_connection.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>

#include "contract.h"
#include "cp1251_text.h"
#include "uni_connect_dialog.h"
#include "uni_query.h"
#include "uni_sql_monitor.h"

namespace {

const QString kCharset = QStringLiteral("MySQL.Charset");
constexpr unsigned long kClientFlags =
    CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS;

bool Is_cp1251(const QString& charset) {
  return charset.compare(QLatin1String("cp1251"), Qt::CaseInsensitive) == 0;
}

bool Is_utf8(const QString& charset) {
  return charset.compare(QLatin1String("utf8mb4"), Qt::CaseInsensitive) == 0 ||
         charset.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0 ||
         charset.compare(QLatin1String("utf8mb3"), Qt::CaseInsensitive) == 0;
}

// An empty component value is passed as "not set", so that the option files can supply it.
QByteArray Utf8(const QString& value) { return value.toUtf8(); }
const char* Ptr(const QByteArray& value) { return value.isEmpty() ? nullptr : value.constData(); }

QVariant Field_value(const TUniConnection& connection, const MYSQL_FIELD& field, const char* data,
                     unsigned long length) {
  if (data == nullptr) return {};
  const QByteArray text(data, static_cast<qsizetype>(length));
  bool ok = false;
  switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      if (field.flags & UNSIGNED_FLAG) {
        const qulonglong value = text.toULongLong(&ok);
        if (ok) return value;
      } else {
        const qlonglong value = text.toLongLong(&ok);
        if (ok) return value;
      }
      break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: {
      const double value = text.toDouble(&ok);
      if (ok) return value;
      break;
    }
    case MYSQL_TYPE_BIT:
      return text;
    default:
      break;
  }
  // Binary strings stay bytes; everything else the server sends as text of the session.
  const bool string_type = field.type == MYSQL_TYPE_BLOB || field.type == MYSQL_TYPE_TINY_BLOB ||
                           field.type == MYSQL_TYPE_MEDIUM_BLOB ||
                           field.type == MYSQL_TYPE_LONG_BLOB || field.type == MYSQL_TYPE_STRING ||
                           field.type == MYSQL_TYPE_VAR_STRING || field.type == MYSQL_TYPE_VARCHAR;
  if (string_type && field.charsetnr == 63) return text;
  return connection.Decode_text(data, static_cast<qsizetype>(length));
}

}  // namespace

bool EUniError::Is_connection_lost() const noexcept {
  return error_code_ == CR_CONNECTION_ERROR || error_code_ == CR_CONN_HOST_ERROR ||
         error_code_ == CR_SERVER_GONE_ERROR || error_code_ == CR_SERVER_LOST ||
         error_code_ == CR_SERVER_LOST_EXTENDED;
}

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
  const std::vector<TUniQuery*> queries = queries_;
  for (TUniQuery* query : queries) query->Set_connection(nullptr);
  Close_handle();
}

void TUniConnection::Set_connected(bool connected) {
  if (connected) {
    Connect();
  } else {
    Disconnect();
  }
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
  if (!Is_cp1251(charset) && !Is_utf8(charset)) {
    Raise(EUniError(QStringLiteral("Кодировка «%1» не поддерживается").arg(charset)));
    return;
  }
  if (Connection_timeout < 0 || Port < 0 || Port > 65535) {
    Raise(EUniError(QStringLiteral("Неверный порт или время ожидания соединения")));
    return;
  }

  TUniSQLMonitor::Trace(
      this,
      QStringLiteral("Connect: %1@%2:%3/%4")
          .arg(Username, Server.isEmpty() ? QStringLiteral("(default)") : Server,
               Port == 0 ? QStringLiteral("(default)") : QString::number(Port), Database),
      TTrace_flag::Connect);

  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) {
    Raise(EUniError(QStringLiteral("Нет памяти для соединения с базой данных")));
    return;
  }
  const QByteArray charset_bytes = charset.toLatin1();
  const unsigned timeout = static_cast<unsigned>(Connection_timeout);
  mysql_optionsv(handle, MYSQL_READ_DEFAULT_GROUP, "client");
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, charset_bytes.constData());
  if (timeout > 0) mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);

  const QByteArray host = Utf8(Server);
  const QByteArray user = Utf8(Username);
  const QByteArray password = Utf8(Password);
  const QByteArray database = Utf8(Database);
  if (mysql_real_connect(handle, Ptr(host), Ptr(user), Ptr(password), Ptr(database),
                         static_cast<unsigned>(Port), nullptr, kClientFlags) == nullptr) {
    EUniError error(QStringLiteral("Нет соединения с базой данных: %1")
                        .arg(QString::fromUtf8(mysql_error(handle))),
                    mysql_errno(handle), QString::fromLatin1(mysql_sqlstate(handle)));
    mysql_close(handle);
    Raise(error);
    return;
  }
  // The option files may name another character set; the component's setting wins.
  if (mysql_set_character_set(handle, charset_bytes.constData()) != 0) {
    EUniError error(QStringLiteral("Кодировка «%1» не принята сервером: %2")
                        .arg(charset, QString::fromUtf8(mysql_error(handle))),
                    mysql_errno(handle), QString::fromLatin1(mysql_sqlstate(handle)));
    mysql_close(handle);
    Raise(error);
    return;
  }
  handle_ = handle;
}

void TUniConnection::Disconnect() {
  if (!Connected()) return;
  const std::vector<TUniQuery*> queries = queries_;
  for (TUniQuery* query : queries) query->Close();
  TUniSQLMonitor::Trace(this, QStringLiteral("Disconnect"), TTrace_flag::Connect);
  Close_handle();
}

void TUniConnection::Close_handle() {
  if (handle_ == nullptr) return;
  mysql_close(handle_);
  handle_ = nullptr;
}

QByteArray TUniConnection::Encode_text(const QString& text, const QString& what) const {
  const QString charset = Charset_name();
  if (Is_cp1251(charset)) {
    if (const std::optional<QByteArray> bytes = velm::cp1251::Encode(text)) return *bytes;
    const qsizetype at = velm::cp1251::First_unrepresentable(text);
    throw EUniError(
        QStringLiteral(
            "%1: символ U+%2 (позиция %3) нельзя передать в кодировке cp1251; ничего не отправлено")
            .arg(what)
            .arg(text[at].unicode(), 4, 16, QLatin1Char('0'))
            .arg(at + 1));
  }
  if (!text.isValidUtf16()) {
    throw EUniError(
        QStringLiteral("%1: текст содержит неполную суррогатную пару; ничего не отправлено")
            .arg(what));
  }
  if (charset.compare(QLatin1String("utf8mb4"), Qt::CaseInsensitive) != 0) {
    for (const QChar unit : text) {
      if (unit.isSurrogate()) {
        throw EUniError(QStringLiteral("%1: символ вне основной плоскости нельзя передать в "
                                       "кодировке %2; ничего не отправлено")
                            .arg(what, charset));
      }
    }
  }
  return text.toUtf8();
}

QString TUniConnection::Decode_text(const char* bytes, qsizetype size) const {
  if (Is_cp1251(Charset_name())) return velm::cp1251::Decode(bytes, size);
  return QString::fromUtf8(bytes, size);
}

EUniError TUniConnection::Client_error(const QString& context) const {
  const QString text = QString::fromUtf8(mysql_error(handle_));
  return EUniError(context.isEmpty() ? text : QStringLiteral("%1: %2").arg(context, text),
                   mysql_errno(handle_), QString::fromLatin1(mysql_sqlstate(handle_)));
}

TResult_set TUniConnection::Read_result(MYSQL_RES* result) const {
  TResult_set set;
  const unsigned count = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  for (unsigned i = 0; i < count; ++i) {
    const MYSQL_FIELD& field = fields[i];
    TResult_field column;
    column.Name = Decode_text(field.name, field.name_length);
    column.Org_name = Decode_text(field.org_name, field.org_name_length);
    column.Table = Decode_text(field.table, field.table_length);
    column.Org_table = Decode_text(field.org_table, field.org_table_length);
    column.Database = Decode_text(field.db, field.db_length);
    column.Type = field.type;
    column.Flags = field.flags;
    column.Binary = field.charsetnr == 63;
    set.Fields.append(column);
  }
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    QVector<QVariant> values;
    values.reserve(count);
    for (unsigned i = 0; i < count; ++i)
      values.append(Field_value(*this, fields[i], row[i], lengths[i]));
    set.Rows.append(values);
  }
  return set;
}

std::optional<TUniConnection::TRun_result> TUniConnection::Run(QObject* sender,
                                                               const QString& traced_text,
                                                               const QByteArray& sql) {
  VELM_ASSERT(handle_ != nullptr, QStringLiteral("Statements need an open connection"));
  TUniSQLMonitor::Trace(sender, traced_text, TTrace_flag::Execute);

  std::optional<EUniError> error;
  TRun_result run;
  if (mysql_real_query(handle_, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
    error = Client_error({});
  } else {
    // Every result is read, also after an error, so that the session stays usable.
    int status = 0;
    bool first = true;
    do {
      if (MYSQL_RES* result = mysql_store_result(handle_)) {
        if (!run.Rows) run.Rows = Read_result(result);
        mysql_free_result(result);
      } else if (mysql_field_count(handle_) != 0) {
        error = Client_error({});
        break;
      }
      if (first) run.Affected_rows = mysql_affected_rows(handle_);
      first = false;
      status = mysql_next_result(handle_);
      if (status > 0) error = Client_error({});
    } while (status == 0);
  }
  if (!error) return run;

  // A lost session cannot be used again; the next statement connects anew.
  if (error->Is_connection_lost()) {
    Close_handle();
    error =
        EUniError(QStringLiteral("Связь с сервером базы данных потеряна: %1").arg(error->Message()),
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

void TUniConnection::Attach(TUniQuery* query) {
  if (std::find(queries_.begin(), queries_.end(), query) == queries_.end())
    queries_.push_back(query);
}

void TUniConnection::Detach(TUniQuery* query) {
  queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}
