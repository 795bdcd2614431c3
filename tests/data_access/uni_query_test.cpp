/*
 * Runs a query component against a live MariaDB server and checks that values travel both ways
 * unchanged: as parameters, as posted edits and as fields read back. A test gives a query a
 * connection and a text, fills the parameters by name, then calls Open for rows or Execute for
 * none; the connection opens itself when the first statement needs it. Edits follow the path Open,
 * Edit, Set_value, Post. Session settings and temporary tables live with one connection, so tests
 * that use them keep to it, while tests of another session's influence use an ordinary table named
 * after the process id.
 */
#include "server_test_support.h"

#include <unistd.h>

#include "cp1251_text.h"
#include "qt_printers.h"
#include "second_session.h"
#include "uni_sql_monitor.h"

namespace {

// Text values that would change a statement if they were pasted into it.
struct THostile_text {
  const char* name;
  QString text;
};

// Every character the code page has, NUL, quote and backslash among them: 255 characters.
QString Every_cp1251_character() {
  QString text;
  // The counter is an int because a char could never reach 256. Code 0x98 is left out since cp1251
  // assigns no character to it, which leaves 255.
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x98) text.append(QChar(velm::cp1251::Char_of(static_cast<char>(byte))));
  }
  return text;
}

// Each text must consist of cp1251 characters only: a text outside the set is refused before it is
// sent, as RefusedTextSendsNothing shows, and would prove nothing about quoting.
std::vector<THostile_text> Hostile_texts() {
  return {
      {"every cp1251 character", Every_cp1251_character()},
      {"single quote", QStringLiteral("O'Brien")},
      {"quote and statement", QStringLiteral("x'); DROP TABLE post_probe; --")},
      {"backslash", QStringLiteral("back\\slash\\")},
      {"backslash quote", QStringLiteral("\\'; SELECT 1; -- ")},
      {"semicolon", QStringLiteral("a;b;")},
      {"dash comment", QStringLiteral("-- not a comment")},
      {"NUL", QStringLiteral("nul") + QChar(0) + QStringLiteral("byte")},
      {"placeholder-like", QStringLiteral(":in_Name :v @out_Success")},
      {"double quote", QStringLiteral("\"quoted\"")},
      {"block comment", QStringLiteral("/* c */ */")},
      {"Cyrillic", QStringLiteral("Ёлкин-Щукин «№5»")},
      {"control characters", QStringLiteral("tab\tnew\nline\r\x1a")},
  };
}

}  // namespace

using UniQuery = TServer_test;

TEST_F(UniQuery, FetchesRowsWithFieldsByName) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SHOW databases;"));
  query.Open();
  QStringList names;
  // First puts the cursor on the first row, and Next moves it until Eof, so an empty result would
  // skip the body and leave the list empty.
  for (query.First(); !query.Eof(); query.Next())
    names.append(query.Field_by_name(QStringLiteral("Database"))->As_string());
  EXPECT_TRUE(names.contains(QStringLiteral("velm")));
  EXPECT_THROW(query.Field_by_name(QStringLiteral("no_such_field")), EUniError);
}

