#include "uni_post.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <optional>

#include "uni_params.h"
#include "uni_sql_text.h"

namespace {

const QString kNothing_written = QStringLiteral("ничего не записано");

QString Quoted_identifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('`'), QLatin1String("``"));
  return QLatin1Char('`') + quoted + QLatin1Char('`');
}

bool Is_null(const QVariant& value) { return !value.isValid() || value.isNull(); }

// A value of the post for the column; a BIT column's goes out as a bit literal.
void Add_param(TUniParams& params, const QString& name, const TResult_field& column,
               const QVariant& value) {
  params
      .Create_param(name, column.Type == MYSQL_TYPE_BIT ? TField_type::Bit : TField_type::Unknown,
                    TParam_direction::Input)
      ->Set_value(value);
}

// The same value: both null, or equal and of one type.
bool Same_value(const QVariant& a, const QVariant& b) {
  if (Is_null(a) || Is_null(b)) return Is_null(a) == Is_null(b);
  return a.typeId() == b.typeId() && a == b;
}

bool Is_text_column(const TResult_field& column) {
  return Is_string_type(column.Type) && !column.Binary;
}

// Found before anything is written: the row is not posted at all. Carries only the reason; the
// operation puts its own words around it.
class ERefusal : public EUniError {
 public:
  using EUniError::EUniError;
};

ERefusal Refusal(const QString& why) { return ERefusal(why); }

// What a failed post or deletion says became of its row.
struct TPost_words {
  QString Refused;  // nothing was sent that writes
  QString Undone;   // written, then undone
  QString Kept;     // written, and the table cannot undo it
  QString Unknown;  // the undo or the commit failed
  QString None;     // the write matched no row
  QString Many;     // the write matched %1 rows, more than one
};

const TPost_words& Update_words() {
  static const TPost_words words{QStringLiteral("строку нельзя сохранить"),
                                 QStringLiteral("строка не сохранена"),
                                 QStringLiteral("строка записана не так, как задана"),
                                 QStringLiteral("строка, возможно, записана"),
                                 QStringLiteral("другой сеанс изменил или удалил её на сервере"),
                                 QStringLiteral("изменение затронуло бы строк: %1, а не одну")};
  return words;
}

const TPost_words& Delete_words() {
  static const TPost_words words{QStringLiteral("строку нельзя удалить"),
                                 QStringLiteral("строка не удалена"),
                                 QStringLiteral("строка удалена с предупреждением сервера"),
                                 QStringLiteral("строка, возможно, удалена"),
                                 QStringLiteral("другой сеанс уже удалил её на сервере"),
                                 QStringLiteral("удаление затронуло бы строк: %1, а не одну")};
  return words;
}

QString Without_not_sent(QString text) {
  const QString not_sent = QStringLiteral("; ничего не отправлено");
  if (text.endsWith(not_sent)) text.chop(not_sent.size());
  return text;
}

// Holds while the column still has exactly the value read, given at `placeholder`. The column's
// own comparison may ignore letter case and trailing spaces, so text is compared code point by
// code point as well (the first comparison still lets the server use an index). A FLOAT column
// arrives as the server's text of it (six significant digits), which no float equals: it is
// matched by that same text form.
QString Read_value_condition(const TResult_field& column, const QString& placeholder) {
  const QString name = Quoted_identifier(column.Org_name);
  if (column.Type == MYSQL_TYPE_FLOAT)
    return QStringLiteral("CAST(%1 AS CHAR) <=> %2").arg(name, placeholder);
  if (!Is_text_column(column)) return QStringLiteral("%1 <=> %2").arg(name, placeholder);
  // Both sides' bytes in one set: what MySQL 5.7/8.0 and MariaDB 10.2+ all compare byte by byte.
  return QStringLiteral(
             "(%1 <=> %2 AND CAST(CONVERT(%1 USING utf8mb4) AS BINARY) <=> CAST(CONVERT(%2 USING "
             "utf8mb4) AS BINARY))")
      .arg(name, placeholder);
}

// Finds the row by a key value just written. A unique key is unique under its own collation, so
// the column's comparison finds one row at most. A FLOAT key holds the float nearest to the
// double sent (Written_key_value), which the server compares as that same double.
QString Written_value_condition(const TResult_field& column, const QString& placeholder) {
  return QStringLiteral("%1 <=> %2").arg(Quoted_identifier(column.Org_name), placeholder);
}

