/*
 * Checks how SQL text is read and turned into the bytes to send, with no connection opened.
 * Find_placeholders locates the ":name" marks, a TUniQuery builds its parameter list from the
 * names in its text, and TPrepared_statement::Prepare puts literals in their place and encodes the
 * whole in one character set. Single_table_read is tested apart from that path, as a yes-or-no
 * reading of a statement. Prepare reports a refusal by throwing EUniError, while Single_table_read
 * returns an empty optional and fills a reason text. The connections built here are just holders
 * of the charset option from which Text_encoding() is taken.
 */
#include <gtest/gtest.h>

#include "uni_connection.h"
#include "uni_params.h"
#include "uni_query.h"
#include "uni_sql_text.h"

namespace {

// Uses the default quoting modes: a backslash escapes inside a string and "..." is a string. Names
// come out in the order found and repeats are not dropped here, so a test can compare the whole
// list.
QStringList Names(const QString& sql) {
  QStringList names;
  for (const TPlaceholder& placeholder : Find_placeholders(sql, {})) names.append(placeholder.Name);
  return names;
}

}  // namespace

// Many cases hide ":x" where the server would see no placeholder and put a real ":y" behind it. A
// scan that leaves the quote or comment too early reports x, and one that leaves it too late loses
// y.
TEST(FindPlaceholders, FindsNamesOutsideQuotesCommentsAndBackticks) {
  struct TCase {
    const char* name;
    QString sql;
    QStringList expected;
  };
  // A doubled backslash in these literals is one backslash in the SQL, so the server would get
  // 'it\'s :x'. A quote that is never closed swallows the rest of the text, hence the empty list
  // for ':x without an end. A colon that belongs to ":=" or "::" starts no name.
  const TCase cases[] = {
      {"plain", QStringLiteral("CALL p(:a, :b_2)"), {QStringLiteral("a"), QStringLiteral("b_2")}},
      {"single quotes", QStringLiteral("SELECT ':x', :y"), {QStringLiteral("y")}},
      {"escaped quote inside", QStringLiteral("SELECT 'it\\'s :x', :y"), {QStringLiteral("y")}},
      {"doubled quote inside", QStringLiteral("SELECT 'it''s :x', :y"), {QStringLiteral("y")}},
      {"double quotes", QStringLiteral("SELECT \":x\" , :y"), {QStringLiteral("y")}},
      {"backticks", QStringLiteral("SELECT `a:x` FROM t WHERE c = :y"), {QStringLiteral("y")}},
      {"dash comment", QStringLiteral("SELECT 1 -- :x\n, :y"), {QStringLiteral("y")}},
      {"dash comment before a tab", QStringLiteral("SELECT 1 --\t:x\n, :y"), {QStringLiteral("y")}},
      {"dash comment at the end", QStringLiteral("SELECT :y --"), {QStringLiteral("y")}},
      // Without a space after it, "--" is two minus signs.
      {"minus minus", QStringLiteral("SELECT 5--:x"), {QStringLiteral("x")}},
      {"hash comment", QStringLiteral("SELECT 1 # :x\n, :y"), {QStringLiteral("y")}},
      {"block comment", QStringLiteral("SELECT /* :x */ :y"), {QStringLiteral("y")}},
      {"user variables",
       QStringLiteral("CALL p(:a, @out_Success); SELECT @out_Success AS '@out_Success'"),
       {QStringLiteral("a")}},
      {"assignment", QStringLiteral("SET @v := 1, @w = :z"), {QStringLiteral("z")}},
      {"double colon", QStringLiteral("SELECT a::b, :c"), {QStringLiteral("c")}},
      {"unterminated quote", QStringLiteral("SELECT ':x"), {}},
      {"the insert call",
       QStringLiteral("CALL velm_patient_insert(:in_Sirname, :in_Name, :in_MiddleName, "
                      ":in_BirthDay, :in_BirthMonth, "
                      ":in_BirthYear, :in_PatientInfo, @out_Success, @out_ErrorMessage); SELECT "
                      "@out_Success AS "
                      "'@out_Success', @out_ErrorMessage AS '@out_ErrorMessage'"),
       {QStringLiteral("in_Sirname"), QStringLiteral("in_Name"), QStringLiteral("in_MiddleName"),
        QStringLiteral("in_BirthDay"), QStringLiteral("in_BirthMonth"),
        QStringLiteral("in_BirthYear"), QStringLiteral("in_PatientInfo")}},
  };
  for (const TCase& test : cases) EXPECT_EQ(Names(test.sql), test.expected) << test.name;
}