TEST_F(UniQuery, TextValuesArriveExactlyAsGivenInEveryQuotingMode) {
  TUniQuery query;
  query.Set_connection(&connection);
  // The empty mode keeps backslash as an escape character. NO_BACKSLASH_ESCAPES makes it an
  // ordinary character, so a doubled backslash would arrive as two, and ANSI_QUOTES makes a double
  // quote delimit a name instead of a text.
  for (const char* mode : {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES"}) {
    query.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
    query.Execute();
    // One parameter fills both places. LENGTH counts bytes on the server, so a stray or missing
    // escape character shows up even if decoding were to hide it.
    query.Set_SQL(QStringLiteral("SELECT :v AS v, LENGTH(:v) AS n"));
    query.Param_by_name(QStringLiteral("v"))->Data_type = TField_type::String;
    for (const THostile_text& test : Hostile_texts()) {
      query.Param_by_name(QStringLiteral("v"))->Set_value(test.text);
      query.Open();
      EXPECT_EQ(query.Field_by_name(QStringLiteral("v"))->As_string(), test.text)
          << test.name << " in mode " << mode;
      // Bytes equal QString units only because the session's set has one byte per character: the
      // Cyrillic sample is 16 characters and 16 bytes, but would be longer in UTF-8.
      EXPECT_EQ(query.Field_by_name(QStringLiteral("n"))->As_integer(), test.text.size())
          << test.name;
      // Closing lets the next Open send the statement again with the next value.
      query.Close();
    }
  }
}

// The statement itself may change how the session reads text before the value comes: the
// value must not depend on the escaping the session had when it was sent.
TEST_F(UniQuery, TextValuesStayValuesWhenTheStatementChangesHowTheSessionReadsText) {
  struct TCase {
    const char* name;
    // Runs first in the same text as the SELECT. The server parses the statements one after
    // another, so the SELECT is already read under the new mode.
    const char* session_change;
    QString text;
  };
  const TCase cases[] = {
      {"backslash escapes switched off", "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
       QStringLiteral("x\\' AS v, 'injected")},
      {"backslash escapes switched off, trailing backslash",
       "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'", QStringLiteral("\\")},
      // A switch to a multibyte set such as GBK ends the session instead (uni_session_test).
  };
  for (const TCase& test : cases) {
    // A connection of its own for each case, because the mode stays changed for the rest of the
    // session. Each case thus starts in the server's default mode, and the fixture's connection is
    // left alone.
    TUniConnection own;
    Configure(own, server);
    TUniQuery query;
    query.Set_connection(&own);
    // HEX returns plain ASCII, so the check of the value does not rest on how results are decoded.
    // The second column gives the statement a known shape to compare with.
    query.Set_SQL(QStringLiteral("%1; SELECT HEX(:v) AS h, COUNT(*) AS n FROM (SELECT 1) AS one")
                      .arg(QLatin1String(test.session_change)));
    query.Param_by_name(QStringLiteral("v"))->Data_type = TField_type::String;
    query.Param_by_name(QStringLiteral("v"))->Set_value(test.text);
    try {
      // A value that broke the syntax raises an error here. It is recorded as a failure and the
      // next case still runs.
      query.Open();
    } catch (const EUniError& error) {
      ADD_FAILURE() << test.name << ": " << error.what();
      continue;
    }
    // Stops the test before the lookup by name, which throws when a field is missing. A value that
    // ended its literal early could add columns.
    ASSERT_EQ(query.Field_count(), 2) << test.name << ": the value changed the statement";
    // HEX writes capital letters and toHex small ones, hence toUpper. For the lone backslash both
    // sides are 5C.
    EXPECT_EQ(query.Field_by_name(QStringLiteral("h"))->As_string(),
              QString::fromLatin1(velm::cp1251::Encode(test.text)->toHex().toUpper()))
        << test.name;
  }
}

TEST_F(UniQuery, TruthValuesAndUnsetValuesBecomeTrueFalseAndNull) {
  TUniQuery query;
  query.Set_connection(&connection);
  // The third column asks the server whether it received NULL, so its answer is 1 for an unset
  // parameter and does not depend on how the client shows NULL.
  query.Set_SQL(QStringLiteral("SELECT :t AS t, :f AS f, :n IS NULL AS n, :i AS i"));
  query.Param_by_name(QStringLiteral("t"))->Data_type = TField_type::Boolean;
  query.Param_by_name(QStringLiteral("t"))->Set_value(true);
  query.Param_by_name(QStringLiteral("f"))->Data_type = TField_type::Boolean;
  query.Param_by_name(QStringLiteral("f"))->Set_value(false);
  // This parameter gets a type but deliberately no value, and must therefore be sent as NULL, not
  // as an empty text.
  query.Param_by_name(QStringLiteral("n"))->Data_type = TField_type::String;
  query.Param_by_name(QStringLiteral("i"))->Data_type = TField_type::Smallint;
  query.Param_by_name(QStringLiteral("i"))->Set_value(-12);
  query.Open();
  EXPECT_EQ(query.Field_by_name(QStringLiteral("t"))->As_integer(), 1);
  EXPECT_EQ(query.Field_by_name(QStringLiteral("f"))->As_integer(), 0);
  EXPECT_EQ(query.Field_by_name(QStringLiteral("n"))->As_integer(), 1);
  EXPECT_EQ(query.Field_by_name(QStringLiteral("i"))->As_integer(), -12);
}

// A float parameter reaches the server as the same double, and so comes back; a post sends a
// double column through the same path.
TEST_F(UniQuery, FloatValuesRoundTripExactlyThroughADoubleColumn) {
  TUniQuery query;
  query.Set_connection(&connection);
  // A temporary table is visible only to the session that made it, so all later statements of this
  // test go through the same connection.
  query.Set_SQL(
      QStringLiteral("CREATE TEMPORARY TABLE float_probe (id INT PRIMARY KEY, d DOUBLE)"));
  query.Execute();
  // These doubles have no short decimal form. 0.1 + 0.2 needs 17 digits, 0.30000000000000004: sent
  // with 15 it would become 0.3, which is another double. The values near 1e300 and 1e-300 bring
  // in exponents of both signs.
  const double values[] = {0.1 + 0.2, 1.0 / 3.0, -2.0 / 3.0 * 1e300, 1e-300 / 7.0,
                           123456789.123456789};
  for (const double value : values) {
    // REPLACE overwrites the row with id 1, so the table holds one row on every pass and the
    // SELECT below needs no condition.
    query.Set_SQL(QStringLiteral("REPLACE INTO float_probe VALUES (1, :v)"));
    query.Param_by_name(QStringLiteral("v"))->Data_type = TField_type::Float;
    query.Param_by_name(QStringLiteral("v"))->Set_value(value);
    query.Execute();
    query.Set_SQL(QStringLiteral("SELECT id, d FROM float_probe"));
    query.Open();
    // Compared without a tolerance on purpose, since a difference in the last bit is exactly what
    // the test looks for.
    EXPECT_EQ(query.Field_by_name(QStringLiteral("d"))->Value().toDouble(), value)
        << QByteArray::number(value, 'g', 17).toStdString();

    // Posted back as an edit of the column.
    const double posted = value * 3;
    query.Edit();
    query.Field_by_name(QStringLiteral("d"))->Set_value(posted);
    query.Post();
    // Reopening reads the row from the server again; without it the field could merely show the
    // value set locally.
    query.Close();
    query.Open();
    EXPECT_EQ(query.Field_by_name(QStringLiteral("d"))->Value().toDouble(), posted)
        << QByteArray::number(posted, 'g', 17).toStdString();
  }
}

TEST_F(UniQuery, OutputParametersTakeTheReturnedColumnsOfTheSameName) {
  TUniQuery query;
  query.Set_connection(&connection);
  // The SET returns no columns, so the values come from the second statement's result. One alias
  // has a leading @ and the other has none: both must find the parameter named without it.
  query.Set_SQL(QStringLiteral("SET @a = 7, @b = 'Готово'; SELECT @a AS '@out_a', @b AS 'out_b'"));
  // The output names do not occur in the text as placeholders, so these parameters have to be
  // created by hand.
  query.Params().Create_param(QStringLiteral("out_a"), TField_type::Smallint,
                              TParam_direction::Output);
  query.Params().Create_param(QStringLiteral("out_b"), TField_type::String,
                              TParam_direction::Output);
  query.Execute();
  EXPECT_EQ(query.Param_by_name(QStringLiteral("out_a"))->Value(), QVariant(qlonglong{7}));
  EXPECT_EQ(query.Param_by_name(QStringLiteral("out_b"))->As_string(), QStringLiteral("Готово"));
}

TEST_F(UniQuery, RefusedTextSendsNothing) {
  // The monitor is attached to no connection, yet its handler is told of statements sent while it
  // exists. An empty list therefore means that nothing was sent.
  TUniSQLMonitor monitor;
  monitor.Options = {false, false, true, false};
  QStringList traced;
  monitor.On_SQL = [&](QObject*, const QString& text, TTrace_flag) { traced.append(text); };
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT :v"));
  query.Param_by_name(QStringLiteral("v"))->Data_type = TField_type::String;
  // The first two letters exist in cp1251, the last two do not. One character that cannot be
  // encoded is enough to refuse the whole value.
  query.Param_by_name(QStringLiteral("v"))->Set_value(QStringLiteral("Ли日本"));
  EXPECT_THROW(query.Execute(), EUniError);
  EXPECT_TRUE(traced.isEmpty()) << traced.join(QLatin1Char('|')).toStdString();
  // Holds only while nothing earlier in the test uses the fixture's connection, which any
  // statement would open.
  EXPECT_FALSE(connection.Connected()) << "refused before even connecting";
}

// A result from one table with its primary key can be edited and posted back.
TEST_F(UniQuery, PostWritesAnEditedRowOfATableBack) {
  TUniQuery setup;
  setup.Set_connection(&connection);
  // VARCHAR(255) in cp1251 just holds the longest sample, the 255 different characters. The second
  // row is there to reveal a write that reaches too far.
  setup.Set_SQL(QStringLiteral(
      "CREATE TEMPORARY TABLE post_probe (id INT PRIMARY KEY, s VARCHAR(255)) CHARACTER SET cp1251;"
      " INSERT INTO post_probe VALUES (1, 'до'), (2, 'другая')"));
  setup.Execute();

  // The query stays open over the whole loop. A post matches the row by what was last read or
  // posted, so each text is first written as the new value and then, on the next pass, serves as
  // the old value to be matched.
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT id, s FROM post_probe WHERE id = 1"));
  query.Open();
  for (const THostile_text& test : Hostile_texts()) {
    query.Edit();
    query.Field_by_name(QStringLiteral("s"))->Set_value(test.text);
    query.Post();
    EXPECT_EQ(query.State(), TDataset_state::Browse) << test.name;
    TUniQuery check;
    check.Set_connection(&connection);
    // Read by a separate query, so that the stored row is seen and not the edited query's own
    // copy. A row count other than 2 reveals an added or lost row, and a changed second row
    // reveals a condition that matched too much. It must use the same connection to see the
    // temporary table.
    check.Set_SQL(QStringLiteral(
        "SELECT s, (SELECT COUNT(*) FROM post_probe) AS n, "
        "(SELECT s FROM post_probe WHERE id = 2) AS other FROM post_probe WHERE id = 1"));
    check.Open();
    EXPECT_EQ(check.Field_by_name(QStringLiteral("s"))->As_string(), test.text) << test.name;
    EXPECT_EQ(check.Field_by_name(QStringLiteral("n"))->As_integer(), 2) << test.name;
    EXPECT_EQ(check.Field_by_name(QStringLiteral("other"))->As_string(), QStringLiteral("другая"))
        << test.name;
  }

  // A post with no value changed sends nothing.
  TUniSQLMonitor monitor;
  monitor.Options = {false, false, true, false};
  QStringList traced;
  monitor.On_SQL = [&](QObject*, const QString& text, TTrace_flag) { traced.append(text); };
  // Assigning the value a field already holds does not count as a change; the post still has to
  // bring the query back to Browse.
  query.Edit();
  query.Field_by_name(QStringLiteral("s"))
      ->Set_value(query.Field_by_name(QStringLiteral("s"))->Value());
  query.Post();
  EXPECT_EQ(query.State(), TDataset_state::Browse);
  EXPECT_TRUE(traced.isEmpty()) << traced.join('|').toStdString();
}

// Another session changes the row between Open and Post. The post writes only what was edited,
// and only while the row still holds what was read of it: no change of the other session is lost.
TEST_F(UniQuery, PostKeepsAnotherSessionsChangeOrFailsWithoutWriting) {
  // An ordinary table, since a temporary one would be hidden from the other session. The process
  // id keeps test programs running side by side apart.
  const QString table = QStringLiteral("velm.post_conflict_%1").arg(::getpid());
  TSecond_session other(server);
  other.Run(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id INT PRIMARY KEY, s "
                           "VARCHAR(255), t VARCHAR(255), f FLOAT) CHARACTER SET cp1251")
                .arg(table));
  struct TCase {
    const char* name;
    const char* edit_column;
    QVariant edit_value;
    QString other_change;  // by the other session, after Open; %1 is the table
    bool posts;
    QString expected;  // "s|t|f" on the server afterwards
  };
  const QVariant ours = QStringLiteral("наше");
  // The letter case and trailing space cases would pass as unchanged under cp1251's usual text
  // comparison, which ignores both, so the match has to be exact. The FLOAT cases need the
  // opposite care: a stored 0.1 is not equal to the number 0.1 in SQL, because widening it gives
  // 0.10000000149, and a plain comparison would refuse a row that nobody changed.
  const TCase cases[] = {
      {"other session changed another column", "s", ours,
       QStringLiteral("UPDATE %1 SET t = 'чужое' WHERE id = 1"), true,
       QStringLiteral("наше|чужое|0.1")},
      {"other session changed the same column", "s", ours,
       QStringLiteral("UPDATE %1 SET s = 'чужое' WHERE id = 1"), false,
       QStringLiteral("чужое|было|0.1")},
      {"other session changed only its letter case", "s", ours,
       QStringLiteral("UPDATE %1 SET s = 'БЫЛО' WHERE id = 1"), false,
       QStringLiteral("БЫЛО|было|0.1")},
      {"other session added a trailing space", "s", ours,
       QStringLiteral("UPDATE %1 SET s = 'было ' WHERE id = 1"), false,
       QStringLiteral("было |было|0.1")},
      {"other session deleted the row", "s", ours, QStringLiteral("DELETE FROM %1 WHERE id = 1"),
       false, QString()},
      {"nobody changed anything, a FLOAT edited", "f", 0.25, QString(), true,
       QStringLiteral("было|было|0.25")},
      {"other session changed the FLOAT edited", "f", 0.25,
       QStringLiteral("UPDATE %1 SET f = 0.5 WHERE id = 1"), false,
       QStringLiteral("было|было|0.5")},
  };
  for (const TCase& test : cases) {
    // Rebuilds the row for each case, as the case before may have changed or deleted it.
    other.Run(QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES (1, 'было', 'было', 0.1)")
                  .arg(table));
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SELECT id, s, t, f FROM %1 WHERE id = 1").arg(table));
    query.Open();
    // Has to come after Open and before Post: only then does the query hold a row that is out of
    // date.
    if (!test.other_change.isEmpty()) other.Run(test.other_change.arg(table));
    QStringList seen;
    // The handler leaves the action as it finds it, which is Fail, so the error goes on to the
    // caller of Post.
    query.On_post_error = [&](TUniQuery*, const EDatabaseError& error, TData_action&) {
      seen.append(error.Message());
    };
    query.Edit();
    query.Field_by_name(QLatin1String(test.edit_column))->Set_value(test.edit_value);
    if (test.posts) {
      EXPECT_NO_THROW(query.Post()) << test.name;
      EXPECT_TRUE(seen.isEmpty()) << test.name << ": " << seen.join('|').toStdString();
    } else {
      EXPECT_THROW(query.Post(), EDatabaseError) << test.name;
      EXPECT_EQ(seen.size(), 1) << test.name << ": fails through the post-error handler";
      EXPECT_TRUE(seen.value(0).contains(QStringLiteral("другой сеанс изменил или удалил")))
          << test.name << ": " << seen.value(0).toStdString();
      // The refused edit stays pending, so the caller still has the typed value and can cancel or
      // post again.
      EXPECT_EQ(query.State(), TDataset_state::Edit) << test.name;
    }
    // Asked through the other session, which sees only what is committed. For the deleted row
    // there is no result, and its empty text equals the expected empty string.
    EXPECT_EQ(
        other.Run(QStringLiteral("SELECT CONCAT_WS('|', s, t, f) FROM %1 WHERE id = 1").arg(table))
            .toString(),
        test.expected)
        << test.name;
  }
  other.Run(QStringLiteral("DROP TABLE %1").arg(table));
}

