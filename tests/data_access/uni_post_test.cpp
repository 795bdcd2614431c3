// Posting an edited row back to its table, against the test server: which results can be posted,
// the transaction each post runs in, and what the server stored afterwards.

#include "server_test_support.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include <QElapsedTimer>

#include "fault_proxy.h"
#include "message_box_answerer.h"
#include "qt_printers.h"
#include "second_session.h"
#include "uni_sql_monitor.h"
#include "velm_application.h"

namespace {

// A table of the test's own in the database velm; the other session made it and drops it.
class TPost_table {
 public:
  TPost_table(TSecond_session& other, const char* suffix, const QString& definition)
      : other_(other), name_(QStringLiteral("velm.post_%1_%2").arg(suffix).arg(::getpid())) {
    other_.Run(
        QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 %2").arg(name_, definition));
  }
  ~TPost_table() { other_.Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name_)); }
  const QString& Name() const { return name_; }
  // %1 in sql is the table.
  QVariant Run(const QString& sql) { return other_.Run(sql.arg(name_)); }

 private:
  TSecond_session& other_;
  QString name_;
};

// The statements a connection sends while it lives.
class TStatement_trace {
 public:
  TStatement_trace() {
    monitor_.Options = {false, false, true, false};
    monitor_.On_SQL = [this](QObject*, const QString& text, TTrace_flag flag) {
      if (flag == TTrace_flag::Execute) texts.append(text);
    };
  }
  bool Wrote() const {
    return std::any_of(texts.begin(), texts.end(), [](const QString& text) {
      return text.startsWith(QLatin1String("UPDATE")) ||
             text.startsWith(QLatin1String("START TRANSACTION")) ||
             text.startsWith(QLatin1String("SET SESSION autocommit")) ||
             text.startsWith(QLatin1String("SAVEPOINT"));
    });
  }
  QStringList texts;

 private:
  TUniSQLMonitor monitor_;
};

// Posts one edit and gives the error text, empty when the post succeeded.
QString Post_edit(TUniQuery& query, const QString& column, const QVariant& value) {
  query.Edit();
  query.Field_by_name(column)->Set_value(value);
  try {
    query.Post();
    return {};
  } catch (const EDatabaseError& error) {
    return error.Message();
  }
}

// Posts one edit and gives the layer's error, with its code and flags; none when it succeeded.
std::optional<EUniError> Post_edit_error(TUniQuery& query, const QString& column,
                                         const QVariant& value) {
  query.Edit();
  query.Field_by_name(column)->Set_value(value);
  try {
    query.Post();
    return std::nullopt;
  } catch (const EUniError& error) {
    return error;
  }
}

// Opens sql on a query of the connection.
void Open_query(TUniQuery& query, TUniConnection& connection, const QString& sql) {
  query.Set_connection(&connection);
  query.Set_SQL(sql);
  query.Open();
}

}  // namespace

using UniPost = TServer_test;

// The post names its row by a whole key; anything less is refused before a write is sent, and
// every row stays as it was.
TEST_F(UniPost, AResultWithoutAWholeKeyOfOneTableIsReadOnly) {
  TSecond_session other(server);
  TPost_table composite(other, "composite",
                        QStringLiteral("(a INT NOT NULL, b INT NOT NULL, s VARCHAR(20), PRIMARY "
                                       "KEY (a, b)) CHARACTER SET cp1251"));
  TPost_table unique(other, "unique",
                     QStringLiteral("(a INT NOT NULL, b INT NOT NULL, s VARCHAR(20), UNIQUE (a, "
                                    "b)) CHARACTER SET cp1251"));
  TPost_table nullable(
      other, "nullable",
      QStringLiteral("(a INT NULL, s VARCHAR(20), UNIQUE (a)) CHARACTER SET cp1251"));
  TPost_table keyless(other, "keyless",
                      QStringLiteral("(a INT, s VARCHAR(20)) CHARACTER SET cp1251"));
  for (TPost_table* table : {&composite, &unique, &nullable, &keyless}) {
    table->Run(table == &nullable || table == &keyless
                   ? QStringLiteral("INSERT INTO %1 VALUES (1, 'x'), (2, 'x'), (3, 'x')")
                   : QStringLiteral("INSERT INTO %1 VALUES (1, 1, 'x'), (1, 2, 'x'), (1, 3, 'x'), "
                                    "(2, 1, 'x')"));
  }
  const QString c = composite.Name();
  const QString view = c + QStringLiteral("_view");
  other.Run(QStringLiteral("CREATE OR REPLACE VIEW %1 AS SELECT a, b, s FROM %2").arg(view, c));
  struct TCase {
    const char* name;
    QString select;
    const char* why;     // in the error text
    bool sends_nothing;  // refused from the result's own description
  };
  const TCase cases[] = {
      {"part of a composite primary key", QStringLiteral("SELECT a, s FROM %1 WHERE a = 1").arg(c),
       "в результате нет столбца «b»", false},
      {"part of a unique NOT NULL key",
       QStringLiteral("SELECT a, s FROM %1 WHERE a = 1").arg(unique.Name()),
       "в результате нет столбца «b»", false},
      {"a unique key that allows NULL",
       QStringLiteral("SELECT a, s FROM %1 WHERE a = 1").arg(nullable.Name()), "допускает NULL",
       false},
      {"no key at all", QStringLiteral("SELECT a, s FROM %1 WHERE a = 1").arg(keyless.Name()),
       "нет ни первичного ключа, ни уникального ключа", false},
      {"a join",
       QStringLiteral("SELECT x.a, x.b, y.s FROM %1 x JOIN %2 y ON y.a = x.a AND y.b = x.b")
           .arg(c, unique.Name()),
       "запрос читает не одну таблицу целиком", true},
      {"a self-join",
       QStringLiteral("SELECT x.a, x.b, y.s FROM %1 x JOIN %1 y ON y.a = x.a AND y.b = x.b + 1")
           .arg(c),
       "запрос читает не одну таблицу целиком", true},
      {"a column read twice", QStringLiteral("SELECT a, b, s, s AS t FROM %1").arg(c),
       "встречается в результате дважды", true},
      {"an expression", QStringLiteral("SELECT a, b, CONCAT(s, '') AS s FROM %1").arg(c),
       "не только столбцы таблицы", true},
      {"a union", QStringLiteral("SELECT a, b, s FROM %1 UNION SELECT a, b, s FROM %1").arg(c),
       "«UNION» после таблицы", true},
      {"a view", QStringLiteral("SELECT a, b, s FROM %1").arg(view),
       "нет ни первичного ключа, ни уникального ключа", false},
      {"a derived table",
       QStringLiteral("SELECT a, b, s FROM (SELECT a, b, s FROM %1) AS d").arg(c),
       "производная таблица", true},
  };
  const QString before =
      composite
          .Run(QStringLiteral(
              "SELECT GROUP_CONCAT(CONCAT_WS(',', a, b, s) ORDER BY a, b SEPARATOR ';') FROM %1"))
          .toString();
  for (const TCase& test : cases) {
    TUniQuery query;
    Open_query(query, connection, test.select);
    TStatement_trace trace;
    const QString error = Post_edit(query, QStringLiteral("s"), QStringLiteral("изменено"));
    EXPECT_TRUE(error.contains(QStringLiteral("строку нельзя сохранить")) &&
                error.contains(QString::fromUtf8(test.why)) &&
                error.endsWith(QStringLiteral("ничего не записано")))
        << test.name << ": " << error.toStdString();
    EXPECT_EQ(query.State(), TDataset_state::Edit) << test.name;
    EXPECT_FALSE(trace.Wrote()) << test.name << ": " << trace.texts.join('|').toStdString();
    if (test.sends_nothing) {
      EXPECT_TRUE(trace.texts.isEmpty())
          << test.name << ": " << trace.texts.join('|').toStdString();
    }
    for (TPost_table* table : {&composite, &unique, &nullable, &keyless}) {
      EXPECT_EQ(table->Run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE s <> 'x'")).toInt(), 0)
          << test.name << ": " << table->Name().toStdString() << " was changed";
    }
  }
  other.Run(QStringLiteral("DROP VIEW %1").arg(view));
  EXPECT_EQ(composite
                .Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(',', a, b, s) ORDER BY a, b "
                                    "SEPARATOR ';') FROM %1"))
                .toString(),
            before);

  // With its whole key the same result posts, and only its own row changes.
  for (TPost_table* table : {&composite, &unique}) {
    TUniQuery query;
    Open_query(query, connection,
               QStringLiteral("SELECT s, b, a FROM %1 WHERE a = 1 AND b = 2").arg(table->Name()));
    EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("изменено")).toStdString(), "")
        << table->Name().toStdString();
    EXPECT_EQ(table
                  ->Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(a, b) ORDER BY a, b) FROM %1 "
                                       "WHERE s = 'изменено'"))
                  .toString(),
              QStringLiteral("12"))
        << table->Name().toStdString();
  }
}

// An edited column whose old value another row shares: the key alone picks the row.
TEST_F(UniPost, AnOldValueThatAnotherRowSharesChangesOnlyTheRowPosted) {
  TSecond_session other(server);
  TPost_table table(other, "shared",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  table.Run(QStringLiteral("INSERT INTO %1 VALUES (1, 'одно'), (2, 'одно'), (3, 'одно')"));
  TUniQuery query;
  Open_query(query, connection,
             QStringLiteral("SELECT id, s FROM %1 WHERE id = 2").arg(table.Name()));
  EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("другое")).toStdString(), "");
  EXPECT_EQ(table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, s) ORDER BY id) FROM %1"))
                .toString(),
            QStringLiteral("1одно,2другое,3одно"));
}