// The same text holds other placeholders under the session's quoting modes: without backslash
// escapes a backslash ends nothing, and under ANSI_QUOTES "..." is a name, read without them.
TEST(FindPlaceholders, FollowsTheSessionsQuotingModes) {
  // Left at its defaults, this is the mode in which backslash escapes work and double quotes
  // delimit strings. The other two each switch a single flag, so a different result can be traced
  // to that flag.
  const TQuoting_modes plain;
  TQuoting_modes no_backslash;
  no_backslash.No_backslash_escapes = true;
  TQuoting_modes ansi;
  ansi.Ansi_quotes = true;
  struct TCase {
    const char* name;
    TQuoting_modes quoting;
    QString sql;
    QStringList expected;
  };
  // Pairs of cases read the same SQL under two modes. With escapes off, 'C:\' closes at its second
  // quote, so 'ratio :x' is a string of its own and id is the one name left. With escapes on, the
  // string in (3, 'C:\', :id) never closes and hides :id, which gives an empty list. Under
  // ANSI_QUOTES the name "a\" likewise ends right after its backslash.
  const TCase cases[] = {
      // The server reads \' as a quote inside the string, which then ends before "ratio".
      {"a trailing backslash, escapes on",
       plain,
       QStringLiteral("VALUES (:id, 'C:\\', 'ratio :x')"),
       {QStringLiteral("id"), QStringLiteral("x")}},
      {"a trailing backslash, escapes off",
       no_backslash,
       QStringLiteral("VALUES (:id, 'C:\\', 'ratio :x')"),
       {QStringLiteral("id")}},
      {"a backslash before the closing quote, escapes on",
       plain,
       QStringLiteral("VALUES (3, 'C:\\', :id)"),
       {}},
      {"a backslash before the closing quote, escapes off",
       no_backslash,
       QStringLiteral("VALUES (3, 'C:\\', :id)"),
       {QStringLiteral("id")}},
      {"backslash-quote, escapes on",
       plain,
       QStringLiteral("VALUES ('a\\'b :x', :y)"),
       {QStringLiteral("y")}},
      {"backslash-quote, escapes off",
       no_backslash,
       QStringLiteral("VALUES ('a\\', :x, ':y')"),
       {QStringLiteral("x")}},
      {"a double-quoted string",
       plain,
       QStringLiteral("SELECT \"a\\\" :x\", :y"),
       {QStringLiteral("y")}},
      {"a double-quoted name under ANSI_QUOTES",
       ansi,
       QStringLiteral("SELECT \"a\\\" , :y FROM t"),
       {QStringLiteral("y")}},
      {"a doubled quote in a name under ANSI_QUOTES",
       ansi,
       QStringLiteral("SELECT \"a\"\":x\" , :y"),
       {QStringLiteral("y")}},
  };
  for (const TCase& test : cases) {
    QStringList names;
    // Names() cannot be used here, because it fixes the quoting modes to the defaults.
    for (const TPlaceholder& placeholder : Find_placeholders(test.sql, test.quoting))
      names.append(placeholder.Name);
    EXPECT_EQ(names, test.expected) << test.name << ": " << test.sql.toStdString();
  }
}