TEST_F(UniQuery, PostWithoutAnUpdatableTableFailsThroughThePostErrorHandler) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SHOW databases;"));
  struct TCase {
    const char* name;
    TData_action action;
    // True means that the database error itself reaches the caller; false means that Post ends
    // with EAbort instead.
    bool throws;
    int calls;
  };
  // Retry makes Post try again. The second attempt fails for the same reason, so the handler runs
  // twice, and its Fail on the second call ends the loop.
  const TCase cases[] = {
      {"fail", TData_action::Fail, true, 1},
      {"abort", TData_action::Abort, false, 1},
      {"retry, then fail", TData_action::Retry, true, 2},
  };
  for (const TCase& test : cases) {
    int calls = 0;
    QString seen;
    query.On_post_error = [&](TUniQuery* data_set, const EDatabaseError& error,
                              TData_action& action) {
      ++calls;
      EXPECT_EQ(data_set, &query);
      EXPECT_EQ(action, TData_action::Fail) << "fail on entry";
      seen = error.Message();
      // Only the first call gives the case's answer. Answering Retry each time would never end,
      // because this result can never be saved.
      action = calls == 1 ? test.action : TData_action::Fail;
    };
    query.Open();
    query.Edit();
    query.Fields(0)->Set_value(QStringLiteral("renamed"));
    if (test.throws) {
      try {
        query.Post();
        ADD_FAILURE() << test.name << ": posted";
      } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), seen)
            << test.name << ": the caller gets the error the handler saw";
      }
    } else {
      EXPECT_THROW(query.Post(), EAbort) << test.name;
    }
    EXPECT_EQ(calls, test.calls) << test.name;
    EXPECT_TRUE(seen.contains(QStringLiteral("строку нельзя сохранить")))
        << test.name << ": " << seen.toStdString();
    // Drops the edit that could not be posted, so the next case opens and edits a fresh row.
    query.Close();
  }
}