QVariant Written_key_value(const TResult_field& column, const QVariant& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (column.Type != MYSQL_TYPE_FLOAT || Is_null(value) || !ok) return value;
  return static_cast<double>(static_cast<float>(number));
}

// A character set's name as the server spells it now ("utf8" is MariaDB's older name of utf8mb3).
QString Set_name(QString name) {
  name = name.toLower();
  return name == QLatin1String("utf8") ? QStringLiteral("utf8mb3") : name;
}

// The set a column's bytes arrived in, as its own field definition says; empty when unknown.
QString Arriving_set(const TResult_field& field) {
  if (field.Charset == 63) return QStringLiteral("binary");
  const MARIADB_CHARSET_INFO* set = mariadb_get_charset_by_nr(field.Charset);
  return set != nullptr && set->csname != nullptr ? Set_name(QString::fromLatin1(set->csname))
                                                  : QString();
}

// Whether every character a column of `column_set` holds arrives as itself in `arriving`.
bool Arrives_whole(const QString& arriving, const QString& column_set) {
  if (arriving == column_set || arriving == QLatin1String("utf8mb4")) return true;
  if (column_set == QLatin1String("ascii") || column_set == QLatin1String("binary")) return true;
  // utf8mb3 holds the whole Basic Multilingual Plane, all that the other sets can hold.
  static const QStringList beyond_the_plane = {QStringLiteral("utf8mb4"), QStringLiteral("utf16"),
                                               QStringLiteral("utf16le"), QStringLiteral("utf32"),
                                               QStringLiteral("gb18030")};
  return arriving == QLatin1String("utf8mb3") && !column_set.isEmpty() &&
         !beyond_the_plane.contains(column_set);
}

// The set the names of a result (databases, tables, columns) arrived in. Field definitions name
// no set for the names, but the server sends them in the session's result set, as it sends every
// text column's bytes: a text column's set is theirs; without one, the set the session tracks now.
QString Names_set(const TUniConnection& connection, const QVector<TResult_field>& fields) {
  for (const TResult_field& field : fields) {
    const QString set = Arriving_set(field);
    if (Is_text_column(field) && !set.isEmpty() && set != QLatin1String("binary")) return set;
  }
  return Set_name(connection.Session_state().Results_encoding.Charset());
}

// Runs one statement of the post. An error the connection's handler silenced still ends the post.
TUniConnection::TRun_result Send(TUniConnection& connection, QObject* sender, const QString& sql,
                                 const TUniParams& params = {}) {
  const TPrepared_statement statement = TPrepared_statement::Prepare(
      sql, params, connection.Text_encoding(), connection.Session_state().Quoting);
  std::optional<TUniConnection::TRun_result> run = connection.Run(sender, sql, statement.Bytes());
  if (!run) throw EUniError(QStringLiteral("сервер не выполнил запрос"));
  return std::move(*run);
}