// A server that is not strict stores less than it was given and only warns: the post is undone
// and fails with the warning's text; a strict server refuses with its error. Either way the row
// keeps what it held, and the data set keeps the edit for the user to correct.
TEST_F(UniPost, AValueTheServerWouldNotStoreAsGivenIsNotWritten) {
  TSecond_session other(server);
  TPost_table table(other, "truncated",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(5), t TINYINT, l VARCHAR(10) "
                                   "CHARACTER SET latin1, n INT, d DECIMAL(5,2)) CHARACTER SET "
                                   "cp1251"));
  struct TCase {
    const char* name;
    const char* column;
    QVariant value;
    const char* warning;  // the server's text, when not strict
  };
  const TCase cases[] = {
      {"text too long", "s", QStringLiteral("abcdefgh"), "Data truncated for column 's'"},
      {"number out of range", "t", 1000, "Out of range value for column 't'"},
      {"character the column's set lacks", "l", QStringLiteral("Привет"), "Incorrect string value"},
      {"number with trailing letters", "n", QStringLiteral("12abc"),
       "Data truncated for column 'n'"},
      {"decimal with more places", "d", 1.23456, "Data truncated for column 'd'"},
  };
  for (const char* mode : {"", "STRICT_ALL_TABLES"}) {
    connection.Disconnect();
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
    query.Execute();
    for (const TCase& test : cases) {
      table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'a', 1, 'a', 1, 1)"));
      query.Set_SQL(QStringLiteral("SELECT id, s, t, l, n, d FROM %1").arg(table.Name()));
      query.Open();
      const QString error = Post_edit(query, QLatin1String(test.column), test.value);
      const std::string name = std::string(test.name) + " in mode '" + mode + "'";
      EXPECT_TRUE(error.contains(QStringLiteral("строка не сохранена")) &&
                  error.endsWith(QStringLiteral("ничего не записано")))
          << name << ": " << error.toStdString();
      if (*mode == '\0') {
        EXPECT_TRUE(error.contains(QStringLiteral("сервер предупредил")) &&
                    error.contains(QLatin1String(test.warning)))
            << name << ": " << error.toStdString();
      }
      EXPECT_EQ(query.State(), TDataset_state::Edit) << name;
      EXPECT_EQ(table
                    .Run(QStringLiteral(
                        "SELECT CONCAT_WS('|', s, t, CONVERT(l USING cp1251), n, d) FROM %1"))
                    .toString(),
                QStringLiteral("a|1|a|1|1.00"))
          << name;
      query.Close();
    }
  }
}

// A table without transactions keeps what the server wrote: the text says the row was written,
// and not as given, instead of claiming that nothing was.
TEST_F(UniPost, AWarnedPostToATableWithoutTransactionsSaysTheRowWasWritten) {
  TSecond_session other(server);
  TPost_table table(other, "myisam",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(5)) ENGINE = MyISAM CHARACTER "
                                   "SET cp1251"));
  table.Run(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')"));
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SET SESSION sql_mode = ''"));
  query.Execute();
  query.Set_SQL(QStringLiteral("SELECT id, s FROM %1").arg(table.Name()));
  query.Open();
  const QString error = Post_edit(query, QStringLiteral("s"), QStringLiteral("abcdefgh"));
  EXPECT_TRUE(error.contains(QStringLiteral("строка записана не так, как задана")) &&
              error.contains(QStringLiteral("Data truncated for column 's'")) &&
              error.contains(QStringLiteral("таблица не поддерживает транзакций")) &&
              !error.contains(QStringLiteral("ничего не записано")))
      << error.toStdString();
  EXPECT_EQ(table.Run(QStringLiteral("SELECT s FROM %1")).toString().toStdString(), "abcde");
}

// A post inside the caller's open transaction takes a savepoint: it neither commits the caller's
// work nor, when it fails, undoes it. Outside one, a post is committed at once.
TEST_F(UniPost, APostIsItsOwnTransactionOrASavepointInTheCallersOne) {
  TSecond_session other(server);
  TPost_table table(other, "transaction",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(5)) CHARACTER SET cp1251"));
  table.Run(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')"));
  TUniQuery caller;
  caller.Set_connection(&connection);
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT id, s FROM %1").arg(table.Name()));
  const auto stored = [&] {
    return table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, s) ORDER BY id) FROM %1"))
        .toString();
  };

  // Outside a transaction: committed, another session sees it.
  query.Open();
  EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("b")).toStdString(), "");
  EXPECT_EQ(stored(), QStringLiteral("1b"));

  // Inside one: the caller's rollback takes the post back too.
  caller.Set_SQL(QStringLiteral("START TRANSACTION"));
  caller.Execute();
  query.Close();
  query.Open();
  EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("c")).toStdString(), "");
  EXPECT_EQ(stored(), QStringLiteral("1b")) << "the post committed the caller's transaction";
  caller.Set_SQL(QStringLiteral("ROLLBACK"));
  caller.Execute();
  EXPECT_EQ(stored(), QStringLiteral("1b"));

  // A post that fails inside one, after the server took it with a warning, is undone alone: the
  // caller's earlier work stays in the transaction.
  caller.Set_SQL(QStringLiteral("SET SESSION sql_mode = ''; START TRANSACTION; INSERT INTO %1 "
                                "VALUES (2, 'z')")
                     .arg(table.Name()));
  caller.Execute();
  query.Close();
  query.Open();
  const QString error = Post_edit(query, QStringLiteral("s"), QStringLiteral("too long"));
  EXPECT_TRUE(error.contains(QStringLiteral("сервер предупредил")) &&
              error.endsWith(QStringLiteral("ничего не записано")))
      << error.toStdString();
  query.Cancel();
  caller.Set_SQL(QStringLiteral("SELECT @@in_transaction"));
  caller.Open();
  EXPECT_EQ(caller.Fields(0)->As_integer(), 1) << "the failed post ended the caller's transaction";
  caller.Set_SQL(QStringLiteral("COMMIT"));
  caller.Execute();
  EXPECT_EQ(stored(), QStringLiteral("1b,2z"));
}

// Unsigned 64-bit keys and values above the signed range are sent as themselves.
TEST_F(UniPost, UnsignedSixtyFourBitKeysAndValuesAreSentExactly) {
  TSecond_session other(server);
  TPost_table table(other, "unsigned",
                    QStringLiteral("(k BIGINT UNSIGNED PRIMARY KEY, v BIGINT UNSIGNED)"));
  const qulonglong top = std::numeric_limits<qulonglong>::max();
  for (const char* mode : {"", "STRICT_ALL_TABLES"}) {
    table.Run(
        QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (18446744073709551615, 1), "
                       "(9223372036854775808, 2)"));
    connection.Disconnect();
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
    query.Execute();
    query.Set_SQL(QStringLiteral("SELECT k, v FROM %1 ORDER BY k DESC").arg(table.Name()));
    query.Open();
    ASSERT_EQ(query.Fields(0)->Value(), QVariant(top)) << mode;
    EXPECT_EQ(Post_edit(query, QStringLiteral("v"), QVariant(top - 1)).toStdString(), "") << mode;
    query.Next();
    EXPECT_EQ(Post_edit(query, QStringLiteral("k"), QVariant(top - 2)).toStdString(), "") << mode;
    EXPECT_EQ(table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(k, ':', v) ORDER BY v) FROM %1"))
                  .toString(),
              QStringLiteral("18446744073709551613:2,18446744073709551615:18446744073709551614"))
        << "mode '" << mode << "'";
  }
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT CAST(:v AS CHAR) AS v"));
  query.Param_by_name(QStringLiteral("v"))->Data_type = TField_type::Largeint;
  query.Param_by_name(QStringLiteral("v"))->Set_value(QVariant(top));
  query.Open();
  EXPECT_EQ(query.Fields(0)->As_string(), QStringLiteral("18446744073709551615"));
}

// A FLOAT column shows the server's text of it, and an edit of it matches what is stored.
TEST_F(UniPost, AFloatColumnShowsTheServersTextAndItsEditPosts) {
  TSecond_session other(server);
  TPost_table table(other, "float", QStringLiteral("(id INT PRIMARY KEY, f FLOAT)"));
  table.Run(QStringLiteral("INSERT INTO %1 VALUES (1, 1.2345678), (2, 16777217), (3, 1e20)"));
  TUniQuery query;
  Open_query(query, connection,
             QStringLiteral("SELECT id, f FROM %1 ORDER BY id").arg(table.Name()));
  const QString shown[] = {QStringLiteral("1.23457"), QStringLiteral("16777200"),
                           QStringLiteral("1e20")};
  for (const QString& text : shown) {
    EXPECT_EQ(QString::fromLatin1(query.Field_by_name(QStringLiteral("f"))->Server_text()), text);
    EXPECT_EQ(Post_edit(query, QStringLiteral("f"), 2.5).toStdString(), "") << text.toStdString();
    query.Next();
  }
  EXPECT_EQ(table.Run(QStringLiteral("SELECT GROUP_CONCAT(f ORDER BY id) FROM %1")).toString(),
            QStringLiteral("2.5,2.5,2.5"));

  // The row shows what was stored, and a second edit of it matches that.
  query.First();
  EXPECT_EQ(Post_edit(query, QStringLiteral("f"), 1.2345678).toStdString(), "");
  EXPECT_EQ(query.Field_by_name(QStringLiteral("f"))->As_string(), QStringLiteral("1.23457"));
  EXPECT_EQ(Post_edit(query, QStringLiteral("f"), 7.0).toStdString(), "");
  EXPECT_EQ(table.Run(QStringLiteral("SELECT f FROM %1 WHERE id = 1")).toString(),
            QStringLiteral("7"));

  // A FLOAT key is found by its text too, whether it stays or changes.
  TPost_table keyed(other, "float_key",
                    QStringLiteral("(f FLOAT PRIMARY KEY, s VARCHAR(5)) CHARACTER SET cp1251"));
  keyed.Run(QStringLiteral("INSERT INTO %1 VALUES (1.2345678, 'a')"));
  query.Set_SQL(QStringLiteral("SELECT f, s FROM %1").arg(keyed.Name()));
  query.Open();
  EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("b")).toStdString(), "");
  EXPECT_EQ(Post_edit(query, QStringLiteral("f"), 2.25).toStdString(), "");
  EXPECT_EQ(keyed.Run(QStringLiteral("SELECT CONCAT(f, s) FROM %1")).toString(),
            QStringLiteral("2.25b"));
}