// Setting the text rebuilds the list in order of first appearance: ":b, :a, :a, :c" gives b, a, c,
// with one entry for the repeated name. Settings follow the name and not the index, so a moves
// from index 0 to 1 and keeps both its Boolean type and its value true.
TEST(UniQueryParams, SettingTheTextKeepsTheSettingsOfNamesThatStay) {
  TUniQuery query;
  query.Set_SQL(QStringLiteral("CALL p(:a, :b)"));
  query.Param_by_name(QStringLiteral("a"))->Data_type = TField_type::Boolean;
  query.Param_by_name(QStringLiteral("a"))->Set_value(true);
  query.Set_SQL(QStringLiteral("CALL p(:b, :a, :a, :c)"));
  // Fatal on a mismatch, since the lines below read the items at indexes 0 to 2 through their
  // pointers.
  ASSERT_EQ(query.Params().Count(), 3);
  EXPECT_EQ(query.Params().Items(0)->Name, QStringLiteral("b"));
  EXPECT_EQ(query.Params().Items(1)->Name, QStringLiteral("a"));
  EXPECT_EQ(query.Params().Items(1)->Data_type, TField_type::Boolean);
  EXPECT_EQ(query.Params().Items(1)->Value(), QVariant(true));
  EXPECT_EQ(query.Params().Items(2)->Name, QStringLiteral("c"));
  // Param_by_name throws for an unknown name, which is why its result is used above without a null
  // check. Find_param is the lookup whose result is compared with nullptr.
  EXPECT_THROW(query.Param_by_name(QStringLiteral("missing")), EUniError);
}

// Values that cannot be sent are refused while preparing, which needs no server at all.
TEST(PreparedStatement, RefusesValuesItsTypeOrCharacterSetCannotCarry) {
  TUniConnection connection;
  // The set must be one that lacks 日 and the emoji, or the first two cases would have nothing to
  // refuse.
  connection.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
  struct TCase {
    const char* name;
    TField_type type;
    // The length case alone sets this, to 3 against four characters. The others pass 0 and must be
    // refused for a different reason.
    int size;
    QVariant value;
    // Shows which check refused the value; without it a case could pass on an unrelated error. The
    // Russian parts are word stems, so that the ending used in the message does not matter.
    const char* message_part;
  };
  // Text given to a Boolean or Smallint parameter is refused as a whole: "1; DROP TABLE patient"
  // must not be cut down to its leading 1. 40000 lies above 32767, the highest Smallint, and
  // infinity has no numeric literal in SQL.
  const TCase cases[] = {
      {"text outside cp1251", TField_type::String, 0, QStringLiteral("Ли日"), "cp1251"},
      {"emoji in memo", TField_type::Memo, 0, QStringLiteral("😀"), "cp1251"},
      {"text longer than its size", TField_type::String, 3, QStringLiteral("abcd"), "3"},
      {"text for a truth value", TField_type::Boolean, 0,
       QStringLiteral("TRUE; DROP TABLE patient"), "логическ"},
      {"text for a small integer", TField_type::Smallint, 0,
       QStringLiteral("1; DROP TABLE patient"), "цел"},
      {"small integer out of range", TField_type::Smallint, 0, 40000, "диапазон"},
      {"infinite float", TField_type::Float, 0, std::numeric_limits<double>::infinity(), "числ"},
      {"bytes for text", TField_type::String, 0, QByteArray("x"), "текст"},
  };
  for (const TCase& test : cases) {
    TUniParams params;
    params.Create_param(QStringLiteral("p"), test.type, TParam_direction::Input)->Size = test.size;
    params.Param_by_name(QStringLiteral("p"))->Set_value(test.value);
    try {
      TPrepared_statement::Prepare(QStringLiteral("SELECT :p"), params, connection.Text_encoding(),
                                   {});
      // Reached when Prepare returned instead of throwing. Without this line a value wrongly
      // accepted would pass unnoticed.
      ADD_FAILURE() << test.name << ": not refused";
    } catch (const EUniError& error) {
      // The message has to name the parameter as well as the reason, so that a user can tell which
      // of several values was refused.
      EXPECT_TRUE(error.Message().contains(QStringLiteral("«p»")))
          << test.name << ": " << error.what();
      EXPECT_TRUE(error.Message().contains(QString::fromUtf8(test.message_part)))
          << test.name << ": " << error.what();
    }
  }
}