TEST_F(UniQuery, EditingNeedsAnOpenRowAndValuesChangeOnlyInEditState) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT 1 AS a"));
  EXPECT_THROW(query.Edit(), EUniError);
  query.Open();
  // The row is open but not being edited, and the refused value must leave no trace: the field
  // still reads 1 after the Cancel below.
  EXPECT_THROW(query.Fields(0)->Set_value(2), EUniError);
  query.Edit();
  query.Fields(0)->Set_value(2);
  query.Cancel();
  EXPECT_EQ(query.Fields(0)->As_integer(), 1);
  // Cancel has ended the edit, so there is nothing left to post.
  EXPECT_THROW(query.Post(), EUniError);
}

TEST_F(UniQuery, AnEmptyStatementOrAMissingConnectionIsAClearError) {
  TUniQuery query;
  query.Set_SQL(QStringLiteral("SELECT 1"));
  EXPECT_THROW(query.Open(), EUniError);
  query.Set_connection(&connection);
  query.Set_SQL(QString());
  EXPECT_THROW(query.Open(), EUniError);
  // DO runs an expression and returns no columns. Open must refuse it, while Execute below accepts
  // the same text.
  query.Set_SQL(QStringLiteral("DO 1"));
  EXPECT_THROW(query.Open(), EUniError) << "Open needs a result with columns";
  EXPECT_NO_THROW(query.Execute());
}