// A character that the session's set cannot carry arrives as '?'; such a key or matched value
// could name another row, one that really holds '?', so the row is not posted.
TEST_F(UniPost, AKeyOrMatchedValueNotReadExactlyIsNotPosted) {
  TSecond_session other(server);
  TPost_table wide(other, "wide",
                   QStringLiteral("(k VARCHAR(10) PRIMARY KEY, s VARCHAR(10), u VARCHAR(10)) "
                                  "CHARACTER SET utf8mb4"));
  wide.Run(QStringLiteral(
      "INSERT INTO %1 VALUES (_utf8mb4 X'E697A5', 'a', 'x'), ('?', 'b', 'x'), ('k', 'c', "
      "_utf8mb4 X'E697A5'), ('l', 'd', '?')"));
  TPost_table narrow(
      other, "narrow",
      QStringLiteral("(k VARCHAR(10) PRIMARY KEY, s VARCHAR(10)) CHARACTER SET cp1251"));
  narrow.Run(QStringLiteral("INSERT INTO %1 VALUES ('?', 'a')"));
  const auto wide_rows = [&] {
    return wide
        .Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', HEX(k), s, HEX(u)) ORDER BY "
                            "k) FROM %1"))
        .toString();
  };
  const QString before = wide_rows();

  struct TCase {
    const char* name;
    QString select;
    const char* column;
    const char* why;
  };
  const TCase cases[] = {
      {"a key read as '?'", QStringLiteral("SELECT k, s FROM %1 WHERE s = 'a'").arg(wide.Name()),
       "s", "значение столбца «k»"},
      {"a matched value read as '?'",
       QStringLiteral("SELECT k, u FROM %1 WHERE s = 'c'").arg(wide.Name()), "u",
       "значение столбца «u»"},
  };
  for (const TCase& test : cases) {
    TUniQuery query;
    Open_query(query, connection, test.select);
    const QString error = Post_edit(query, QLatin1String(test.column), QStringLiteral("изменено"));
    EXPECT_TRUE(error.contains(QString::fromUtf8(test.why)) &&
                error.contains(QStringLiteral("могло прийти неточно")) &&
                error.endsWith(QStringLiteral("ничего не записано")))
        << test.name << ": " << error.toStdString();
    EXPECT_EQ(wide_rows(), before) << test.name;
  }

  // A '?' that the session's own set holds is read exactly, and posts.
  TUniQuery query;
  Open_query(query, connection, QStringLiteral("SELECT k, s FROM %1").arg(narrow.Name()));
  EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("б")).toStdString(), "");
  EXPECT_EQ(narrow.Run(QStringLiteral("SELECT CONCAT(k, s) FROM %1")).toString(),
            QStringLiteral("?б"));

  // Through utf8mb4 the same row is read exactly, and posts.
  TUniConnection unicode;
  Configure(unicode, server);
  unicode.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("utf8mb4");
  TUniQuery exact;
  exact.Set_connection(&unicode);
  exact.Set_SQL(QStringLiteral("SELECT k, s FROM %1 WHERE s = 'a'").arg(wide.Name()));
  exact.Open();
  EXPECT_EQ(exact.Fields(0)->As_string(), QStringLiteral("日"));
  EXPECT_EQ(Post_edit(exact, QStringLiteral("s"), QStringLiteral("c")).toStdString(), "");
  EXPECT_EQ(wide_rows(), QStringLiteral("3F:b:78,6B:c:E697A5,6C:d:3F,E697A5:c:78"));
}

// An edited value the session cannot carry is refused, naming its column, before anything is
// sent.
TEST_F(UniPost, AnEditedValueThatCannotBeSentSendsNothing) {
  TSecond_session other(server);
  TPost_table table(other, "unsendable",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(5)) CHARACTER SET utf8mb4"));
  table.Run(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')"));
  TUniQuery query;
  Open_query(query, connection, QStringLiteral("SELECT id, s AS shown FROM %1").arg(table.Name()));
  TStatement_trace trace;
  const QString error = Post_edit(query, QStringLiteral("shown"), QStringLiteral("日"));
  EXPECT_TRUE(error.contains(QStringLiteral("строку нельзя сохранить: Значение столбца «shown»")) &&
              error.contains(QStringLiteral("cp1251")))
      << error.toStdString();
  EXPECT_TRUE(trace.texts.isEmpty()) << trace.texts.join('|').toStdString();
  EXPECT_EQ(table.Run(QStringLiteral("SELECT s FROM %1")).toString(), QStringLiteral("a"));

  // The one byte cp1251 leaves undefined reads as U+FFFD, which cannot be sent back to match it.
  TPost_table undefined(other, "undefined",
                        QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(5)) CHARACTER SET cp1251"));
  undefined.Run(QStringLiteral("INSERT INTO %1 VALUES (1, _cp1251 X'98')"));
  query.Set_SQL(QStringLiteral("SELECT id, s FROM %1").arg(undefined.Name()));
  query.Open();
  const QString refused = Post_edit(query, QStringLiteral("s"), QStringLiteral("б"));
  EXPECT_TRUE(refused.contains(QStringLiteral("прочитанное значение нельзя передать серверу")) &&
              refused.endsWith(QStringLiteral("ничего не записано")))
      << refused.toStdString();
  EXPECT_EQ(undefined.Run(QStringLiteral("SELECT HEX(s) FROM %1")).toString().toStdString(), "98");
}

// The link is cut as the post sends one of its statements. Until its COMMIT the post's own
// transaction dies with the session, so nothing is written; a COMMIT whose answer is lost may or
// may not have been kept, and the text says so. Bound: the cut ends the post at once, well
// within the connection's 2 s read time-out. The next post reconnects.
TEST_F(UniPost, ALinkCutDuringThePostSaysOnlyWhatIsTrue) {
  TSecond_session other(server);
  TPost_table table(other, "cut",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  struct TCase {
    const char* name;
    const char* cut_at;  // the start of the statement whose sending cuts the link
    const char* outcome;
    bool kept_unchanged;
  };
  const TCase cases[] = {
      {"cut as the update goes", "UPDATE", "; ничего не записано", true},
      {"cut as the written row is read again", "SELECT `id`", "; ничего не записано", true},
      {"cut as the commit goes", "COMMIT",
       "строка, возможно, записана: связь с сервером потеряна во время COMMIT", false},
  };
  for (const TCase& test : cases) {
    table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'было')"));
    TFault_proxy proxy(server.Port);
    TUniConnection link;
    Configure(link, server);
    link.Port = proxy.Port();
    link.Read_timeout = 2;
    link.Write_timeout = 2;
    TUniQuery query;
    Open_query(query, link, QStringLiteral("SELECT id, s FROM %1").arg(table.Name()));

    TUniSQLMonitor monitor;
    monitor.Options = {false, false, true, false};
    monitor.On_SQL = [&](QObject*, const QString& text, TTrace_flag flag) {
      if (flag == TTrace_flag::Execute && text.startsWith(QLatin1String(test.cut_at)))
        proxy.Set_mode(TFault_proxy::TMode::Cut);
    };
    QElapsedTimer clock;
    clock.start();
    const QString error = Post_edit(query, QStringLiteral("s"), QStringLiteral("наше"));
    EXPECT_LT(clock.elapsed(), 2000) << test.name;
    EXPECT_TRUE(error.contains(QString::fromUtf8(test.outcome)) &&
                error.contains(QStringLiteral("потеряна")) &&
                error.contains(QStringLiteral("ничего не записано")) == test.kept_unchanged &&
                error.contains(QStringLiteral("неизвестно")) != test.kept_unchanged)
        << test.name << ": " << error.toStdString();
    const QString stored = table.Run(QStringLiteral("SELECT s FROM %1")).toString();
    if (test.kept_unchanged) {
      EXPECT_EQ(stored.toStdString(), "было") << test.name;
    }
    EXPECT_TRUE(stored == QStringLiteral("было") || stored == QStringLiteral("наше")) << test.name;

    monitor.On_SQL = nullptr;
    proxy.Set_mode(TFault_proxy::TMode::Pass);
    EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("потом")).toStdString(), "")
        << test.name << ": the next post reconnects";
    EXPECT_EQ(table.Run(QStringLiteral("SELECT s FROM %1")).toString().toStdString(), "потом")
        << test.name;
  }
}

// A deletion finds its row as a post does: by a whole key, in its own transaction or a savepoint,
// exactly one row, or nothing.
TEST_F(UniPost, DeleteRemovesOnlyItsRowOrNothing) {
  TSecond_session other(server);
  TPost_table table(other, "delete",
                    QStringLiteral("(a INT NOT NULL, b INT NOT NULL, s VARCHAR(20), PRIMARY KEY "
                                   "(a, b)) CHARACTER SET cp1251"));
  const auto stored = [&] {
    return table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(a, b) ORDER BY a, b) FROM %1"))
        .toString()
        .toStdString();
  };
  struct TCase {
    const char* name;
    const char* select;  // %1 is the table; the first row is deleted
    const char* other_change;
    const char* error;  // empty: deleted
    const char* left;
  };
  const TCase cases[] = {
      {"the whole key", "SELECT a, b, s FROM %1 ORDER BY a, b", "", "", "12,13,21"},
      {"part of the key", "SELECT a, s FROM %1 ORDER BY a, b", "",
       "строку нельзя удалить: строка таблицы", "11,12,13,21"},
      {"deleted by another session first", "SELECT a, b FROM %1 ORDER BY a, b",
       "DELETE FROM %1 WHERE a = 1 AND b = 1",
       "строка не удалена: другой сеанс уже удалил её на сервере; ничего не записано", "12,13,21"},
  };
  for (const TCase& test : cases) {
    table.Run(
        QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 1, 'x'), (1, 2, 'x'), (1, "
                       "3, 'x'), (2, 1, 'x')"));
    TUniQuery query;
    Open_query(query, connection, QString::fromUtf8(test.select).arg(table.Name()));
    if (*test.other_change != '\0') table.Run(QString::fromUtf8(test.other_change));
    QString error;
    try {
      query.Delete();
    } catch (const EDatabaseError& raised) {
      error = raised.Message();
    }
    if (*test.error == '\0') {
      EXPECT_EQ(error.toStdString(), "") << test.name;
      EXPECT_EQ(query.Record_count(), 3) << test.name;
    } else {
      EXPECT_TRUE(error.contains(QString::fromUtf8(test.error)))
          << test.name << ": " << error.toStdString();
      EXPECT_EQ(query.Record_count(), 4) << test.name;
    }
    EXPECT_EQ(stored(), test.left) << test.name;
  }

  // Inside the caller's transaction the caller's rollback takes the deletion back too.
  TUniQuery caller;
  caller.Set_connection(&connection);
  caller.Set_SQL(QStringLiteral("START TRANSACTION"));
  caller.Execute();
  TUniQuery query;
  Open_query(query, connection,
             QStringLiteral("SELECT a, b FROM %1 ORDER BY a, b").arg(table.Name()));
  query.Delete();
  EXPECT_EQ(stored(), "12,13,21") << "the deletion committed the caller's transaction";
  caller.Set_SQL(QStringLiteral("ROLLBACK"));
  caller.Execute();
  EXPECT_EQ(stored(), "12,13,21");
}