int Column_named(const TResult_set& set, const char* name) {
  for (int i = 0; i < set.Fields.size(); ++i) {
    if (set.Fields.at(i).Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
  }
  throw EUniError(QStringLiteral("в ответе сервера нет столбца «%1»").arg(QLatin1String(name)));
}

// The table a result comes from, as its field metadata tells; refuses, sending nothing, a result
// that is not plain columns of one table, each once.
struct TTarget {
  QString Database;
  QString Table;
};

// The server's metadata alone would name the alias of a derived table or a common table
// expression as the table: the data set's own statement, read by the layer, must be a plain read
// of one table, and the metadata must name that table for every column.
TTarget Target_of(const TUniConnection& connection, const QString& statement,
                  const QVector<TResult_field>& fields) {
  QString why_not;
  const std::optional<TTable_read> read =
      Single_table_read(statement, connection.Session_state().Quoting, why_not);
  const QString not_one_table = QStringLiteral("запрос читает не одну таблицу целиком (%1)");
  if (!read) throw Refusal(not_one_table.arg(why_not));
  if (fields.isEmpty()) throw Refusal(QStringLiteral("в результате нет столбцов"));
  const TResult_field& first = fields.first();
  const QString names_set = Names_set(connection, fields);
  for (int i = 0; i < fields.size(); ++i) {
    const TResult_field& column = fields.at(i);
    const auto differs = [](const QString& a, const QString& b) {
      return a.compare(b, Qt::CaseInsensitive) != 0;
    };
    if (!column.Org_table.isEmpty() &&
        (differs(column.Org_table, read->Table) || differs(column.Table, read->Alias) ||
         (!read->Database.isEmpty() && differs(column.Database, read->Database)))) {
      throw Refusal(not_one_table.arg(
          QStringLiteral("сервер относит столбец «%1» к таблице «%2.%3», а запрос читает «%4»")
              .arg(column.Name, column.Database, column.Org_table,
                   read->Database.isEmpty() ? read->Table
                                            : read->Database + QLatin1Char('.') + read->Table)));
    }
    if (column.Org_name.isEmpty() || column.Org_table.isEmpty() || column.Database.isEmpty()) {
      throw Refusal(
          QStringLiteral("столбец «%1» — не столбец таблицы (выражение или результат без таблицы)")
              .arg(column.Name));
    }
    // A self-join names one table twice under two aliases: the table's name alone is not enough.
    if (column.Database != first.Database || column.Org_table != first.Org_table ||
        column.Table != first.Table) {
      throw Refusal(QStringLiteral("столбцы «%1» и «%2» взяты из разных таблиц")
                        .arg(first.Name, column.Name));
    }
    for (int j = 0; j < i; ++j) {
      if (fields.at(j).Org_name.compare(column.Org_name, Qt::CaseInsensitive) == 0) {
        throw Refusal(
            QStringLiteral("столбец «%1» таблицы встречается в результате дважды (%2 и %3)")
                .arg(column.Org_name, fields.at(j).Name, column.Name));
      }
    }
    // The server keeps names in utf8mb3; in a smaller set each character the set lacks arrives
    // as '?', so a '?' may stand for another character.
    if (!Arrives_whole(names_set, QStringLiteral("utf8mb3"))) {
      for (const QString& name : {column.Database, column.Org_table, column.Org_name}) {
        if (name.contains(QLatin1Char('?'))) {
          throw Refusal(
              QStringLiteral("имя «%1» могло прийти неточно: знак, которого нет в "
                             "кодировке %2, в которой пришли имена, сервер передаёт "
                             "как «?»")
                  .arg(name, names_set.isEmpty() ? QStringLiteral("(неизвестной)") : names_set));
        }
      }
    }
  }
  return {first.Database, first.Org_table};
}

// The result's positions of a whole key of the table: the primary key, or else the first unique
// key of NOT NULL columns, each column of it in the result. Learned from the server's index list,
// which holds at most 64 keys of at most 32 columns each (the server's own limits).
QVector<int> Key_of(TUniConnection& connection, QObject* sender, const TTarget& target,
                    const QVector<TResult_field>& fields) {
  const QString table =
      Quoted_identifier(target.Database) + QLatin1Char('.') + Quoted_identifier(target.Table);
  TResult_set indexes;
  try {
    std::optional<TResult_set> rows =
        Send(connection, sender,
             QStringLiteral("SHOW INDEX FROM %1 WHERE Non_unique = 0").arg(table))
            .Rows;
    if (rows) indexes = std::move(*rows);
  } catch (const EUniError& error) {
    // A derived table carries its alias as its table name: no such table on the server.
    if (error.Error_code() != ER_NO_SUCH_TABLE || !connection.Connected()) throw;
    throw Refusal(QStringLiteral("таблицы «%1.%2» нет на сервере (производная таблица)")
                      .arg(target.Database, target.Table));
  }

  struct TPart {
    int Sequence;
    QString Column;
    bool Nullable;
  };
  QStringList names;  // in the server's order: PRIMARY first
  QMap<QString, QVector<TPart>> keys;
  if (!indexes.Fields.isEmpty()) {
    const int key_name = Column_named(indexes, "Key_name");
    const int sequence = Column_named(indexes, "Seq_in_index");
    const int column = Column_named(indexes, "Column_name");
    const int nullable = Column_named(indexes, "Null");
    for (const QVector<QVariant>& row : indexes.Rows) {
      const QString name = row.at(key_name).toString();
      if (!keys.contains(name)) names.append(name);
      keys[name].append(
          {row.at(sequence).toInt(), row.at(column).toString(),
           row.at(nullable).toString().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0});
    }
  }
  names.sort();  // "PRIMARY" would sort anywhere; it is taken first below
  if (names.removeAll(QStringLiteral("PRIMARY")) > 0) names.prepend(QStringLiteral("PRIMARY"));

  QStringList why_not;
  for (const QString& name : names) {
    QVector<TPart> parts = keys.value(name);
    std::sort(parts.begin(), parts.end(),
              [](const TPart& a, const TPart& b) { return a.Sequence < b.Sequence; });
    QVector<int> positions;
    QString missing;
    for (const TPart& part : parts) {
      const auto found = std::find_if(fields.begin(), fields.end(), [&](const TResult_field& f) {
        return f.Org_name.compare(part.Column, Qt::CaseInsensitive) == 0;
      });
      if (part.Column.isEmpty()) {
        missing = QStringLiteral("ключ по выражению");
      } else if (part.Nullable) {
        missing = QStringLiteral("столбец «%1» допускает NULL").arg(part.Column);
      } else if (found == fields.end()) {
        missing = QStringLiteral("в результате нет столбца «%1»").arg(part.Column);
      }
      if (!missing.isEmpty()) break;
      positions.append(static_cast<int>(found - fields.begin()));
    }
    if (missing.isEmpty() && !positions.isEmpty()) return positions;
    why_not.append(QStringLiteral("%1: %2").arg(name == QLatin1String("PRIMARY")
                                                    ? QStringLiteral("первичный ключ")
                                                    : QStringLiteral("ключ «%1»").arg(name),
                                                missing));
  }
  if (why_not.isEmpty()) {
    throw Refusal(QStringLiteral("у таблицы «%1» нет ни первичного ключа, ни уникального ключа")
                      .arg(target.Table));
  }
  throw Refusal(QStringLiteral("строка таблицы «%1» не определяется результатом целиком (%2)")
                    .arg(target.Table, why_not.join(QStringLiteral("; "))));
}

// Refuses a row whose key or matched text may not be what the server holds: a '?' that arrived in
// a set smaller than the column's (the set each column's own definition names, whatever the
// session was thought to use) may stand for any character that set cannot carry, and would match
// a row that really holds '?'.
void Check_read_exactly(TUniConnection& connection, QObject* sender, const TTarget& target,
                        const QVector<TResult_field>& fields, const QVector<QVariant>& read,
                        const QVector<int>& matched) {
  QVector<int> doubtful;
  for (const int i : matched) {
    const QVariant& value = read.at(i);
    if (Is_text_column(fields.at(i)) && value.typeId() == QMetaType::QString &&
        value.toString().contains(QLatin1Char('?')) &&
        Arriving_set(fields.at(i)) != QLatin1String("utf8mb4"))
      doubtful.append(i);
  }
  if (doubtful.isEmpty()) return;

  // The columns' own character sets; at most 4096 columns a table (the server's limit).
  const QString table =
      Quoted_identifier(target.Database) + QLatin1Char('.') + Quoted_identifier(target.Table);
  const std::optional<TResult_set> columns =
      Send(connection, sender, QStringLiteral("SHOW FULL COLUMNS FROM %1").arg(table)).Rows;
  QMap<QString, QString> charset_of;
  if (columns && !columns->Fields.isEmpty()) {
    const int field = Column_named(*columns, "Field");
    const int collation = Column_named(*columns, "Collation");
    for (const QVector<QVariant>& row : columns->Rows) {
      charset_of.insert(row.at(field).toString().toLower(),
                        Set_name(row.at(collation).toString().section(QLatin1Char('_'), 0, 0)));
    }
  }
  for (const int i : doubtful) {
    const QString arriving = Arriving_set(fields.at(i));
    if (Arrives_whole(arriving, charset_of.value(fields.at(i).Org_name.toLower()))) continue;
    throw Refusal(
        QStringLiteral("значение столбца «%1» могло прийти неточно: знак, которого нет в кодировке "
                       "%2, в которой пришло значение, сервер передаёт как «?», и по такому "
                       "значению можно найти другую строку")
            .arg(fields.at(i).Name,
                 arriving.isEmpty() ? QStringLiteral("(неизвестной)") : arriving));
  }
}

// Refuses, before anything is sent, an edited value that cannot be sent, naming its column.
void Check_sendable(const TUniConnection& connection, const QVector<TResult_field>& fields,
                    const QVector<QVariant>& edited, const QVector<int>& changed) {
  const QString placeholder = QStringLiteral("Параметр «v»");
  for (const int i : changed) {
    TUniParams value;
    Add_param(value, QStringLiteral("v"), fields.at(i), edited.at(i));
    try {
      TPrepared_statement::Prepare(QStringLiteral("SELECT :v"), value, connection.Text_encoding(),
                                   connection.Session_state().Quoting);
    } catch (const EUniError& error) {
      QString text = error.Message();
      if (text.startsWith(placeholder))
        text.replace(0, placeholder.size(),
                     QStringLiteral("Значение столбца «%1»").arg(fields.at(i).Name));
      throw ERefusal(Without_not_sent(text));
    }
  }
}

// The row's key, learned from the server, with every key and matched value checked to have
// been read exactly. What is asked here only reads; a failure has written nothing.
QVector<int> Learn_key(TUniConnection& connection, QObject* sender, const TTarget& target,
                       const QVector<TResult_field>& fields, const QVector<QVariant>& read,
                       const QVector<int>& changed) {
  try {
    if (!connection.Ensure_connected())
      throw EUniError(QStringLiteral("нет соединения с базой данных"));
    const QVector<int> key = Key_of(connection, sender, target, fields);
    QVector<int> matched = key;
    for (const int i : changed) {
      if (!matched.contains(i)) matched.append(i);
    }
    Check_read_exactly(connection, sender, target, fields, read, matched);
    return key;
  } catch (const ERefusal&) {
    throw;
  } catch (const EUniError& error) {
    throw ERefusal(error.Message(), error.Error_code(), error.Sql_state());
  }
}

// Encodes a statement of the post before anything is written; a value read that cannot go back
// (a byte the session's set leaves undefined arrives as U+FFFD) refuses the post.
void Check_encodable(const TUniConnection& connection, const QString& sql,
                     const TUniParams& params) {
  try {
    TPrepared_statement::Prepare(sql, params, connection.Text_encoding(),
                                 connection.Session_state().Quoting);
  } catch (const EUniError& error) {
    throw Refusal(QStringLiteral("прочитанное значение нельзя передать серверу обратно (%1)")
                      .arg(Without_not_sent(error.Message())));
  }
}

// A savepoint name no caller holds: a fixed word could be the caller's own savepoint, which the
// post's release would take away. A random part per process and a count per post.
QString Savepoint_name() {
  static const quint64 process = QRandomGenerator::system()->generate64();
  static std::atomic<quint64> count{0};
  return QStringLiteral("velm_post_%1_%2").arg(process, 16, 16, QLatin1Char('0')).arg(++count);
}

// The post's own transaction, or a savepoint inside the caller's open one, so that a post that
// cannot be kept whole is undone whole. Whether one is open comes from the server's status of the
// last reply. The post's own transaction is opened by switching autocommit off, never by START
// TRANSACTION, which would release the caller's table locks (LOCK TABLES); autocommit is switched
// back on when the post ends.
class TPost_transaction {
 public:
  TPost_transaction(TUniConnection& connection, QObject* sender)
      : connection_(connection), sender_(sender) {}

  void Begin() {
    const TSession_state session = connection_.Session_state();
    // With autocommit off the caller's statements are one transaction until its COMMIT: the post
    // joins it, as inside an open one.
    nested_ = session.In_transaction || !session.Autocommit;
    if (nested_) {
      savepoint_ = Savepoint_name();
      Send(connection_, sender_, QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
      autocommit_off_ = true;
      Send(connection_, sender_, QStringLiteral("SET SESSION autocommit = 0"));
    }
  }

  void Commit() {
    if (nested_) {
      Send(connection_, sender_, QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
      return;
    }
    Send(connection_, sender_, QStringLiteral("COMMIT"));
    Restore_autocommit();
  }

  enum class TOutcome { Undone, Kept, Unknown };
  struct TUndo {
    TOutcome Outcome;
    QString Text;
  };
  // Undoes what the post wrote; says what became of it.
  TUndo Undo() {
    if (!connection_.Connected()) {
      End_own_lost_transaction();
      return {TOutcome::Undone, Lost_text()};
    }
    try {
      const TUniConnection::TRun_result undone =
          Send(connection_, sender_,
               nested_ ? QStringLiteral("ROLLBACK TO SAVEPOINT %1; SHOW WARNINGS").arg(savepoint_)
                       : QStringLiteral("ROLLBACK; SHOW WARNINGS"));
      if (nested_) Send(connection_, sender_, QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
      Restore_autocommit();
      if (undone.Rows && !undone.Rows->Fields.isEmpty()) {
        const int code = Column_named(*undone.Rows, "Code");
        for (const QVector<QVariant>& row : undone.Rows->Rows) {
          if (row.at(code).toUInt() == ER_WARNING_NOT_COMPLETE_ROLLBACK) {
            return {TOutcome::Kept,
                    QStringLiteral("отменить запись нельзя: таблица не поддерживает транзакций")};
          }
        }
      }
      return {TOutcome::Undone, kNothing_written};
    } catch (const EUniError& error) {
      if (!connection_.Connected()) {
        End_own_lost_transaction();
        return {TOutcome::Undone, Lost_text()};
      }
      Restore_autocommit();
      return {TOutcome::Unknown,
              QStringLiteral("отменить запись не удалось (%1); записано ли что-нибудь, неизвестно")
                  .arg(error.Message())};
    }
  }

  // A session lost before its commit keeps nothing of its transaction: the server rolls it back.
  QString Lost_text() const {
    return nested_ ? QStringLiteral(
                         "открытая транзакция потеряна вместе с соединением, ничего из "
                         "неё не сохранено")
                   : kNothing_written;
  }

  bool Nested() const { return nested_; }

  // The session keeps refusing statements after losing an open transaction until that
  // transaction's owner ends it; the post's own transaction is the post's to end (the session
  // does not send its ROLLBACK where the server already rolled it back). A new session has
  // autocommit on; the same one still has it off, and Restore_autocommit switches it back.
  void End_own_lost_transaction() {
    if (nested_) return;
    if (!connection_.Connected()) autocommit_off_ = false;
    try {
      Send(connection_, sender_, QStringLiteral("ROLLBACK"));
    } catch (const EUniError&) {
      // Nothing is left to undo; the next statement reports whatever the session holds.
    }
    if (!connection_.Connected()) autocommit_off_ = false;
  }

  // Begins; a failure has written nothing.
  void Begin(const TPost_words& words) {
    try {
      Begin();
    } catch (const EUniError& error) {
      const bool lost = !connection_.Connected() && nested_;
      if (!connection_.Connected()) autocommit_off_ = false;
      Restore_autocommit();
      throw EUniError(
          QStringLiteral("%1: %2; %3")
              .arg(words.Undone, error.Message(), lost ? Lost_text() : kNothing_written),
          error.Error_code(), error.Sql_state());
    }
  }

  // Undoes the write; the error leads with what became of the row.
  EUniError Failure(const TPost_words& words, const QString& why, unsigned code = 0,
                    const QString& state = {}) {
    const TUndo undo = Undo();
    const QString& lead = undo.Outcome == TOutcome::Undone ? words.Undone
                          : undo.Outcome == TOutcome::Kept ? words.Kept
                                                           : words.Unknown;
    return EUniError(QStringLiteral("%1: %2; %3").arg(lead, why, undo.Text), code, state);
  }

  // The server's error of a statement of the post. Where the server rolled the whole transaction
  // back (a deadlock), the caller's own transaction is gone with it: its error goes to the caller
  // unchanged; the post's own transaction kept nothing.
  EUniError Failure(const TPost_words& words, const EUniError& error) {
    if (error.Transaction_rolled_back() && nested_) return error;
    // The server rolls back the whole transaction of a deadlock's victim, the caller's work
    // before the post with it; the savepoint is gone too.
    if (error.Error_code() == ER_LOCK_DEADLOCK && nested_) {
      return EUniError(QStringLiteral("%1: %2; сервер отменил всю открытую транзакцию, ничего из "
                                      "неё не сохранено")
                           .arg(words.Undone, error.Message()),
                       error.Error_code(), error.Sql_state(), true);
    }
    if (error.Transaction_rolled_back() || error.Error_code() == ER_LOCK_DEADLOCK) {
      End_own_lost_transaction();
      Restore_autocommit();
      return EUniError(
          QStringLiteral("%1: %2; %3").arg(words.Undone, error.Message(), kNothing_written),
          error.Error_code(), error.Sql_state());
    }
    return Failure(words, error.Message(), error.Error_code(), error.Sql_state());
  }

  void Commit(const TPost_words& words) {
    try {
      Commit();
    } catch (const EUniError& error) {
      // A commit whose answer was lost may or may not have been kept; the session's own text
      // of a lost transaction would claim more than anyone knows.
      if (!connection_.Connected() && !nested_) {
        End_own_lost_transaction();
        throw EUniError(QStringLiteral("%1: связь с сервером потеряна во время COMMIT (%2); "
                                       "сохранено ли изменение, неизвестно")
                            .arg(words.Unknown)
                            .arg(error.Error_code()),
                        error.Error_code(), error.Sql_state());
      }
      throw Failure(words, error);
    }
  }

 private:
  // Switches autocommit back on after the post's own transaction, over the same session only.
  void Restore_autocommit() {
    if (!autocommit_off_ || !connection_.Connected()) return;
    autocommit_off_ = false;
    try {
      Send(connection_, sender_, QStringLiteral("SET SESSION autocommit = 1"));
    } catch (const EUniError&) {
      // The session's own error handling has reported it; the post's outcome stands.
    }
  }

  TUniConnection& connection_;
  QObject* sender_;
  bool nested_ = false;
  bool autocommit_off_ = false;  // the post switched it off and has not yet switched it back
  QString savepoint_;
};

QString Warning_text(const TResult_set& warnings) {
  const int level = Column_named(warnings, "Level");
  const int code = Column_named(warnings, "Code");
  const int message = Column_named(warnings, "Message");
  QStringList texts;
  for (const QVector<QVariant>& row : warnings.Rows) {
    texts.append(
        QStringLiteral("%1 %2: %3")
            .arg(row.at(level).toString(), row.at(code).toString(), row.at(message).toString()));
  }
  return texts.join(QStringLiteral("; "));
}

}  // namespace

namespace {

// Sends one statement of the post; a server error undoes what the transaction wrote.
TUniConnection::TRun_result Send_in(TPost_transaction& transaction, const TPost_words& words,
                                    TUniConnection& connection, QObject* sender, const QString& sql,
                                    const TUniParams& params) {
  try {
    return Send(connection, sender, sql, params);
  } catch (const EUniError& error) {
    throw transaction.Failure(words, error);
  }
}

// The rows a write matched. An UPDATE's affected rows are the rows it changed; its info line
// ("Rows matched: 1  Changed: 0  Warnings: 0") gives the rows matched. A DELETE's affected rows are
// the rows it matched, and it has no info line.
quint64 Matched_rows(const TUniConnection::TRun_result& run) {
  static const QRegularExpression matched(QStringLiteral(R"(^Rows matched: (\d+))"));
  const QRegularExpressionMatch match = matched.match(QString::fromLatin1(run.Info));
  bool ok = false;
  const quint64 rows = match.hasMatch() ? match.captured(1).toULongLong(&ok) : 0;
  return ok ? rows : run.Affected_rows;
}

// Sends the write, which must touch exactly the one row and draw no warning.
void Write_one_row(TPost_transaction& transaction, const TPost_words& words,
                   TUniConnection& connection, QObject* sender, const QString& sql,
                   const TUniParams& params) {
  const TUniConnection::TRun_result run =
      Send_in(transaction, words, connection, sender, sql, params);
  // Rows matched, not only changed: 0 when the row is gone.
  const quint64 matched = Matched_rows(run);
  if (matched == 0) throw transaction.Failure(words, words.None);
  if (matched != 1) throw transaction.Failure(words, words.Many.arg(matched));
  // A server that is not strict stores less than it was given and says so only in a warning.
  if (run.Rows && !run.Rows->Rows.isEmpty()) {
    throw transaction.Failure(
        words, QStringLiteral("сервер предупредил: %1").arg(Warning_text(*run.Rows)));
  }
}

QVector<QVariant> Update_row(TUniConnection& connection, QObject* sender, const QString& statement,
                             const QVector<TResult_field>& fields, const QVector<QVariant>& read,
                             const QVector<QVariant>& edited) {
  QVector<int> changed;
  for (int i = 0; i < fields.size(); ++i) {
    if (!Same_value(read.at(i), edited.at(i))) changed.append(i);
  }
  if (changed.isEmpty()) return edited;  // nothing changed, nothing to write

  const TTarget target = Target_of(connection, statement, fields);
  Check_sendable(connection, fields, edited, changed);
  const QVector<int> key = Learn_key(connection, sender, target, fields, read, changed);
  QVector<int> matched = key;
  for (const int i : changed) {
    if (!matched.contains(i)) matched.append(i);
  }

  // Only the columns the user changed are written, and only while the row holds its key and
  // what was read of those columns: another session's change to any other column survives, and
  // its change to one of these, or the row's deletion, makes the post fail instead.
  // Every value goes in as a parameter, so it is quoted like any other value.
  const QString table =
      Quoted_identifier(target.Database) + QLatin1Char('.') + Quoted_identifier(target.Table);
  QStringList assignments;
  QStringList conditions;
  TUniParams params;
  for (const int i : changed) {
    const QString name = QStringLiteral("v%1").arg(i);
    assignments.append(
        QStringLiteral("%1 = :%2").arg(Quoted_identifier(fields.at(i).Org_name), name));
    Add_param(params, name, fields.at(i), edited.at(i));
  }
  for (const int i : matched) {
    const QString name = QStringLiteral("o%1").arg(i);
    conditions.append(Read_value_condition(fields.at(i), QLatin1Char(':') + name));
    Add_param(params, name, fields.at(i), read.at(i));
  }
  // The warnings of the update itself, read in the same round trip.
  const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3; SHOW WARNINGS")
                             .arg(table, assignments.join(QStringLiteral(", ")),
                                  conditions.join(QStringLiteral(" AND ")));

  // The row as it now stands, found by its key as written.
  QStringList columns;
  QStringList key_conditions;
  TUniParams key_params;
  for (const TResult_field& field : fields) columns.append(Quoted_identifier(field.Org_name));
  // A key column left as read is found as read: a FLOAT key's text names no float.
  for (const int i : key) {
    const QString name = QLatin1Char(':') + QStringLiteral("k%1").arg(i);
    const bool written = changed.contains(i);
    key_conditions.append(written ? Written_value_condition(fields.at(i), name)
                                  : Read_value_condition(fields.at(i), name));
    Add_param(key_params, name.mid(1), fields.at(i),
              written ? Written_key_value(fields.at(i), edited.at(i)) : read.at(i));
  }
  const QString reread = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                             .arg(columns.join(QStringLiteral(", ")), table,
                                  key_conditions.join(QStringLiteral(" AND ")));
  // Both are encoded before anything is written, so that a value that cannot be sent writes
  // nothing.
  Check_encodable(connection, update, params);
  Check_encodable(connection, reread, key_params);

  const TPost_words& words = Update_words();
  TPost_transaction transaction(connection, sender);
  transaction.Begin(words);
  Write_one_row(transaction, words, connection, sender, update, params);
  const std::optional<TResult_set> row =
      Send_in(transaction, words, connection, sender, reread, key_params).Rows;
  if (!row || row->Rows.size() != 1 || row->Rows.first().size() != fields.size()) {
    throw transaction.Failure(words,
                              QStringLiteral("записанная строка не найдена снова по её ключу"));
  }
  transaction.Commit(words);
  return row->Rows.first();
}

// Deletes the row by its whole key as read, while the row still holds it.
void Delete_row(TUniConnection& connection, QObject* sender, const QString& statement,
                const QVector<TResult_field>& fields, const QVector<QVariant>& read) {
  const TTarget target = Target_of(connection, statement, fields);
  const QVector<int> key = Learn_key(connection, sender, target, fields, read, {});
  QStringList conditions;
  TUniParams params;
  for (const int i : key) {
    const QString name = QStringLiteral("o%1").arg(i);
    conditions.append(Read_value_condition(fields.at(i), QLatin1Char(':') + name));
    Add_param(params, name, fields.at(i), read.at(i));
  }
  const QString sql = QStringLiteral("DELETE FROM %1.%2 WHERE %3; SHOW WARNINGS")
                          .arg(Quoted_identifier(target.Database), Quoted_identifier(target.Table),
                               conditions.join(QStringLiteral(" AND ")));
  Check_encodable(connection, sql, params);

  const TPost_words& words = Delete_words();
  TPost_transaction transaction(connection, sender);
  transaction.Begin(words);
  Write_one_row(transaction, words, connection, sender, sql, params);
  transaction.Commit(words);
}

// A refusal found before anything was sent that writes, in the operation's own words.
template <typename TBody>
auto Refusing(const TPost_words& words, TBody body) {
  try {
    return body();
  } catch (const ERefusal& refusal) {
    throw EUniError(
        QStringLiteral("%1: %2; %3").arg(words.Refused, refusal.Message(), kNothing_written),
        refusal.Error_code(), refusal.Sql_state());
  }
}

}  // namespace

QVector<QVariant> TRow_post::Update(TUniConnection& connection, QObject* sender,
                                    const QString& statement, const QVector<TResult_field>& fields,
                                    const QVector<QVariant>& read,
                                    const QVector<QVariant>& edited) {
  return Refusing(Update_words(),
                  [&] { return Update_row(connection, sender, statement, fields, read, edited); });
}

void TRow_post::Delete(TUniConnection& connection, QObject* sender, const QString& statement,
                       const QVector<TResult_field>& fields, const QVector<QVariant>& read) {
  Refusing(Delete_words(), [&] { Delete_row(connection, sender, statement, fields, read); });
}