TEST(PreparedStatement, StatementTextOutsideTheCharacterSetIsRefused) {
  TUniConnection connection;
  connection.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
  // The characters stand in the statement itself and the parameter list is empty, so the refusal
  // has to come from encoding the statement's text and not from a value.
  EXPECT_THROW(TPrepared_statement::Prepare(QStringLiteral("SELECT '日本'"), TUniParams(),
                                            connection.Text_encoding(), {}),
               EUniError);
}

// Text goes out as hex with a fixed character set name, never with the configured one pasted in.
TEST(PreparedStatement, TextBecomesAHexLiteralOfAFixedCharacterSet) {
  struct TCase {
    const char* name;
    QString charset;
    QByteArray expected;
  };
  // И is the single byte c8 in cp1251 and the two bytes d0 98 in UTF-8, and the quote is 27 in
  // both, which gives c827 and d09827. As hex digits the quote in the value cannot end the
  // literal. A configured name that is no known set falls back to utf8mb4, and nothing of that
  // name reaches the SQL.
  const TCase cases[] = {
      {"cp1251", QStringLiteral("cp1251"), QByteArrayLiteral("SELECT _cp1251 X'c827', 1")},
      {"cp1251 in capitals", QStringLiteral("CP1251"),
       QByteArrayLiteral("SELECT _cp1251 X'c827', 1")},
      {"utf8mb4", QStringLiteral("utf8mb4"), QByteArrayLiteral("SELECT _utf8mb4 X'd09827', 1")},
      {"a name that is no character set", QStringLiteral("latin1 X'41', 'x"),
       QByteArrayLiteral("SELECT _utf8mb4 X'd09827', 1")},
  };
  for (const TCase& test : cases) {
    TUniConnection connection;
    connection.Specific_options[QStringLiteral("MySQL.Charset")] = test.charset;
    TUniParams params;
    params.Create_param(QStringLiteral("p"), TField_type::String, TParam_direction::Input)
        ->Set_value(QStringLiteral("И'"));
    // The ", 1" behind the placeholder shows that the text after a replaced name is carried over
    // unchanged.
    EXPECT_EQ(TPrepared_statement::Prepare(QStringLiteral("SELECT :p, 1"), params,
                                           connection.Text_encoding(), {})
                  .Bytes(),
              test.expected)
        << test.name;
  }
}

// The integer types' edges: each bound itself is taken, one past it refused.
TEST(PreparedStatement, IntegerAndTruthValuesAreTakenExactlyWithinTheirType) {
  struct TCase {
    const char* name;
    TField_type type;
    QVariant value;
    const char* literal;  // nullptr: refused
  };
  // A Smallint is a signed 16-bit number, so -32768 and 32767 pass while -32769 and 32768 do not.
  // A truth value may come as a bool or as the number 0 or 1, of either integer width; 15 and -1
  // are refused instead of being taken as true.
  const TCase cases[] = {
      {"smallint lowest", TField_type::Smallint, -32768, "-32768"},
      {"smallint highest", TField_type::Smallint, 32767, "32767"},
      {"smallint below", TField_type::Smallint, -32769, nullptr},
      {"smallint above", TField_type::Smallint, 32768, nullptr},
      {"truth true", TField_type::Boolean, true, "TRUE"},
      {"truth 0", TField_type::Boolean, 0, "FALSE"},
      {"truth 1", TField_type::Boolean, qlonglong{1}, "TRUE"},
      {"truth 15", TField_type::Boolean, 15, nullptr},
      {"truth -1", TField_type::Boolean, -1, nullptr},
  };
  // The result is dereferenced without a check, so the name given here must be one that
  // For_charset knows.
  const TText_encoding encoding = *TText_encoding::For_charset(QStringLiteral("cp1251"));
  for (const TCase& test : cases) {
    TUniParams params;
    params.Create_param(QStringLiteral("p"), test.type, TParam_direction::Input)
        ->Set_value(test.value);
    try {
      const QByteArray bytes =
          TPrepared_statement::Prepare(QStringLiteral("SELECT :p"), params, encoding, {}).Bytes();
      EXPECT_NE(test.literal, nullptr) << test.name << ": not refused";
      // The expectation above does not end the case when it fails, so a null literal has to be
      // kept out of the concatenation.
      if (test.literal != nullptr) {
        EXPECT_EQ(bytes, QByteArray("SELECT ") + test.literal) << test.name;
      }
    } catch (const EUniError& error) {
      // Being here is right only for a case with no literal; a refusal of a value within its range
      // fails with the error's text.
      EXPECT_EQ(test.literal, nullptr) << test.name << ": " << error.what();
    }
  }
}