// The post-error handler's answer decides what the caller's operation does after a failed post:
// Fail shows the error through the application's guard, Abort ends the operation without a
// word, Retry posts again. The caller is a guarded handler, as a button's click would be.
TEST_F(UniPost, ThePostErrorHandlersAnswerEndsOrContinuesTheCallersOperation) {
  TSecond_session other(server);
  TPost_table table(other, "answer",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  struct TCase {
    const char* name;
    TData_action action;
    bool box;             // the guard shows the error
    bool caller_goes_on;  // the caller's code after Post() runs
    const char* stored;
  };
  const TCase cases[] = {
      {"fail", TData_action::Fail, true, false, "чужое"},
      {"abort", TData_action::Abort, false, false, "чужое"},
      {"retry", TData_action::Retry, false, true, "наше"},
  };
  for (const TCase& test : cases) {
    table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'было')"));
    TUniQuery query;
    Open_query(query, connection, QStringLiteral("SELECT id, s FROM %1").arg(table.Name()));
    table.Run(QStringLiteral("UPDATE %1 SET s = 'чужое'"));
    int calls = 0;
    query.On_post_error = [&](TUniQuery*, const EDatabaseError&, TData_action& action) {
      ++calls;
      // A retry meets the row as read again, so that it can succeed.
      if (test.action == TData_action::Retry) table.Run(QStringLiteral("UPDATE %1 SET s = 'было'"));
      action = test.action;
    };
    TMessage_box_answerer answerer;
    bool went_on = false;
    TVelmApplication::Run_guarded([&] {
      query.Edit();
      query.Field_by_name(QStringLiteral("s"))->Set_value(QStringLiteral("наше"));
      query.Post();
      went_on = true;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << test.name;
    EXPECT_EQ(went_on, test.caller_goes_on) << test.name;
    EXPECT_EQ(answerer.Texts().size(), test.box ? 1 : 0)
        << test.name << ": " << answerer.Texts().join('|').toStdString();
    if (test.box) {
      EXPECT_TRUE(answerer.Texts().value(0).contains(QStringLiteral("другой сеанс изменил")))
          << test.name << ": " << answerer.Texts().join('|').toStdString();
    }
    EXPECT_EQ(query.State(), test.caller_goes_on ? TDataset_state::Browse : TDataset_state::Edit)
        << test.name;
    EXPECT_EQ(table.Run(QStringLiteral("SELECT s FROM %1")).toString().toStdString(), test.stored)
        << test.name;
  }
}

// Only a statement that the layer itself reads as a plain read of one table can be posted: the
// server's metadata names a derived table's or a common table expression's alias as the table,
// and a real table of that name (here the target) must stay untouched. Each refused statement is
// refused before anything is sent; each plain read posts its own row only.
TEST_F(UniPost, OnlyAStatementReadAsAPlainReadOfOneTablePosts) {
  TSecond_session other(server);
  TPost_table target(other, "target",
                     QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  TPost_table source(other, "source",
                     QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  const QString t = target.Name();
  const QString bare = t.section(QLatin1Char('.'), 1);  // the name without its database
  const QString function = QStringLiteral("velm.post_f_%1").arg(::getpid());
  other.Run(QStringLiteral("DROP FUNCTION IF EXISTS %1; CREATE FUNCTION %1(x INT) RETURNS INT "
                           "DETERMINISTIC RETURN x")
                .arg(function));
  const QString procedure = QStringLiteral("velm.post_p_%1").arg(::getpid());
  other.Run(QStringLiteral("DROP PROCEDURE IF EXISTS %1; CREATE PROCEDURE %1() SELECT id, s FROM "
                           "%2 WHERE id = 1")
                .arg(procedure, t));
  struct TCase {
    const char* name;
    QString select;   // reads the row of id 1
    const char* why;  // empty: posts
  };
  const QString u = source.Name();
  const TCase cases[] = {
      {"a derived table named like the target",
       QStringLiteral("SELECT id, s FROM (SELECT id, s FROM %1) AS %2 WHERE id = 1").arg(u, bare),
       "производная таблица"},
      {"a common table expression named like the target",
       QStringLiteral("WITH %2 AS (SELECT id, s FROM %1) SELECT id, s FROM %2 WHERE id = 1")
           .arg(u, bare),
       "WITH"},
      {"a union",
       QStringLiteral("SELECT id, s FROM %1 WHERE id = 1 UNION SELECT id, s FROM %2").arg(t, u),
       "«UNION» после таблицы"},
      {"a subquery in the select list",
       QStringLiteral("SELECT id, s, (SELECT 1) AS x FROM %1 WHERE id = 1").arg(t),
       "не только столбцы таблицы"},
      {"a stored function in the select list",
       QStringLiteral("SELECT id, s, %2(id) AS x FROM %1 WHERE id = 1").arg(t, function),
       "не только столбцы таблицы"},
      {"a stored function in WHERE",
       QStringLiteral("SELECT id, s FROM %1 WHERE %2(id) = 1").arg(t, function),
       "которая может быть хранимой"},
      {"an unqualified stored function in WHERE",
       QStringLiteral("SELECT id, s FROM %1 WHERE %2(id) = 1")
           .arg(t, function.section(QLatin1Char('.'), 1)),
       "которая может быть хранимой"},
      {"a built-in name written apart from its parenthesis",
       QStringLiteral("SELECT id, s FROM %1 WHERE ABS (id) = 1").arg(t),
       "которая может быть хранимой"},
      {"a join",
       QStringLiteral("SELECT a.id, a.s FROM %1 a JOIN %2 b ON b.id = a.id WHERE a.id = 1")
           .arg(t, u),
       "после таблицы"},
      {"two tables", QStringLiteral("SELECT a.id, a.s FROM %1 a, %2 b WHERE a.id = 1").arg(t, u),
       "больше одной таблицы"},
      {"a second statement", QStringLiteral("SELECT id, s FROM %1 WHERE id = 1; DO 1").arg(t),
       "больше одного запроса"},
      {"a comment the server runs",
       QStringLiteral("SELECT id, s FROM %1 WHERE id = 1 /*! AND 1 */").arg(t), "/*!"},
      {"grouping", QStringLiteral("SELECT id, s FROM %1 WHERE id = 1 GROUP BY id, s").arg(t),
       "«GROUP» после таблицы"},
      {"a procedure's result", QStringLiteral("CALL %1()").arg(procedure),
       "не начинается с SELECT"},
      {"every column", QStringLiteral("SELECT * FROM %1 WHERE id = 1").arg(t), ""},
      {"qualified, with an alias, order and limit",
       QStringLiteral("SELECT r.id, r.s FROM %1 AS r WHERE r.id = 1 ORDER BY r.id DESC LIMIT 1")
           .arg(t),
       ""},
      {"quoted names and comments",
       QStringLiteral("SELECT /* c */ `id`, `s` FROM `velm`.`%1` -- x\nWHERE id = 1 # y").arg(bare),
       ""},
      {"a built-in function and a subquery in WHERE",
       QStringLiteral("SELECT id, s FROM %1 WHERE LOWER(s) = 'было' AND id IN (SELECT id FROM %2)")
           .arg(t, u),
       ""},
  };
  for (const TCase& test : cases) {
    target.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'было'), (2, 'было')"));
    source.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'было')"));
    TUniQuery query;
    Open_query(query, connection, test.select);
    ASSERT_FALSE(query.Eof()) << test.name;
    TStatement_trace trace;
    const QString error = Post_edit(query, QStringLiteral("s"), QStringLiteral("наше"));
    const QStringList sent = trace.texts;
    const QString stored =
        target.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, s) ORDER BY id) FROM %1"))
            .toString() +
        QLatin1Char('/') + source.Run(QStringLiteral("SELECT GROUP_CONCAT(s) FROM %1")).toString();
    if (*test.why == '\0') {
      EXPECT_EQ(error.toStdString(), "") << test.name;
      EXPECT_EQ(stored.toStdString(), "1наше,2было/было") << test.name;
      continue;
    }
    EXPECT_TRUE(error.contains(QStringLiteral(
                    "строку нельзя сохранить: запрос читает не одну таблицу целиком")) &&
                error.contains(QString::fromUtf8(test.why)) &&
                error.endsWith(QStringLiteral("ничего не записано")))
        << test.name << ": " << error.toStdString();
    EXPECT_TRUE(sent.isEmpty()) << test.name << ": " << sent.join('|').toStdString();
    EXPECT_EQ(stored.toStdString(), "1было,2было/было") << test.name;
    EXPECT_EQ(query.State(), TDataset_state::Edit) << test.name;
  }
  other.Run(QStringLiteral("DROP FUNCTION %1; DROP PROCEDURE %2").arg(function, procedure));
}