// A FLOAT column's value is a number, the double of the server's text, and the server's text
// stays beside it for matching.
TEST_F(UniQuery, AFloatColumnIsANumberWithTheServersTextBesideIt) {
  TSecond_session other(server);
  const QString table = QStringLiteral("velm.float_value_%1").arg(::getpid());
  other.Run(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id INT PRIMARY KEY, f FLOAT)")
                .arg(table));
  // The server shows a FLOAT with six significant digits, and the value is the double of that
  // text: 16777217 is read as 16777200, not as the number stored. As_integer rounds to the nearest
  // whole number, so 36.6 gives 37, -36.6 gives -37 and 2.4 gives 2.
  const struct {
    const char* name;
    const char* stored;
    QVariant value;  // null for NULL
    qlonglong integer;
    QByteArray text;  // null for NULL
  } cases[] = {
      {"36.6", "36.6", 36.6, 37, "36.6"},
      {"negative", "-36.6", -36.6, -37, "-36.6"},
      {"six digits shown", "1.2345678", 1.23457, 1, "1.23457"},
      {"below a half", "2.4", 2.4, 2, "2.4"},
      {"large", "16777217", 16777200.0, 16777200, "16777200"},
      {"exponent", "1e20", 1e20, 0, "1e20"},
      {"NULL", "NULL", QVariant(), 0, QByteArray()},
  };
  for (const auto& test : cases) {
    // The stored value goes in without quotes, so that NULL is the keyword and the others are
    // numbers.
    other.Run(
        QStringLiteral("REPLACE INTO %1 VALUES (1, %2)").arg(table, QLatin1String(test.stored)));
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SELECT id, f FROM %1").arg(table));
    query.Open();
    const TUniField& field = *query.Field_by_name(QStringLiteral("f"));
    EXPECT_EQ(field.Server_text(), test.text) << test.name;
    if (test.value.isNull()) {
      EXPECT_TRUE(field.Value().isNull()) << test.name;
      continue;
    }
    EXPECT_EQ(field.Value().typeId(), QMetaType::Double) << test.name;
    EXPECT_EQ(field.Value().toDouble(), test.value.toDouble()) << test.name;
    // 1e20 does not fit in a qlonglong, whose limit is about 9.2e18, so no whole number is
    // expected of it; the 0 in its case is not compared.
    if (test.value.toDouble() < 1e18) {
      EXPECT_EQ(field.As_integer(), test.integer) << test.name;
    }
  }
  other.Run(QStringLiteral("DROP TABLE %1").arg(table));
}