// A placeholder meets its parameter whatever the letter case of either, as the data set's
// parameters are found by name.
TEST(PreparedStatement, PlaceholderNamesMeetParametersWithoutRegardToLetterCase) {
  struct TCase {
    const char* name;
    const char* sql;
    const char* param;
  };
  const TCase cases[] = {
      {"upper placeholder, lower parameter", "SELECT :ID", "id"},
      {"mixed placeholder, upper parameter", "SELECT :Id", "ID"},
      {"lower placeholder, mixed parameter", "SELECT :id", "Id"},
  };
  const TText_encoding encoding = *TText_encoding::For_charset(QStringLiteral("utf8mb4"));
  for (const TCase& test : cases) {
    TUniParams params;
    params.Create_param(QLatin1String(test.param), TField_type::Largeint, TParam_direction::Input)
        ->Set_value(42);
    // Catching the error reports it under the case's name and lets the remaining cases run; a
    // placeholder that met no parameter would otherwise end the whole test.
    try {
      EXPECT_EQ(TPrepared_statement::Prepare(QLatin1String(test.sql), params, encoding, {}).Bytes(),
                QByteArray("SELECT 42"))
          << test.name;
    } catch (const EUniError& error) {
      ADD_FAILURE() << test.name << ": " << error.what();
    }
    // The query's own list must follow the same rule. "SELECT :ID, :id" has to give one parameter,
    // and looking it up by the second spelling has to find it.
    TUniQuery query;
    query.Set_SQL(QLatin1String(test.sql) + QStringLiteral(", :") + QLatin1String(test.param));
    EXPECT_EQ(query.Params().Count(), 1) << test.name << ": one parameter for both spellings";
    EXPECT_NE(query.Params().Find_param(QLatin1String(test.param)), nullptr) << test.name;
  }
}

// The refusal of a character that cp1251 lacks names the character and its position, counted
// from 1, wherever it stands.
TEST(PreparedStatement, ACp1251RefusalNamesThePositionOfTheCharacter) {
  struct TCase {
    const char* name;
    QString text;
    const char* position;
  };
  // In "ab日de" two characters come before the missing one, so the message must say 3. The first
  // and last places catch a count that is off by one at either end.
  const TCase cases[] = {
      {"first", QStringLiteral("日bcde"), "(позиция 1)"},
      {"middle", QStringLiteral("ab日de"), "(позиция 3)"},
      {"last", QStringLiteral("abcd日"), "(позиция 5)"},
  };
  const TText_encoding encoding = *TText_encoding::For_charset(QStringLiteral("cp1251"));
  for (const TCase& test : cases) {
    TUniParams params;
    params.Create_param(QStringLiteral("p"), TField_type::String, TParam_direction::Input)
        ->Set_value(test.text);
    try {
      TPrepared_statement::Prepare(QStringLiteral("SELECT :p"), params, encoding, {});
      ADD_FAILURE() << test.name << ": not refused";
    } catch (const EUniError& error) {
      // 65e5 is the code point of 日, expected in lower-case hex. Both parts must be in the same
      // message.
      EXPECT_TRUE(error.Message().contains(QStringLiteral("U+65e5")) &&
                  error.Message().contains(QString::fromUtf8(test.position)))
          << test.name << ": " << error.what();
    }
  }
}