// BIT keys and values of every width go out as bit literals and post in both modes, as an edit
// of bytes or of a number; a deletion finds a row by its BIT key.
TEST_F(UniPost, BitKeysAndValuesPostAndDeleteExactly) {
  TSecond_session other(server);
  struct TCase {
    const char* name;
    int width;
    const char* key;     // the stored key, as bits
    QVariant new_value;  // set on v
    const char* value;   // v as stored afterwards, as bits
  };
  const TCase cases[] = {
      {"one bit", 1, "1", QVariant(QByteArray("\x00", 1)), "0"},
      {"seven bits", 7, "1010101", QVariant(qlonglong{0x55}), "1010101"},
      {"eight bits", 8, "11111111", QVariant(QByteArray("\x81")), "10000001"},
      {"nine bits", 9, "100000001", QVariant(qlonglong{0x1ff}), "111111111"},
      {"sixty-four bits", 64, "1000000000000000000000000000000000000000000000000000000000000001",
       QVariant(std::numeric_limits<qulonglong>::max()),
       "1111111111111111111111111111111111111111111111111111111111111111"},
  };
  for (const char* mode : {"", "STRICT_ALL_TABLES"}) {
    for (const TCase& test : cases) {
      const std::string name = std::string(test.name) + " in mode '" + mode + "'";
      TPost_table table(other, "bit",
                        QStringLiteral("(k BIT(%1) PRIMARY KEY, v BIT(%1), s VARCHAR(5)) "
                                       "CHARACTER SET cp1251")
                            .arg(test.width));
      other.Run(QStringLiteral("INSERT INTO %1 VALUES (b'%2', b'%2', 'a'), (b'0', b'0', 'b')")
                    .arg(table.Name(), QLatin1String(test.key)));
      connection.Disconnect();
      TUniQuery query;
      query.Set_connection(&connection);
      query.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
      query.Execute();
      Open_query(query, connection,
                 QStringLiteral("SELECT k, v, s FROM %1 ORDER BY s").arg(table.Name()));
      EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("c")).toStdString(), "")
          << name << ": a row found by its BIT key";
      EXPECT_EQ(Post_edit(query, QStringLiteral("v"), test.new_value).toStdString(), "") << name;
      EXPECT_EQ(table
                    .Run(QStringLiteral("SELECT CONCAT_WS(':', BIN(k), BIN(v), s) FROM %1 "
                                        "WHERE s <> 'b'"))
                    .toString()
                    .toStdString(),
                QStringLiteral("%1:%2:c")
                    .arg(QLatin1String(test.key), QLatin1String(test.value))
                    .toStdString())
          << name;
      EXPECT_EQ(Post_edit(query, QStringLiteral("k"), QVariant(qlonglong{1})).toStdString(), "")
          << name << ": a BIT key written";
      EXPECT_NO_THROW(query.Delete()) << name;
      EXPECT_EQ(table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(BIN(k), s)) FROM %1"))
                    .toString()
                    .toStdString(),
                "0b")
          << name;
    }
  }
}

// A double set on a DECIMAL, FLOAT or DOUBLE column goes out in its shortest form that reads back
// as the same double: 0.1 is stored as 0.1 in every scale, even where 17 digits would not fit.
TEST_F(UniPost, ADoubleIsWrittenInItsShortestExactForm) {
  TSecond_session other(server);
  TPost_table table(other, "double",
                    QStringLiteral("(id INT PRIMARY KEY, d52 DECIMAL(5,2), d3020 DECIMAL(30,20), "
                                   "f FLOAT, g DOUBLE)"));
  struct TCase {
    const char* column;
    double value;
    const char* stored;
  };
  const TCase cases[] = {
      {"d52", 0.1, "0.10"},
      {"d52", 123.45, "123.45"},
      {"d3020", 0.1, "0.10000000000000000000"},
      {"d3020", 1.0 / 3, "0.33333333333333330000"},
      {"f", 0.1, "0.1"},
      {"g", 0.1, "0.1"},
      {"g", 1e300, "1e300"},
  };
  for (const char* mode : {"", "STRICT_ALL_TABLES"}) {
    connection.Disconnect();
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
    query.Execute();
    for (const TCase& test : cases) {
      const std::string name =
          std::string(test.column) + " = " + std::to_string(test.value) + " in mode '" + mode + "'";
      table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 1, 1, 1, 1)"));
      Open_query(query, connection, QStringLiteral("SELECT * FROM %1").arg(table.Name()));
      EXPECT_EQ(Post_edit(query, QLatin1String(test.column), test.value).toStdString(), "") << name;
      EXPECT_EQ(other
                    .Run(QStringLiteral("SELECT CAST(%1 AS CHAR) FROM %2")
                             .arg(QLatin1String(test.column), table.Name()))
                    .toString()
                    .toStdString(),
                test.stored)
          << name;
      query.Close();
    }
  }
}

// A post leaves the caller's session as it found it: its table locks held, its savepoints usable,
// autocommit as it was, no transaction left open.
TEST_F(UniPost, APostLeavesTheCallersLocksSavepointsAndSettings) {
  TSecond_session other(server);
  TPost_table table(other, "session",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  const QString t = table.Name();
  const auto run = [&](const QString& sql) { return First_value(connection, sql); };
  const auto stored = [&] {
    return table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, s) ORDER BY id) FROM %1"))
        .toString()
        .toStdString();
  };
  struct TCase {
    const char* name;
    QString before;              // the caller's statements before the post
    QString after;               // the caller's statements after it, which must succeed
    const char* autocommit;      // @@autocommit after the post
    const char* in_transaction;  // @@in_transaction after the post
    bool other_writes;           // another session can write the table after the post
    const char* stored;          // after `after`
  };
  const TCase cases[] = {
      {"a table lock of the caller's", QStringLiteral("LOCK TABLES %1 WRITE").arg(t),
       QStringLiteral("UNLOCK TABLES"), "1", "0", false, "1наше,2было"},
      {"a savepoint of the caller's named like a fixed post savepoint",
       QStringLiteral("START TRANSACTION; INSERT INTO %1 VALUES (3, 'c'); SAVEPOINT velm_post; "
                      "INSERT INTO %1 VALUES (4, 'd')")
           .arg(t),
       QStringLiteral("ROLLBACK TO SAVEPOINT velm_post; COMMIT"), "1", "1", false,
       "1было,2было,3c"},
      {"autocommit on", QString(), QString(), "1", "0", true, "1наше,2было"},
      {"autocommit off", QStringLiteral("SET SESSION autocommit = 0"),
       QStringLiteral("COMMIT; SET SESSION autocommit = 1"), "0", "1", false, "1наше,2было"},
  };
  for (const TCase& test : cases) {
    table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'было'), (2, 'было')"));
    connection.Disconnect();
    TUniQuery caller;
    caller.Set_connection(&connection);
    if (!test.before.isEmpty()) {
      caller.Set_SQL(test.before);
      caller.Execute();
    }
    TUniQuery query;
    Open_query(query, connection, QStringLiteral("SELECT id, s FROM %1 WHERE id = 1").arg(t));
    EXPECT_EQ(Post_edit(query, QStringLiteral("s"), QStringLiteral("наше")).toStdString(), "")
        << test.name;
    EXPECT_EQ(run(QStringLiteral("SELECT @@autocommit")).toString().toStdString(), test.autocommit)
        << test.name;
    EXPECT_EQ(run(QStringLiteral("SELECT @@in_transaction")).toString().toStdString(),
              test.in_transaction)
        << test.name;
    // The other session waits at most a second for the table.
    bool wrote = true;
    try {
      other.Run(QStringLiteral("SET SESSION lock_wait_timeout = 1, SESSION "
                               "innodb_lock_wait_timeout = 1; UPDATE %1 SET s = s WHERE id = 1")
                    .arg(t));
    } catch (const EUniError& error) {
      wrote = false;
      EXPECT_EQ(error.Error_code(), 1205u) << test.name << ": " << error.what();
    }
    EXPECT_EQ(wrote, test.other_writes) << test.name;
    if (!test.after.isEmpty()) {
      caller.Set_SQL(test.after);
      EXPECT_NO_THROW(caller.Execute()) << test.name;
    }
    EXPECT_EQ(stored(), test.stored) << test.name;
  }
}

// The server counts a row whose new values equal its old ones as matched but not changed: such a
// post found its one row and succeeds, whatever the session counts as affected.
TEST_F(UniPost, APostThatChangesNothingOnTheServerStillFindsItsRow) {
  TSecond_session other(server);
  TPost_table table(other, "unchanged",
                    QStringLiteral("(id INT PRIMARY KEY, n INT, c CHAR(5)) CHARACTER SET cp1251"));
  struct TCase {
    const char* name;
    const char* column;
    QVariant value;  // differs from the value read, but not from the value stored
  };
  const TCase cases[] = {
      {"the same number of another type", "n", QVariant(int{7})},
      {"text the column stores without its trailing spaces", "c", QStringLiteral("ab  ")},
  };
  for (const TCase& test : cases) {
    table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 7, 'ab'), (2, 7, 'ab')"));
    TUniQuery query;
    Open_query(query, connection,
               QStringLiteral("SELECT id, n, c FROM %1 WHERE id = 1").arg(table.Name()));
    TStatement_trace trace;
    EXPECT_EQ(Post_edit(query, QLatin1String(test.column), test.value).toStdString(), "")
        << test.name;
    EXPECT_TRUE(trace.Wrote()) << test.name << ": the post sent no write";
    EXPECT_EQ(query.State(), TDataset_state::Browse) << test.name;
    EXPECT_EQ(table
                  .Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', id, n, c) ORDER BY id) "
                                      "FROM %1"))
                  .toString()
                  .toStdString(),
              "1:7:ab,2:7:ab")
        << test.name;
  }
}

// A statement's placeholders are where the server, in the session's quoting modes, reads no
// string: with backslash escapes off, 'C:\' is a whole string, and what follows it is replaced.
TEST_F(UniPost, PlaceholdersAreReplacedWhereTheSessionsQuotingPutsThem) {
  TSecond_session other(server);
  TPost_table table(other, "quoting",
                    QStringLiteral("(id INT PRIMARY KEY, a VARCHAR(20), `b\\` VARCHAR(20)) "
                                   "CHARACTER SET cp1251"));
  struct TCase {
    const char* name;
    const char* mode;
    QString insert;  // %1: the table
    const char* stored;
  };
  const TCase cases[] = {
      {"a placeholder before a trailing backslash", "NO_BACKSLASH_ESCAPES",
       QStringLiteral("INSERT INTO %1 VALUES (:id, 'C:\\', 'ratio :x')"), "1|C:\\|ratio :x"},
      {"a placeholder after a trailing backslash", "NO_BACKSLASH_ESCAPES",
       QStringLiteral("INSERT INTO %1 VALUES (1, 'C:\\', :x)"), "1|C:\\|икс"},
      {"an escaped quote", "", QStringLiteral("INSERT INTO %1 VALUES (:id, 'it\\'s :x', :x)"),
       "1|it's :x|икс"},
      // Read as a string, "b\" would run to the end and hide both placeholders.
      {"a double-quoted name", "ANSI_QUOTES",
       QStringLiteral("INSERT INTO %1 (id, a, \"b\\\") VALUES (:id, 'q', :x)"), "1|q|икс"},
  };
  for (const TCase& test : cases) {
    table.Run(QStringLiteral("DELETE FROM %1"));
    connection.Disconnect();
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(test.mode)));
    query.Execute();
    query.Set_SQL(test.insert.arg(table.Name()));
    for (int i = 0; i < query.Params().Count(); ++i) {
      TUniParam* param = query.Params().Items(i);
      param->Set_value(param->Name == QLatin1String("id") ? QVariant(1)
                                                          : QVariant(QStringLiteral("икс")));
    }
    EXPECT_NO_THROW(query.Execute()) << test.name;
    EXPECT_EQ(table.Run(QStringLiteral("SELECT CONCAT_WS('|', id, a, `b\\`) FROM %1"))
                  .toString()
                  .toStdString(),
              test.stored)
        << test.name;
  }
}