// Binary strings come back as the bytes stored, never as text, whatever set the session reads
// in; a text column beside them is text.
TEST_F(UniQuery, BinaryStringColumnsComeBackAsBytesInEverySessionSet) {
  TSecond_session other(server);
  const QString table = QStringLiteral("velm.binary_value_%1").arg(::getpid());
  // The blob begins with D0 BF, which is a valid Cyrillic letter in UTF-8, and goes on with bytes
  // that are not text. Decoding it in any of the sets would therefore change it.
  other.Run(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (vb VARBINARY(8), b BLOB, "
                           "fb BINARY(4), t VARCHAR(4) CHARACTER SET utf8mb4); INSERT INTO %1 "
                           "VALUES (X'00FF80E0', X'D0BF00C3', X'FF00', X'D0BFD180')")
                .arg(table));
  const struct {
    const char* column;
    QVariant value;
  } columns[] = {
      {"vb", QByteArray::fromHex("00ff80e0")},
      {"b", QByteArray::fromHex("d0bf00c3")},
      {"fb", QByteArray::fromHex("ff000000")},  // BINARY pads with NUL bytes
      {"t", QStringLiteral("пр")},
  };
  const struct {
    const char* name;
    const char* configured;
    const char* statement;  // switches the session's sets after connecting; nullptr: none
  } sets[] = {
      {"cp1251", "cp1251", nullptr},
      {"utf8mb4", "utf8mb4", nullptr},
      {"utf8mb3", "utf8mb4", "SET NAMES utf8mb3"},
      {"cp1251 results only", "utf8mb4", "SET character_set_results = cp1251"},
  };
  for (const auto& set : sets) {
    TUniConnection c;
    Configure(c, server);
    // Must be set before the first statement, since that one opens the session with this set.
    c.Specific_options[QStringLiteral("MySQL.Charset")] = QLatin1String(set.configured);
    TUniQuery query;
    query.Set_connection(&c);
    if (set.statement != nullptr) {
      // Run through the same connection, so the switch is still in force for the SELECT that
      // follows.
      query.Set_SQL(QLatin1String(set.statement));
      query.Execute();
    }
    query.Set_SQL(QStringLiteral("SELECT vb, b, fb, t FROM %1").arg(table));
    query.Open();
    for (const auto& column : columns) {
      const QVariant value = query.Field_by_name(QLatin1String(column.column))->Value();
      // Comparing the types tells bytes from text, even where both would show the same characters.
      EXPECT_EQ(value.typeId(), column.value.typeId()) << set.name << ", " << column.column;
      EXPECT_EQ(value, column.value) << set.name << ", " << column.column;
    }
  }
  other.Run(QStringLiteral("DROP TABLE %1").arg(table));
}