// Half of a surrogate pair is no character: refused in every set, wherever it stands.
TEST(PreparedStatement, ALoneSurrogateIsRefusedInEverySet) {
  const QString high(QChar(0xD800));
  const QString low(QChar(0xDC00));
  // A high half is tried at the start, in the middle and at the end, where nothing follows it, and
  // a low half with no high one before it. The last text holds both halves in the wrong order,
  // which makes no pair either.
  const QString texts[] = {high + QStringLiteral("ab"),
                           QStringLiteral("a") + high + QStringLiteral("b"),
                           QStringLiteral("ab") + high, QStringLiteral("a") + low, low + high};
  // The Unicode sets are included because UTF-8 has no valid form for half a pair, although these
  // sets hold every character that a whole pair could name, or in utf8mb3 those of the basic
  // plane.
  for (const char* charset : {"cp1251", "utf8mb4", "utf8mb3"}) {
    const TText_encoding encoding = *TText_encoding::For_charset(QLatin1String(charset));
    for (const QString& text : texts) {
      TUniParams params;
      params.Create_param(QStringLiteral("p"), TField_type::String, TParam_direction::Input)
          ->Set_value(text);
      // On failure the text is shown as the hex of its UTF-16 units, two bytes each, because a
      // lone half cannot be printed as text.
      EXPECT_THROW(TPrepared_statement::Prepare(QStringLiteral("SELECT :p"), params, encoding, {}),
                   EUniError)
          << charset << ": "
          << QByteArray::fromRawData(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)
                 .toHex()
                 .toStdString();
    }
  }
}