// Every statement a post or a deletion sends on its own is one of the forms that MySQL 5.7/8.0
// and MariaDB 10.2+ both define (the README's table), and none names a server's own variable,
// collation or cast; each savepoint has a name of its own.
TEST_F(UniPost, APostSendsOnlyStatementsBothServersDefine) {
  TSecond_session other(server);
  TPost_table table(other, "forms",
                    QStringLiteral("(k VARCHAR(10) PRIMARY KEY, f FLOAT, s VARCHAR(5)) CHARACTER "
                                   "SET utf8mb4"));
  TPost_table floats(other, "forms_float",
                     QStringLiteral("(f FLOAT PRIMARY KEY, s VARCHAR(5)) CHARACTER SET cp1251"));
  const QStringList forms = {
      QStringLiteral("SHOW INDEX FROM `velm`.`"),
      QStringLiteral("SHOW FULL COLUMNS FROM `velm`.`"),
      QStringLiteral("SET SESSION autocommit = 0"),
      QStringLiteral("SET SESSION autocommit = 1"),
      QStringLiteral("SAVEPOINT velm_post_"),
      QStringLiteral("RELEASE SAVEPOINT velm_post_"),
      QStringLiteral("ROLLBACK TO SAVEPOINT velm_post_"),
      QStringLiteral("UPDATE `velm`.`"),
      QStringLiteral("DELETE FROM `velm`.`"),
      QStringLiteral("SELECT `"),
      QStringLiteral("COMMIT"),
      QStringLiteral("ROLLBACK"),
  };
  const QStringList foreign = {QStringLiteral("@@"), QStringLiteral("COLLATE"),
                               QStringLiteral("AS FLOAT"), QStringLiteral("START TRANSACTION"),
                               QStringLiteral("nopad")};
  struct TCase {
    const char* name;
    const char* caller_before;  // on the connection, before the post
    const char* key;
    std::function<void(TUniQuery&)> act;
  };
  const QString t = table.Name();
  const auto edit = [](const char* column, QVariant value) {
    return [column, value](TUniQuery& query) {
      Post_edit(query, QLatin1String(column), value);
      query.Cancel();
    };
  };
  const TCase cases[] = {
      {"an update in its own transaction", "", "k", edit("s", QStringLiteral("b"))},
      {"an update in the caller's transaction", "START TRANSACTION", "k",
       edit("s", QStringLiteral("c"))},
      {"an update the server warns about", "SET SESSION sql_mode = ''", "k",
       edit("s", QStringLiteral("too long"))},
      {"a key read as '?'", "", "?", edit("s", QStringLiteral("x"))},
      {"a text key written", "", "k", edit("k", QStringLiteral("y"))},
      {"a deletion", "", "k", [](TUniQuery& query) { query.Delete(); }},
  };
  for (const TCase& test : cases) {
    other.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES ('%2', 1.5, 'a')")
                  .arg(t, QLatin1String(test.key)));
    connection.Disconnect();
    TUniQuery caller;
    caller.Set_connection(&connection);
    if (*test.caller_before != '\0') {
      caller.Set_SQL(QLatin1String(test.caller_before));
      caller.Execute();
    }
    TUniQuery query;
    Open_query(query, connection, QStringLiteral("SELECT k, f, s FROM %1").arg(t));
    // A second post in the same transaction takes a savepoint of another name.
    TUniQuery again;
    Open_query(again, connection, QStringLiteral("SELECT k, f, s FROM %1").arg(t));
    TStatement_trace trace;
    test.act(query);
    if (QLatin1String(test.caller_before) == QLatin1String("START TRANSACTION")) test.act(again);
    const QStringList sent = trace.texts;
    caller.Set_SQL(QStringLiteral("ROLLBACK"));
    caller.Execute();
    EXPECT_FALSE(sent.isEmpty()) << test.name;
    QStringList savepoints;
    for (const QString& text : sent) {
      const bool known = std::any_of(forms.begin(), forms.end(),
                                     [&](const QString& form) { return text.startsWith(form); });
      EXPECT_TRUE(known) << test.name << ": " << text.toStdString();
      for (const QString& word : foreign) {
        EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive))
            << test.name << ": " << text.toStdString();
      }
      if (text.startsWith(QLatin1String("SAVEPOINT "))) savepoints.append(text);
    }
    EXPECT_EQ(savepoints.removeDuplicates(), 0)
        << test.name << ": " << savepoints.join('|').toStdString();
  }
  // A FLOAT key written is found again by the value it holds.
  floats.Run(QStringLiteral("INSERT INTO %1 VALUES (1.5, 'a')"));
  TUniQuery query;
  Open_query(query, connection, QStringLiteral("SELECT f, s FROM %1").arg(floats.Name()));
  TStatement_trace trace;
  EXPECT_EQ(Post_edit(query, QStringLiteral("f"), 0.1).toStdString(), "");
  for (const QString& text : trace.texts) {
    for (const QString& word : foreign)
      EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString();
  }
  EXPECT_EQ(floats.Run(QStringLiteral("SELECT CONCAT(f, s) FROM %1")).toString(),
            QStringLiteral("0.1a"));
}