// Text is decoded in the set its column's definition says the bytes came in, also when a stored
// function switched the session's result set where the layer could not see it, and each column
// by its own set (results NULL: every column in the set it is stored in).
TEST_F(UniQuery, TextIsDecodedInTheSetItsOwnColumnArrivesIn) {
  TSecond_session other(server);
  const QString function = QStringLiteral("velm.switch_results_%1").arg(::getpid());
  // The switch happens inside the function, so the statement that calls it is an ordinary SELECT
  // that names no character set.
  other.Run(QStringLiteral("DROP FUNCTION IF EXISTS %1; CREATE FUNCTION %1(name VARCHAR(20)) "
                           "RETURNS INT BEGIN SET character_set_results = name; RETURN 1; END")
                .arg(function));
  const QString text = QStringLiteral("Привет");
  const struct {
    const char* name;
    const char* configured;
    const char* results;              // as the function sets them; nullptr: NULL
    // With results in one set both columns arrive in it, hence equal numbers. With results NULL
    // nothing is converted, and the columns differ: 45 for the utf8mb4 one and 51 for the cp1251
    // one.
    unsigned utf8mb4_column_arrives;  // charsetnr of the utf8mb4 column, of the cp1251 one
    unsigned cp1251_column_arrives;
  } cases[] = {
      {"utf8mb4 session switched to cp1251", "utf8mb4", "cp1251", 51, 51},
      {"utf8mb4 session switched to utf8mb3", "utf8mb4", "utf8mb3", 33, 33},
      {"cp1251 session switched to utf8mb4", "cp1251", "utf8mb4", 45, 45},
      {"utf8mb4 session switched to no conversion", "utf8mb4", nullptr, 45, 51},
  };
  for (const auto& test : cases) {
    TUniConnection c;
    Configure(c, server);
    c.Specific_options[QStringLiteral("MySQL.Charset")] = QLatin1String(test.configured);
    TUniQuery query;
    query.Set_connection(&c);
    // NULL has to stand without quotes; in quotes it would be taken for the name of a character
    // set.
    query.Set_SQL(QStringLiteral("SELECT %1(%2)")
                      .arg(function, test.results
                                         ? QStringLiteral("'%1'").arg(QLatin1String(test.results))
                                         : QStringLiteral("NULL")));
    query.Open();
    // The bytes are the UTF-8 form of the expected word written in hex, so the statement is pure
    // ASCII and reads the same in whatever set the client sends.
    query.Set_SQL(
        QStringLiteral("SELECT CONVERT(_utf8mb4 X'D09FD180D0B8D0B2D0B5D182' USING "
                       "utf8mb4) AS wide, CONVERT(_utf8mb4 X'D09FD180D0B8D0B2D0B5D182' "
                       "USING cp1251) AS narrow"));
    query.Open();
    const TUniField& wide = *query.Field_by_name(QStringLiteral("wide"));
    const TUniField& narrow = *query.Field_by_name(QStringLiteral("narrow"));
    EXPECT_EQ(wide.As_string(), text) << test.name;
    EXPECT_EQ(narrow.As_string(), text) << test.name;
    // Shows that the function really switched the set; without this the text checks would also
    // pass if nothing had changed.
    EXPECT_EQ(wide.Definition().Charset, test.utf8mb4_column_arrives) << test.name;
    EXPECT_EQ(narrow.Definition().Charset, test.cp1251_column_arrives) << test.name;
  }
  other.Run(QStringLiteral("DROP FUNCTION %1").arg(function));
}