// The reading that decides whether a data set can be posted: certain reads of one table pass,
// with the table, its database and alias; everything it cannot be certain of is refused, naming
// why.
TEST(SingleTableRead, ReadsOnlyWhatIsCertainlyAPlainReadOfOneTable) {
  struct TCase {
    const char* sql;
    // An unqualified table leaves the part before the dot empty, and without an alias the table's
    // own name stands in for it: "FROM t" gives ".t t" and "FROM `d`.`t` AS x" gives "d.t x".
    const char* table;  // "db.table alias"; nullptr: refused
    const char* why;    // part of the refusal
  };
  const TCase cases[] = {
      {"SELECT * FROM t", ".t t", ""},
      {"select a, b from d.t", "d.t t", ""},
      {"SELECT x.a, x.* FROM `d`.`t` AS x WHERE x.a IN (1, 2) ORDER BY x.a DESC, b LIMIT 1 "
       "OFFSET 2;",
       "d.t x", ""},
      {"SELECT d.t.a FROM d.t WHERE (a, b) = (1, 2) AND c IS NOT NULL LIMIT :n", "d.t t", ""},
      {"SELECT a AS `from`, b c FROM t u WHERE CAST(a AS DECIMAL(5,2)) > 1 AND s LIKE 'x%'", ".t u",
       ""},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE EXISTS (SELECT 1 FROM v))", ".t t", ""},
      {"SELECT a FROM t WHERE d > NOW() - INTERVAL 1 DAY ORDER BY FIELD(a, 3, 1)", ".t t", ""},
      {"SELECT `a``b` FROM `t``u` -- FROM x\n# y\n/* z */", ".t`u t`u", ""},
      {"SELECT a FROM t WHERE s = 'it''s ; UNION SELECT f(1)'", ".t t", ""},
      {"WITH t AS (SELECT 1 AS a) SELECT a FROM t", nullptr, "WITH"},
      {"(SELECT a FROM t)", nullptr, "не начинается с SELECT"},
      {"CALL p()", nullptr, "не начинается с SELECT"},
      {"SELECT DISTINCT a FROM t", nullptr, "не только столбцы"},
      {"SELECT a, 1 FROM t", nullptr, "не только столбцы"},
      {"SELECT a, :p FROM t", nullptr, "не только столбцы"},
      {"SELECT a + 1 FROM t", nullptr, "не только столбцы"},
      {"SELECT f(a) FROM t", nullptr, "не только столбцы"},
      {"SELECT a FROM (SELECT a FROM u) t", nullptr, "производная таблица"},
      {"SELECT a FROM t, u", nullptr, "больше одной таблицы"},
      {"SELECT a FROM t JOIN u ON u.a = t.a", nullptr, "после таблицы"},
      {"SELECT a FROM t LEFT JOIN u USING (a)", nullptr, "после таблицы"},
      {"SELECT a FROM t PARTITION (p0)", nullptr, "после таблицы"},
      {"SELECT a FROM t USE INDEX (i)", nullptr, "после таблицы"},
      {"SELECT a FROM t WHERE a = 1 UNION SELECT a FROM u", nullptr, "«UNION» после таблицы"},
      {"SELECT a FROM t GROUP BY a", nullptr, "после таблицы"},
      {"SELECT a FROM t WHERE a = 1 HAVING a > 0", nullptr, "«HAVING» после таблицы"},
      {"SELECT a FROM t LIMIT 1 FOR UPDATE", nullptr, "«FOR» после таблицы"},
      {"SELECT a FROM t WHERE a = 1 INTO @x", nullptr, "«INTO» после таблицы"},
      {"SELECT a FROM t LIMIT 1 ROWS EXAMINED 5", nullptr, "«ROWS» после таблицы"},
      {"SELECT a FROM t WHERE a = 1 WHERE b = 2", nullptr, "«WHERE» после таблицы"},
      {"SELECT a FROM t; SELECT 1", nullptr, "больше одного запроса"},
      {"SELECT a FROM t WHERE f(a) = 1", nullptr, "«f»"},
      {"SELECT a FROM t WHERE d.lower(a) = 1", nullptr, "«lower»"},
      {"SELECT a FROM t WHERE `lower`(a) = 1", nullptr, "«lower»"},
      {"SELECT a FROM t WHERE LOWER (a) = 'x'", nullptr, "«LOWER»"},
      {"SELECT a FROM t WHERE SLEEP(1) = 0", nullptr, "«SLEEP»"},
      {"SELECT a FROM t WHERE a IN (SELECT f(b) FROM u)", nullptr, "«f»"},
      {"SELECT a FROM t /*! UNION SELECT 1 */", nullptr, "/*!"},
      {"SELECT a FROM t /*M!100000 UNION SELECT 1 */", nullptr, "/*!"},
      {"SELECT a FROM t WHERE (a = 1", nullptr, "незакрытая скобка"},
      {"SELECT a FROM t WHERE a = 1)", nullptr, "лишняя закрывающая скобка"},
  };
  for (const TCase& test : cases) {
    QString why;
    const std::optional<TTable_read> read = Single_table_read(QLatin1String(test.sql), {}, why);
    if (test.table == nullptr) {
      EXPECT_FALSE(read.has_value()) << test.sql;
      EXPECT_TRUE(why.contains(QString::fromUtf8(test.why)))
          << test.sql << ": " << why.toStdString();
      // A refused read holds no table to compare, so the checks below must be skipped.
      continue;
    }
    // Fatal on failure, because the next check dereferences the optional.
    ASSERT_TRUE(read.has_value()) << test.sql << ": " << why.toStdString();
    // Joining the three fields into one text lets a single comparison cover the database, the
    // table and the alias, with names already freed of their quoting: `t``u` is expected as t`u.
    EXPECT_EQ((read->Database + QLatin1Char('.') + read->Table + QLatin1Char(' ') + read->Alias)
                  .toStdString(),
              test.table)
        << test.sql;
  }
  // Under ANSI_QUOTES "t" names the table; without it, it is a string.
  TQuoting_modes ansi;
  ansi.Ansi_quotes = true;
  QString why;
  EXPECT_TRUE(Single_table_read(QStringLiteral("SELECT \"a\" FROM \"t\""), ansi, why).has_value())
      << why.toStdString();
  // The table is left unquoted here, so the refusal can come only from "a", which is a string
  // constant in the default modes and therefore no column.
  EXPECT_FALSE(Single_table_read(QStringLiteral("SELECT \"a\" FROM t"), {}, why).has_value());
}