// A post inside the caller's transaction meets a deadlock, and the server rolls back the caller's
// whole transaction: the error says so and is not taken for a failed undo ("возможно, записана"),
// the caller's earlier work is gone, and the session refuses further statements until the caller
// ends the transaction. Bound: the server finds the deadlock at once, far within
// its 10 s lock wait.
TEST_F(UniPost, ADeadlockInTheCallersTransactionSaysTheWholeTransactionIsGone) {
  TSecond_session other(server);
  TPost_table table(other, "deadlock",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  table.Run(QStringLiteral("INSERT INTO %1 SELECT seq, 'было' FROM seq_1_to_20"));
  const QString t = table.Name();
  TUniQuery caller;
  caller.Set_connection(&connection);
  caller.Set_SQL(QStringLiteral("START TRANSACTION; UPDATE %1 SET s = 'наше' WHERE id = 1").arg(t));
  caller.Execute();

  // The other session holds rows 2 to 20, the heavier transaction, so that the server picks the
  // caller's as the deadlock's victim; then it waits for row 1, which the caller holds.
  std::atomic<bool> holding{false};
  std::thread rival([&] {
    TSecond_session heavy(server);
    heavy.Run(QStringLiteral("START TRANSACTION; UPDATE %1 SET s = 'чужое' WHERE id >= 2").arg(t));
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    heavy.Run(QStringLiteral("UPDATE %1 SET s = 'чужое' WHERE id = 1; ROLLBACK").arg(t));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TUniQuery query;
  Open_query(query, connection, QStringLiteral("SELECT id, s FROM %1 WHERE id = 2").arg(t));
  QElapsedTimer clock;
  clock.start();
  const std::optional<EUniError> raised =
      Post_edit_error(query, QStringLiteral("s"), QStringLiteral("тоже наше"));
  rival.join();
  EXPECT_LT(clock.elapsed(), 5000);
  ASSERT_TRUE(raised.has_value()) << "posted";
  EXPECT_EQ(raised->Error_code(), 1213u) << raised->what();
  EXPECT_TRUE(raised->Transaction_rolled_back()) << raised->what();
  EXPECT_FALSE(raised->Message().contains(QStringLiteral("возможно"))) << raised->what();
  EXPECT_TRUE(raised->Message().contains(QStringLiteral("транзакци"))) << raised->what();
  EXPECT_EQ(query.State(), TDataset_state::Edit);
  EXPECT_EQ(table.Run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE s <> 'было'")).toInt(), 0)
      << "something of the caller's transaction was kept";

  // Until the caller ends the lost transaction its statements are refused, and none is kept.
  caller.Set_SQL(QStringLiteral("INSERT INTO %1 VALUES (99, 'потом')").arg(t));
  EXPECT_THROW(caller.Execute(), EUniError);
  caller.Set_SQL(QStringLiteral("ROLLBACK"));
  EXPECT_NO_THROW(caller.Execute());
  EXPECT_EQ(table.Run(QStringLiteral("SELECT COUNT(*) FROM %1")).toInt(), 20);
}

namespace {

// A post that meets another session's lock on its row until its lock wait ends.
struct TPost_lock_wait_case {
  const char* name;
  bool in_callers_transaction;  // else the post's own
  bool rolled_back;             // the server rolled back the caller's whole transaction
  const char* stored;           // the rows changed from 'было' after the caller's COMMIT
};

// The caller may have changed row 1 in its transaction; the post of row 2 waits for the other
// session's lock and times out; then the caller inserts a row and commits. Bound: the post ends
// within the caller's lock wait (2 s, below the layer's own 10 s) plus 3 s of slack for a loaded
// machine; the other session holds its lock until the post has ended, at most 10 s.
void Run_post_lock_wait_cases(const TMariadb_server_info& on,
                              std::initializer_list<TPost_lock_wait_case> cases) {
  TSecond_session other(on);
  TPost_table table(other, "lock_wait",
                    QStringLiteral("(id INT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  const QString t = table.Name();
  for (const TPost_lock_wait_case& test : cases) {
    table.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 SELECT seq, 'было' FROM seq_1_to_20"));
    TUniConnection c;
    Configure(c, on);
    c.Lock_wait_timeout = 2;
    if (test.in_callers_transaction) {
      ASSERT_EQ(
          Error_of(
              c, QStringLiteral("START TRANSACTION; UPDATE %1 SET s = 'наше' WHERE id = 1").arg(t)),
          QString())
          << test.name;
    }
    TUniQuery query;
    Open_query(query, c, QStringLiteral("SELECT id, s FROM %1 WHERE id = 2").arg(t));

    std::atomic<bool> holding{false};
    std::atomic<bool> posted{false};
    std::thread holder([&] {
      TSecond_session lock(on);
      lock.Run(
          QStringLiteral("START TRANSACTION; SELECT s FROM %1 WHERE id = 2 FOR UPDATE").arg(t));
      holding = true;
      for (int waited = 0; waited < 10000 && !posted; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lock.Run(QStringLiteral("ROLLBACK"));
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QElapsedTimer clock;
    clock.start();
    const std::optional<EUniError> raised =
        Post_edit_error(query, QStringLiteral("s"), QStringLiteral("тоже наше"));
    const qint64 elapsed = clock.elapsed();
    posted = true;
    holder.join();
    EXPECT_LT(elapsed, (c.Lock_wait_timeout + 3) * 1000) << test.name;
    ASSERT_TRUE(raised.has_value()) << test.name << ": posted";
    EXPECT_EQ(raised->Error_code(), 1205u) << test.name << ": " << raised->what();
    EXPECT_EQ(raised->Transaction_rolled_back(), test.rolled_back)
        << test.name << ": " << raised->what();
    EXPECT_EQ(raised->Message().contains(
                  QStringLiteral("сервер откатил всю транзакцию, ничего из неё не сохранено")),
              test.rolled_back)
        << test.name << ": " << raised->what();
    // Where the transaction is kept, the post undid its own write and says so.
    EXPECT_EQ(raised->Message().contains(QStringLiteral("ничего не записано")), !test.rolled_back)
        << test.name << ": " << raised->what();
    EXPECT_FALSE(raised->Message().contains(QStringLiteral("возможно")))
        << test.name << ": " << raised->what();
    EXPECT_EQ(query.State(), TDataset_state::Edit) << test.name;
    EXPECT_EQ(c.Session_state().Transaction_lost, test.rolled_back) << test.name;
    if (!test.rolled_back) {
      // The caller's session is as the post found it.
      EXPECT_EQ(First_value(c, QStringLiteral("SELECT @@in_transaction")).toInt(),
                test.in_callers_transaction ? 1 : 0)
          << test.name;
      EXPECT_EQ(First_value(c, QStringLiteral("SELECT @@autocommit")).toInt(), 1) << test.name;
    }

    // Until the caller ends a transaction the server rolled back, nothing is sent.
    const QString refused =
        Error_of(c, QStringLiteral("INSERT INTO %1 VALUES (99, 'потом')").arg(t));
    EXPECT_EQ(refused.contains(QStringLiteral("запрос не отправлен")), test.rolled_back)
        << test.name << ": " << refused.toStdString();
    EXPECT_EQ(c.Session_state().Transaction_lost, test.rolled_back) << test.name;
    const QString committed = Error_of(c, QStringLiteral("COMMIT"));
    EXPECT_EQ(committed.contains(QStringLiteral("COMMIT не выполнен")), test.rolled_back)
        << test.name << ": " << committed.toStdString();
    EXPECT_FALSE(c.Session_state().Transaction_lost) << test.name;
    EXPECT_EQ(table
                  .Run(QStringLiteral("SELECT COALESCE(GROUP_CONCAT(CONCAT(id, s) ORDER BY id), "
                                      "'') FROM %1 WHERE s <> 'было'"))
                  .toString()
                  .toStdString(),
              test.stored)
        << test.name;
    // A session left in a transaction would hold the table against its drop.
    c.Disconnect();
  }
}

}  // namespace

// A post meets a lock wait time-out where the server undoes only the statement (its default):
// the post undoes its write, and the caller's transaction goes on and is kept by its COMMIT.
TEST_F(UniPost, ALockWaitTimeOutOfAPostUndoesOnlyThePost) {
  Run_post_lock_wait_cases(server,
                           {
                               {"in the caller's transaction", true, false, "1наше,99потом"},
                               {"in the post's own transaction", false, false, "99потом"},
                           });
}

// A server set to roll back the whole transaction at a lock wait time-out takes the caller's work
// before the post with it: the post says so, as of a deadlock, and the caller's statements are
// refused until it ends the transaction. The post's own transaction wrote nothing either way.
TEST_F(UniPost, ALockWaitTimeOutThatRollsBackTheCallersTransactionIsToldAsADeadlockIs) {
  QTemporaryDir folder;
  const TMariadb_server own = Start_rollback_on_timeout_server(folder);
  Run_post_lock_wait_cases(own.Info(),
                           {
                               {"in the caller's transaction", true, true, ""},
                               {"in the post's own transaction", false, false, "99потом"},
                           });
}

// A post in its own transaction is the victim of a deadlock: the server rolled it back, the error
// says nothing was written, and the caller's session is left as the post found it, autocommit on,
// so that the caller's next statement is committed. A FLOAT key is matched by its text, which no
// index holds: the post's update scans the rows in key order, locking each, until it waits for the
// row the other session holds; that session, whose transaction is heavier and so is kept, then
// asks for the row the post has written. Bound: the server finds the deadlock at once; the
// caller's lock wait is cut to 5 s and the other session's wait for it to 5 s, so that a run in
// which no deadlock forms ends too.
TEST_F(UniPost, ADeadlockInThePostsOwnTransactionWritesNothingAndLeavesAutocommitOn) {
  TSecond_session other(server);
  TPost_table table(other, "own_deadlock",
                    QStringLiteral("(f FLOAT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  table.Run(QStringLiteral("INSERT INTO %1 SELECT seq, 'было' FROM seq_1_to_20"));
  const QString t = table.Name();
  const QString caller_id =
      First_value(connection, QStringLiteral("SELECT CONNECTION_ID()")).toString();
  TUniQuery caller;
  caller.Set_connection(&connection);
  caller.Set_SQL(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 5"));
  caller.Execute();
  TUniQuery query;
  Open_query(query, connection, QStringLiteral("SELECT f, s FROM %1 WHERE f = 2").arg(t));

  // The other session changes rows 5 to 20 (sixteen rows against the post's one), waits until the
  // post waits for row 5, and then asks for row 2.
  std::atomic<bool> holding{false};
  std::atomic<bool> post_waited{false};
  std::thread rival([&] {
    TSecond_session heavy(server);
    TSecond_session watch(server);
    heavy.Run(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 5; START TRANSACTION; UPDATE "
                             "%1 SET s = 'чужое' WHERE f >= 5")
                  .arg(t));
    holding = true;
    // The server refreshes what it shows of transactions only after 100 ms without a look.
    for (int waited = 0; waited < 5000 && !post_waited; waited += 150) {
      post_waited = watch
                        .Run(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX "
                                            "WHERE trx_state = 'LOCK WAIT' AND "
                                            "trx_mysql_thread_id = %1")
                                 .arg(caller_id))
                        .toInt() == 1;
      if (!post_waited) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    try {
      heavy.Run(QStringLiteral("SELECT s FROM %1 WHERE f = 2 FOR UPDATE").arg(t));
    } catch (const EUniError&) {
      // The post's outcome below says what went wrong.
    }
    heavy.Run(QStringLiteral("ROLLBACK"));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  QElapsedTimer clock;
  clock.start();
  const std::optional<EUniError> raised =
      Post_edit_error(query, QStringLiteral("s"), QStringLiteral("наше"));
  rival.join();
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(post_waited) << "the post never waited for the other session's row";
  ASSERT_TRUE(raised.has_value()) << "posted";
  EXPECT_EQ(raised->Error_code(), 1213u) << raised->what();
  EXPECT_TRUE(raised->Message().contains(QStringLiteral("ничего не записано"))) << raised->what();
  EXPECT_FALSE(raised->Message().contains(QStringLiteral("возможно"))) << raised->what();
  EXPECT_EQ(query.State(), TDataset_state::Edit);
  query.Cancel();
  EXPECT_EQ(table.Run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE s <> 'было'")).toInt(), 0)
      << "something of the post was kept";

  // The caller's session is as before the post: autocommit on, its next statement kept.
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT @@autocommit")).toInt(), 1);
  caller.Set_SQL(QStringLiteral("INSERT INTO %1 VALUES (99, 'потом')").arg(t));
  EXPECT_NO_THROW(caller.Execute());
  EXPECT_EQ(table.Run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE f = 99")).toInt(), 1)
      << "the caller's insert was not committed";
  // A session left in a transaction would hold the table against its drop.
  connection.Disconnect();
}

// A key is matched exactly only where the set its column's bytes arrived in (as the column's own
// field definition says) holds every character of the column's own set; otherwise a '?' may stand
// for a character that set lacks. The caller's own change of the result set counts as the
// session's: a utf8mb4 client whose results come in cp1251 or utf8mb3 reads such a key as '?'.
TEST_F(UniPost, AKeyIsMatchedOnlyWhereTheSetItArrivedInHoldsItsColumnsSet) {
  TSecond_session other(server);
  struct TCase {
    const char* name;
    const char* results;     // character_set_results of the session
    const char* column_set;  // of the key column
    const char* key_hex;     // the first row's key, in the column's set
    bool posts;
  };
  const TCase cases[] = {
      {"cp1251 results, utf8mb4 column", "cp1251", "utf8mb4", "E697A5", false},
      {"utf8mb3 results, a character beyond the plane", "utf8mb3", "utf8mb4", "F09F9880", false},
      {"cp1251 results, latin1 column", "cp1251", "latin1", "E9", false},
      {"utf8mb3 results, cp1251 column", "utf8mb3", "cp1251", "3F", true},
      {"cp1251 results, cp1251 column", "cp1251", "cp1251", "3F", true},
      {"utf8mb4 results, utf8mb4 column", "utf8mb4", "utf8mb4", "F09F9880", true},
  };
  for (const TCase& test : cases) {
    TPost_table table(other, "arriving",
                      QStringLiteral("(k VARCHAR(10) CHARACTER SET %1 PRIMARY KEY, s VARCHAR(10))")
                          .arg(QLatin1String(test.column_set)));
    // The decoy row whose key really is '?'.
    other.Run(QStringLiteral("INSERT INTO %1 VALUES (_%2 X'%3', 'a')%4")
                  .arg(table.Name(), QLatin1String(test.column_set), QLatin1String(test.key_hex),
                       QLatin1String(test.key_hex) == QLatin1String("3F")
                           ? QString()
                           : QStringLiteral(", ('?', 'a')")));
    const auto rows = [&] {
      return table.Run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(HEX(k), s) ORDER BY k) FROM %1"))
          .toString()
          .toStdString();
    };
    const std::string before = rows();
    TUniConnection unicode;
    Configure(unicode, server);
    unicode.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("utf8mb4");
    TUniQuery query;
    query.Set_connection(&unicode);
    query.Set_SQL(
        QStringLiteral("SET character_set_results = %1").arg(QLatin1String(test.results)));
    query.Execute();
    Open_query(query, unicode,
               QStringLiteral("SELECT k, s FROM %1 ORDER BY k DESC LIMIT 1").arg(table.Name()));
    const QString error = Post_edit(query, QStringLiteral("s"), QStringLiteral("x"));
    if (test.posts) {
      EXPECT_EQ(error.toStdString(), "") << test.name;
      EXPECT_NE(rows(), before) << test.name;
    } else {
      EXPECT_TRUE(error.contains(QStringLiteral("могло прийти неточно")) &&
                  error.contains(QLatin1String(test.results)) &&
                  error.endsWith(QStringLiteral("ничего не записано")))
          << test.name << ": " << error.toStdString();
      EXPECT_EQ(rows(), before) << test.name;
    }
  }
}

// A name in the result's field definitions is taken as exact only where the set the names
// arrived in holds every name: the set of the result's text columns, which the server sends the
// names in too, or else the session's result set. In a smaller set a character the set lacks
// arrives as '?', and the post would write the column truly named '?', the decoy here. Whatever
// set the session builds its statements in, a '?' that arrived in a set holding every name is one.
TEST_F(UniPost, ANameIsTakenAsExactOnlyWhereTheSetItArrivedInHoldsIt) {
  TSecond_session other(server);
  other.Run(QStringLiteral("SET NAMES utf8mb4"));
  struct TCase {
    const char* name;
    const char* client;        // the set the session builds statements in
    const char* results_open;  // character_set_results as the result arrives
    const char* results_post;  // character_set_results as the row is posted
    const char* type;          // of both columns
    const char* column;        // the column read and edited
    const char* stored;        // the columns 日 and ? after the post
  };
  const TCase cases[] = {
      {"utf8mb4 results", "utf8mb4", "utf8mb4", "utf8mb4", "VARCHAR(10)", "日", "2:1"},
      {"cp1251 results", "utf8mb4", "cp1251", "cp1251", "VARCHAR(10)", "日", "1:1"},
      {"cp1251 results, no text column", "utf8mb4", "cp1251", "cp1251", "INT", "日", "1:1"},
      {"results switched to utf8mb4 after they arrived in cp1251", "utf8mb4", "cp1251", "utf8mb4",
       "VARCHAR(10)", "日", "1:1"},
      {"a '?' arrived in utf8mb4 in a cp1251 session", "cp1251", "utf8mb4", "utf8mb4",
       "VARCHAR(10)", "?", "1:2"},
      {"a '?' arrived in utf8mb4 in a cp1251 session, no text column", "cp1251", "utf8mb4",
       "utf8mb4", "INT", "?", "1:2"},
      {"a '?' arrived in utf8mb3, which holds every name", "cp1251", "utf8mb3", "utf8mb3", "INT",
       "?", "1:2"},
  };
  for (const TCase& test : cases) {
    TPost_table table(other, "names",
                      QStringLiteral("(k INT PRIMARY KEY, `日` %1, `?` %1) CHARACTER SET utf8mb4")
                          .arg(QLatin1String(test.type)));
    table.Run(QStringLiteral("INSERT INTO %1 VALUES (1, 1, 1)"));
    TUniConnection session;
    Configure(session, server);
    session.Specific_options[QStringLiteral("MySQL.Charset")] = QLatin1String(test.client);
    TUniQuery set;
    set.Set_connection(&session);
    set.Set_SQL(
        QStringLiteral("SET character_set_results = %1").arg(QLatin1String(test.results_open)));
    set.Execute();
    TUniQuery query;
    Open_query(
        query, session,
        QStringLiteral("SELECT k, `%1` FROM %2").arg(QString::fromUtf8(test.column), table.Name()));
    set.Set_SQL(
        QStringLiteral("SET character_set_results = %1").arg(QLatin1String(test.results_post)));
    set.Execute();
    const QString error = Post_edit(query, query.Fields(1)->Name(), 2);
    const bool posts = QLatin1String(test.stored) != QLatin1String("1:1");
    if (posts) {
      EXPECT_EQ(error.toStdString(), "") << test.name;
    } else {
      EXPECT_TRUE(error.contains(QStringLiteral("имя «")) &&
                  error.contains(QStringLiteral("могло прийти неточно")) &&
                  error.contains(QLatin1String(test.results_open)) &&
                  error.endsWith(QStringLiteral("ничего не записано")))
          << test.name << ": " << error.toStdString();
    }
    EXPECT_EQ(table.Run(QStringLiteral("SELECT CONCAT_WS(':', `日`, `?`) FROM %1"))
                  .toString()
                  .toStdString(),
              test.stored)
        << test.name;
  }
}

// A table or column whose name holds a backtick is written through its doubled-backtick name; a
// decoy table and a decoy column named like the name without the backtick stay untouched.
TEST_F(UniPost, ANameHoldingABacktickIsWrittenThroughItsQuotedName) {
  TSecond_session other(server);
  const QString pid = QString::number(::getpid());
  const QString odd = QStringLiteral("post_bt`x_%1").arg(pid);   // the table posted to
  const QString decoy = QStringLiteral("post_btx_%1").arg(pid);  // named without the backtick
  const auto quoted = [](QString name) {
    return QLatin1Char('`') + name.replace(QLatin1Char('`'), QLatin1String("``")) +
           QLatin1Char('`');
  };
  for (const QString& table : {odd, decoy}) {
    other.Run(QStringLiteral("DROP TABLE IF EXISTS velm.%1; CREATE TABLE velm.%1 (id INT PRIMARY "
                             "KEY, `s``x` VARCHAR(20), sx VARCHAR(20)) CHARACTER SET cp1251; "
                             "INSERT INTO velm.%1 VALUES (1, 'было', 'было')")
                  .arg(quoted(table)));
  }
  struct TCase {
    const char* name;
    QString select;
    const char* column;
  };
  const TCase cases[] = {
      {"a column named with a backtick",
       QStringLiteral("SELECT id, `s``x` FROM velm.%1").arg(quoted(odd)), "s`x"},
      {"every column", QStringLiteral("SELECT * FROM velm.%1").arg(quoted(odd)), "s`x"},
  };
  for (const TCase& test : cases) {
    other.Run(QStringLiteral("UPDATE velm.%1 SET `s``x` = 'было'").arg(quoted(odd)));
    TUniQuery query;
    Open_query(query, connection, test.select);
    EXPECT_EQ(
        Post_edit(query, QString::fromUtf8(test.column), QStringLiteral("наше")).toStdString(), "")
        << test.name;
    EXPECT_EQ(
        other.Run(QStringLiteral("SELECT CONCAT_WS('|', `s``x`, sx) FROM velm.%1").arg(quoted(odd)))
            .toString()
            .toStdString(),
        "наше|было")
        << test.name;
    EXPECT_EQ(
        other
            .Run(
                QStringLiteral("SELECT CONCAT_WS('|', `s``x`, sx) FROM velm.%1").arg(quoted(decoy)))
            .toString()
            .toStdString(),
        "было|было")
        << test.name << ": the decoy table was written";
  }
  TUniQuery query;
  Open_query(query, connection, QStringLiteral("SELECT id, sx FROM velm.%1").arg(quoted(odd)));
  EXPECT_NO_THROW(query.Delete());
  EXPECT_EQ(other.Run(QStringLiteral("SELECT COUNT(*) FROM velm.%1").arg(quoted(odd))).toInt(), 0);
  EXPECT_EQ(other.Run(QStringLiteral("SELECT COUNT(*) FROM velm.%1").arg(quoted(decoy))).toInt(),
            1);
  for (const QString& table : {odd, decoy})
    other.Run(QStringLiteral("DROP TABLE velm.%1").arg(quoted(table)));
}

// A key match that could find more than one row is undone and says so: two FLOAT keys whose
// values differ in the seventh digit both read as "1" beside the same text, and a match by what
// was read finds both.
TEST_F(UniPost, AKeyMatchFindingMoreThanOneRowIsUndone) {
  TSecond_session other(server);
  TPost_table table(other, "ambiguous",
                    QStringLiteral("(k FLOAT PRIMARY KEY, s VARCHAR(20)) CHARACTER SET cp1251"));
  const auto stored = [&] {
    return table.Run(QStringLiteral("SELECT GROUP_CONCAT(s ORDER BY k) FROM %1"))
        .toString()
        .toStdString();
  };
  struct TCase {
    const char* name;
    std::function<void(TUniQuery&)> act;
    const char* error;
  };
  const TCase cases[] = {
      {"an update",
       [](TUniQuery& query) { Post_edit(query, QStringLiteral("s"), QStringLiteral("наше")); },
       "строка не сохранена: изменение затронуло бы строк: 2, а не одну; ничего не записано"},
      {"a deletion", [](TUniQuery& query) { query.Delete(); },
       "строка не удалена: удаление затронуло бы строк: 2, а не одну; ничего не записано"},
  };
  for (const TCase& test : cases) {
    table.Run(
        QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1.0000001, 'a'), "
                       "(1.0000002, 'a')"));
    TUniQuery query;
    Open_query(query, connection,
               QStringLiteral("SELECT k, s FROM %1 ORDER BY k").arg(table.Name()));
    ASSERT_EQ(QString::fromLatin1(query.Fields(0)->Server_text()), QStringLiteral("1"))
        << test.name;
    QString error;
    query.On_post_error = [&](TUniQuery*, const EDatabaseError& raised, TData_action&) {
      error = raised.Message();
    };
    try {
      test.act(query);
    } catch (const EDatabaseError& raised) {
      error = raised.Message();
    }
    EXPECT_TRUE(error.contains(QString::fromUtf8(test.error)))
        << test.name << ": " << error.toStdString();
    EXPECT_EQ(stored(), "a,a") << test.name;
  }
}
