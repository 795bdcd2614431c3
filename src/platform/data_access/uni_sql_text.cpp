/*
 * Splits SQL text into tokens by the session's quoting modes and, on top of that, decides whether
 * a statement is a plain read of one table. Tokenize must get the modes the server uses, or
 * strings and names would end in different places here and there. Single_table_read first turns
 * away executable comments, then walks the tokens with a TReading cursor: the select list through
 * Read_column, the table with its alias, and the clauses after it. It returns the names found, or
 * nullopt with a reason in why_not. The word lists decide which words can be names, calls or
 * clause starts.
 */
#include "uni_sql_text.h"

#include <QSet>

namespace {

// A digit cannot start a name, so outside quotes ":30" is a symbol and a number, not a
// placeholder.
bool Is_name_start(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool Is_name_char(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The position after a quoted run that starts at `start`; a doubled quote stands for itself, and
// where backslash holds, a backslash takes the next character with it.
qsizetype Skip_quoted(const QString& sql, qsizetype start, QChar quote, bool backslash) {
  // For 'a''b' at 0 the scan meets the quote at 2, sees its twin at 3, jumps to 4 and returns 6,
  // just past the last quote.
  qsizetype i = start + 1;
  while (i < sql.size()) {
    const QChar c = sql[i];
    if (backslash && c == QLatin1Char('\\')) {
      // A backslash as the last character carries the index past the end; the loop then stops and
      // the text's size is returned, as for any run that is never closed.
      i += 2;
      continue;
    }
    if (c == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return sql.size();
}

// The position after the newline, or the text's size when the comment is on the last line.
qsizetype Skip_to_line_end(const QString& sql, qsizetype start) {
  const qsizetype end = sql.indexOf(QLatin1Char('\n'), start);
  return end < 0 ? sql.size() : end + 1;
}

// Strips the quotes and halves doubled ones: `a``b` becomes a`b. A run without its closing quote
// keeps everything after the opening one, and a lone quote gives an empty name.
QString Unquoted_name(const QString& quoted) {
  if (quoted.size() < 2) return {};
  const QChar quote = quoted.front();
  QString name = quoted.mid(1, quoted.back() == quote ? quoted.size() - 2 : quoted.size() - 1);
  name.replace(QString(2, quote), QString(quote));
  return name;
}

}  // namespace

QVector<TToken> Tokenize(const QString& sql, const TQuoting_modes& quoting) {
  QVector<TToken> tokens;
  // Holds for strings and quoted variable names; in a quoted identifier a backslash is an ordinary
  // character.
  const bool backslash = !quoting.No_backslash_escapes;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  // Set by whitespace and plain comments and cleared by the next token, so each token knows
  // whether something separated it from the one before. Single_table_read needs this to tell
  // "LOWER(" from "LOWER (".
  bool space = false;
  const auto add = [&](TToken_kind kind, qsizetype start, qsizetype end, QString text) {
    tokens.append({kind, start, end - start, std::move(text), space});
    space = false;
  };
  while (i < n) {
    const QChar c = sql[i];
    // A null QChar at the end matches none of the characters tested below, so no branch needs its
    // own bounds check for it.
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    const qsizetype start = i;
    if (c.isSpace()) {
      space = true;
      ++i;
    } else if (c == QLatin1Char('#') || (c == QLatin1Char('-') && next == QLatin1Char('-') &&
                                         (i + 2 >= n || sql[i + 2].isSpace() ||
                                          sql[i + 2].category() == QChar::Other_Control))) {
      // "--" opens a comment only before whitespace, a control character or the end of the text:
      // "5--3" is 5 minus -3 and stays four tokens.
      space = true;
      i = Skip_to_line_end(sql, i);
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
      i = close < 0 ? n : close + 2;
      const QStringView opening = QStringView(sql).mid(start + 2, 2);
      if (opening.startsWith(QLatin1Char('!')) ||
          opening.compare(QLatin1String("M!"), Qt::CaseInsensitive) == 0) {
        add(TToken_kind::Code_comment, start, i, sql.mid(start, i - start));
      } else {
        space = true;
      }
    } else if (c == QLatin1Char('\'') || (c == QLatin1Char('"') && !quoting.Ansi_quotes)) {
      // A double quote gets here only without ANSI_QUOTES; with it, the next branch reads the run
      // as a name. A String token keeps its quotes, a Quoted_name loses them.
      i = Skip_quoted(sql, i, c, backslash);
      add(TToken_kind::String, start, i, sql.mid(start, i - start));
    } else if (c == QLatin1Char('`') || c == QLatin1Char('"')) {
      i = Skip_quoted(sql, i, c, false);
      add(TToken_kind::Quoted_name, start, i, Unquoted_name(sql.mid(start, i - start)));
    } else if (c == QLatin1Char(':') && (next == QLatin1Char(':') || next == QLatin1Char('='))) {
      // Taken as one symbol, so that the second colon of "::name" does not start a placeholder and
      // ":=" stays an assignment.
      i += 2;
      add(TToken_kind::Symbol, start, i, sql.mid(start, 2));
    } else if (c == QLatin1Char(':') && Is_name_start(next)) {
      ++i;
      while (i < n && Is_name_char(sql[i])) ++i;
      // The text leaves out the colon, while start and length cover it: ":id" at 10 gives "id",
      // start 10, length 3.
      add(TToken_kind::Placeholder, start, i, sql.mid(start + 1, i - start - 1));
    } else if (c == QLatin1Char('@')) {
      // A user or system variable; its name may hold what looks like a placeholder, or be quoted.
      ++i;
      // Takes in the whole of @@session.sql_mode or @`a b`, so a colon inside the quotes is not
      // read as a placeholder. In "@n:=1" it stops at the colon.
      while (i < n) {
        const QChar v = sql[i];
        if (Is_name_char(v) || v == QLatin1Char('@') || v == QLatin1Char('.')) {
          ++i;
        } else if (v == QLatin1Char('`') || v == QLatin1Char('\'') || v == QLatin1Char('"')) {
          i = Skip_quoted(sql, i, v, v != QLatin1Char('`') && backslash);
        } else {
          break;
        }
      }
      add(TToken_kind::Variable, start, i, sql.mid(start, i - start));
    } else if (Is_name_char(c)) {
      while (i < n && Is_name_char(sql[i])) ++i;
      // The first character decides for the whole run, so "1e5" is one Number, and "2fa" is a
      // Number as well and never passes as a name. "1.5" becomes three tokens.
      add(c.isDigit() ? TToken_kind::Number : TToken_kind::Word, start, i,
          sql.mid(start, i - start));
    } else {
      // Any other character is a symbol of its own, so every pass of the loop moves forward.
      ++i;
      add(TToken_kind::Symbol, start, i, QString(c));
    }
  }
  return tokens;
}

namespace {

// Words that are never a plain name where the reading below expects one: clauses, joins, select
// modifiers, and the functions the server calls without parentheses.
bool Is_reserved(const QString& word) {
  // Keeps a keyword from being taken for an alias or a column. In "FROM orders LEFT JOIN x" LEFT
  // does not become the alias of orders and is refused as a word after the table; in "SELECT
  // CURRENT_USER FROM t" the item is no column. Entries must be upper case, as the lookup is; a
  // quoted name is not checked here.
  static const QSet<QString> words = {
      QStringLiteral("ALL"),
      QStringLiteral("AS"),
      QStringLiteral("BY"),
      QStringLiteral("CROSS"),
      QStringLiteral("CURRENT_DATE"),
      QStringLiteral("CURRENT_ROLE"),
      QStringLiteral("CURRENT_TIME"),
      QStringLiteral("CURRENT_TIMESTAMP"),
      QStringLiteral("CURRENT_USER"),
      QStringLiteral("DISTINCT"),
      QStringLiteral("DISTINCTROW"),
      QStringLiteral("DUAL"),
      QStringLiteral("EXCEPT"),
      QStringLiteral("FALSE"),
      QStringLiteral("FOR"),
      QStringLiteral("FORCE"),
      QStringLiteral("FROM"),
      QStringLiteral("GROUP"),
      QStringLiteral("HAVING"),
      QStringLiteral("HIGH_PRIORITY"),
      QStringLiteral("IGNORE"),
      QStringLiteral("INNER"),
      QStringLiteral("INTERSECT"),
      QStringLiteral("INTO"),
      QStringLiteral("JOIN"),
      QStringLiteral("LATERAL"),
      QStringLiteral("LEFT"),
      QStringLiteral("LIMIT"),
      QStringLiteral("LOCALTIME"),
      QStringLiteral("LOCALTIMESTAMP"),
      QStringLiteral("LOCK"),
      QStringLiteral("MINUS"),
      QStringLiteral("NATURAL"),
      QStringLiteral("NULL"),
      QStringLiteral("OFFSET"),
      QStringLiteral("ON"),
      QStringLiteral("ORDER"),
      QStringLiteral("OUTER"),
      QStringLiteral("PARTITION"),
      QStringLiteral("PROCEDURE"),
      QStringLiteral("RETURNING"),
      QStringLiteral("RIGHT"),
      QStringLiteral("SELECT"),
      QStringLiteral("SQL_BIG_RESULT"),
      QStringLiteral("SQL_BUFFER_RESULT"),
      QStringLiteral("SQL_CACHE"),
      QStringLiteral("SQL_CALC_FOUND_ROWS"),
      QStringLiteral("SQL_NO_CACHE"),
      QStringLiteral("SQL_SMALL_RESULT"),
      QStringLiteral("STRAIGHT_JOIN"),
      QStringLiteral("TABLE"),
      QStringLiteral("TRUE"),
      QStringLiteral("UNION"),
      QStringLiteral("USE"),
      QStringLiteral("USING"),
      QStringLiteral("UTC_DATE"),
      QStringLiteral("UTC_TIME"),
      QStringLiteral("UTC_TIMESTAMP"),
      QStringLiteral("VALUES"),
      QStringLiteral("WHERE"),
      QStringLiteral("WINDOW"),
      QStringLiteral("WITH"),
  };
  return words.contains(word.toUpper());
}

// Words after which a parenthesis opens a list, a group or a subquery, not a call.
bool Opens_no_call(const QString& word) {
  // "id IN (1, 2)" passes because of this list; a word missing from it is treated as a function
  // name, which can only lead to a refusal.
  static const QSet<QString> words = {
      QStringLiteral("ALL"),    QStringLiteral("AND"),    QStringLiteral("ANY"),
      QStringLiteral("AS"),     QStringLiteral("ASC"),    QStringLiteral("BETWEEN"),
      QStringLiteral("BY"),     QStringLiteral("CASE"),   QStringLiteral("DESC"),
      QStringLiteral("DIV"),    QStringLiteral("ELSE"),   QStringLiteral("ESCAPE"),
      QStringLiteral("EXISTS"), QStringLiteral("FROM"),   QStringLiteral("IN"),
      QStringLiteral("IS"),     QStringLiteral("LIKE"),   QStringLiteral("LIMIT"),
      QStringLiteral("NOT"),    QStringLiteral("OFFSET"), QStringLiteral("ON"),
      QStringLiteral("OR"),     QStringLiteral("REGEXP"), QStringLiteral("RLIKE"),
      QStringLiteral("ROW"),    QStringLiteral("SELECT"), QStringLiteral("SOME"),
      QStringLiteral("THEN"),   QStringLiteral("UNION"),  QStringLiteral("WHEN"),
      QStringLiteral("WHERE"),  QStringLiteral("XOR"),
  };
  return words.contains(word.toUpper());
}

// Built-in functions without side effects that a WHERE or ORDER BY commonly calls. Written right
// before its parenthesis and unqualified, such a name is always the built-in one: a stored
// function of the same name is reached only through its database's name.
bool Is_plain_builtin(const QString& word) {
  // A name missing here costs a refusal, while one wrongly added could let a stored function
  // through. DECIMAL also lets the type in CAST(a AS DECIMAL(10,2)) pass.
  static const QSet<QString> words = {
      QStringLiteral("ABS"),      QStringLiteral("ASCII"),       QStringLiteral("BINARY"),
      QStringLiteral("CAST"),     QStringLiteral("CEIL"),        QStringLiteral("CEILING"),
      QStringLiteral("CHAR"),     QStringLiteral("CHAR_LENGTH"), QStringLiteral("COALESCE"),
      QStringLiteral("CONCAT"),   QStringLiteral("CONCAT_WS"),   QStringLiteral("CONVERT"),
      QStringLiteral("COUNT"),    QStringLiteral("CURDATE"),     QStringLiteral("DATE"),
      QStringLiteral("DATEDIFF"), QStringLiteral("DATE_ADD"),    QStringLiteral("DATE_FORMAT"),
      QStringLiteral("DATE_SUB"), QStringLiteral("DAY"),         QStringLiteral("DECIMAL"),
      QStringLiteral("FIELD"),    QStringLiteral("FIND_IN_SET"), QStringLiteral("FLOOR"),
      QStringLiteral("GREATEST"), QStringLiteral("HEX"),         QStringLiteral("HOUR"),
      QStringLiteral("IF"),       QStringLiteral("IFNULL"),      QStringLiteral("INSTR"),
      QStringLiteral("ISNULL"),   QStringLiteral("LCASE"),       QStringLiteral("LEAST"),
      QStringLiteral("LEFT"),     QStringLiteral("LENGTH"),      QStringLiteral("LOCATE"),
      QStringLiteral("LOWER"),    QStringLiteral("LPAD"),        QStringLiteral("LTRIM"),
      QStringLiteral("MAX"),      QStringLiteral("MID"),         QStringLiteral("MIN"),
      QStringLiteral("MINUTE"),   QStringLiteral("MOD"),         QStringLiteral("MONTH"),
      QStringLiteral("NOW"),      QStringLiteral("NULLIF"),      QStringLiteral("REPLACE"),
      QStringLiteral("RIGHT"),    QStringLiteral("ROUND"),       QStringLiteral("RPAD"),
      QStringLiteral("RTRIM"),    QStringLiteral("SECOND"),      QStringLiteral("SIGN"),
      QStringLiteral("SUBSTR"),   QStringLiteral("SUBSTRING"),   QStringLiteral("SUM"),
      QStringLiteral("TRIM"),     QStringLiteral("TRUNCATE"),    QStringLiteral("UCASE"),
      QStringLiteral("UPPER"),    QStringLiteral("YEAR"),
  };
  return words.contains(word.toUpper());
}

// Words that, outside parentheses after the table, begin what a plain read does not hold:
// another query, grouping, a second clause, a write into variables, locks.
bool Ends_the_read(const QString& word) {
  // Looked up only outside parentheses, so the SELECT and FROM of a subquery in "WHERE id IN
  // (SELECT ...)" do not end the read. OFFSET is left out, since it belongs to LIMIT.
  static const QSet<QString> words = {
      QStringLiteral("EXCEPT"),    QStringLiteral("FOR"),       QStringLiteral("FROM"),
      QStringLiteral("GROUP"),     QStringLiteral("HAVING"),    QStringLiteral("INTERSECT"),
      QStringLiteral("INTO"),      QStringLiteral("JOIN"),      QStringLiteral("LIMIT"),
      QStringLiteral("LOCK"),      QStringLiteral("MINUS"),     QStringLiteral("ORDER"),
      QStringLiteral("PROCEDURE"), QStringLiteral("RETURNING"), QStringLiteral("ROWS"),
      QStringLiteral("SELECT"),    QStringLiteral("UNION"),     QStringLiteral("WHERE"),
      QStringLiteral("WINDOW"),
  };
  return words.contains(word.toUpper());
}

// Accepts null, which Peek and Take give at the end of the tokens, so callers need no check of
// their own. A quoted `from` is a Quoted_name and does not match the keyword.
bool Is_word(const TToken* token, const char* word) {
  return token != nullptr && token->Kind == TToken_kind::Word &&
         token->Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Compares with a single character, so the two-character symbols "::" and ":=" never match.
bool Is_symbol(const TToken* token, char symbol) {
  return token != nullptr && token->Kind == TToken_kind::Symbol &&
         token->Text == QLatin1Char(symbol);
}

// A name where the statement must hold one: a quoted name, or a word that is no keyword.
bool Is_name(const TToken* token) {
  return token != nullptr && (token->Kind == TToken_kind::Quoted_name ||
                              (token->Kind == TToken_kind::Word && !Is_reserved(token->Text)));
}

// What the user sees of a token in a refusal.
QString Shown(const TToken* token) {
  return token == nullptr ? QStringLiteral("конец запроса") : token->Text;
}

// A forward cursor over the tokens. It keeps a reference, and the pointers it hands out lead into
// that list, so the list must outlive it and stay unchanged.
class TReading {
 public:
  explicit TReading(const QVector<TToken>& tokens) : tokens_(tokens) {}
  const TToken* Peek(qsizetype ahead = 0) const {
    return at_ + ahead < tokens_.size() ? &tokens_.at(at_ + ahead) : nullptr;
  }
  // At the end it returns null and does not move, so repeated calls there are harmless.
  const TToken* Take() {
    const TToken* token = Peek();
    if (token != nullptr) ++at_;
    return token;
  }
  qsizetype At() const { return at_; }

 private:
  const QVector<TToken>& tokens_;
  qsizetype at_ = 0;
};

// A column of the select list, with its alias: name, name.name or name.name.name, or a star.
bool Read_column(TReading& reading) {
  // True means only that a column was read. The caller must check what follows: "price * 2"
  // succeeds here after "price" and is turned away because the next token is neither a comma nor
  // FROM. On false the cursor may stand in the middle of the item.
  if (Is_symbol(reading.Peek(), '*')) {
    reading.Take();
    return true;
  }
  int parts = 0;
  for (;;) {
    if (!Is_name(reading.Peek())) return false;
    reading.Take();
    ++parts;
    if (!Is_symbol(reading.Peek(), '.')) break;
    reading.Take();
    if (Is_symbol(reading.Peek(), '*')) {
      reading.Take();
      // A star takes at most two names before it: "shop.orders.*" has parts == 2 and passes, while
      // "a.b.c.*" has 3 and fails.
      return parts <= 2;
    }
  }
  if (parts > 3) return false;
  if (Is_word(reading.Peek(), "AS")) {
    reading.Take();
    // After AS a name is required, so an alias written as a string, AS 'Total', makes the column
    // fail.
    if (!Is_name(reading.Peek())) return false;
    reading.Take();
  } else if (Is_name(reading.Peek())) {
    reading.Take();
  }
  return true;
}

}  // namespace

// Fills why_not only when it refuses. The names returned come without their quotes, and Database
// is set only when the statement qualifies the table.
std::optional<TTable_read> Single_table_read(const QString& sql, const TQuoting_modes& quoting,
                                             QString& why_not) {
  const QVector<TToken> tokens = Tokenize(sql, quoting);
  // Checked over the whole statement before anything else, since such a comment could add SQL at
  // any point that the steps below would not see.
  for (const TToken& token : tokens) {
    if (token.Kind == TToken_kind::Code_comment) {
      why_not = QStringLiteral("комментарий «/*!», который сервер выполняет");
      return std::nullopt;
    }
  }
  TReading reading(tokens);
  // The SELECT test below would refuse this too; tested apart, it gets a reason of its own.
  if (Is_word(reading.Peek(), "WITH")) {
    why_not = QStringLiteral("общее табличное выражение (WITH)");
    return std::nullopt;
  }
  if (!Is_word(reading.Take(), "SELECT")) {
    why_not = QStringLiteral("запрос не начинается с SELECT");
    return std::nullopt;
  }
  for (;;) {
    // Kept so that the reason names the first token of the item refused, however far Read_column
    // got into it.
    const qsizetype start = reading.At();
    if (!Read_column(reading) ||
        !(Is_symbol(reading.Peek(), ',') || Is_word(reading.Peek(), "FROM"))) {
      why_not = QStringLiteral("в списке столбцов не только столбцы таблицы («%1»)")
                    .arg(Shown(start < tokens.size() ? &tokens.at(start) : nullptr));
      return std::nullopt;
    }
    // Consumes the separator: after a comma the loop reads another column, after FROM the table is
    // next.
    if (Is_word(reading.Take(), "FROM")) break;
  }

  TTable_read read;
  if (Is_symbol(reading.Peek(), '(')) {
    why_not = QStringLiteral("производная таблица или подзапрос во FROM");
    return std::nullopt;
  }
  if (!Is_name(reading.Peek())) {
    why_not = QStringLiteral("«%1» вместо имени таблицы").arg(Shown(reading.Peek()));
    return std::nullopt;
  }
  // The first name is taken for the table until a dot shows it was the database: "shop.orders o"
  // ends with Database shop, Table orders and Alias o.
  read.Table = reading.Take()->Text;
  if (Is_symbol(reading.Peek(), '.')) {
    reading.Take();
    if (!Is_name(reading.Peek())) {
      why_not = QStringLiteral("«%1» вместо имени таблицы").arg(Shown(reading.Peek()));
      return std::nullopt;
    }
    read.Database = read.Table;
    read.Table = reading.Take()->Text;
  }
  // Without an alias the table's own name stands in, so Alias is set in every read returned.
  read.Alias = read.Table;
  // AS is consumed only with a name behind it; otherwise it stays and the loop below refuses it as
  // a word after the table.
  if (Is_word(reading.Peek(), "AS") && Is_name(reading.Peek(1))) {
    reading.Take();
    read.Alias = reading.Take()->Text;
  } else if (Is_name(reading.Peek())) {
    read.Alias = reading.Take()->Text;
  }

  // What follows the table: WHERE, ORDER BY and LIMIT in that order, each at most once.
  enum class TStage { Table, Where, Order, Limit };
  // The stage only moves forward, and each clause needs a lower one. Both a second WHERE and an
  // ORDER BY after LIMIT therefore miss their branch and are refused through Ends_the_read.
  TStage stage = TStage::Table;
  int depth = 0;
  // The two tokens before the current one, which tell whether an opening parenthesis belongs to a
  // call and whether the name called is qualified.
  const TToken* previous = nullptr;
  const TToken* before_previous = nullptr;
  while (const TToken* token = reading.Take()) {
    const auto refuse = [&](const QString& why) {
      why_not = why;
      return std::nullopt;
    };
    if (Is_symbol(token, '(')) {
      // Refuses a call that could reach a stored function, at any depth: a quoted name, a name
      // after a dot, or a word that is neither an operator or keyword nor a listed built-in
      // written right against the parenthesis. "LOWER(name)" passes; "LOWER (name)",
      // "shop.LOWER(name)" and "my_func(name)" are refused.
      if (previous != nullptr && (previous->Kind == TToken_kind::Quoted_name ||
                                  (previous->Kind == TToken_kind::Word &&
                                   (Is_symbol(before_previous, '.') ||
                                    (!Opens_no_call(previous->Text) &&
                                     (token->Space_before || !Is_plain_builtin(previous->Text)))))))
        return refuse(
            QStringLiteral("вызов функции «%1», которая может быть хранимой").arg(previous->Text));
      ++depth;
    } else if (Is_symbol(token, ')')) {
      // Counted down before the test, so a parenthesis that was never opened is caught at once and
      // cannot be balanced by a later one.
      if (--depth < 0) return refuse(QStringLiteral("лишняя закрывающая скобка"));
    } else if (Is_symbol(token, ';') && depth == 0) {
      // A closing semicolon is accepted only as the last token; plain comments after it leave no
      // token and do not count.
      if (reading.Peek() != nullptr) return refuse(QStringLiteral("больше одного запроса"));
    } else if (depth == 0 && stage == TStage::Table && Is_symbol(token, ',')) {
      return refuse(QStringLiteral("читается больше одной таблицы"));
    } else if (depth == 0 && token->Kind == TToken_kind::Word) {
      if (Is_word(token, "WHERE") && stage < TStage::Where) {
        stage = TStage::Where;
      } else if (Is_word(token, "ORDER") && stage < TStage::Order &&
                 Is_word(reading.Peek(), "BY")) {
        // ORDER counts as the clause only together with BY, which is consumed here.
        reading.Take();
        stage = TStage::Order;
      } else if (Is_word(token, "LIMIT") && stage < TStage::Limit) {
        stage = TStage::Limit;
      } else if (stage == TStage::Table || Ends_the_read(token->Text)) {
        // Right after the table every word but the three clause starts is refused, JOIN and USE
        // among them; within a clause only the words of Ends_the_read are, so AND, DESC or a
        // column name go on.
        return refuse(QStringLiteral("«%1» после таблицы").arg(token->Text));
      }
    } else if (stage == TStage::Table) {
      // Before the first clause nothing else may follow the table, not even a word in parentheses.
      // Once a clause has begun, operators, literals and placeholders pass unchecked.
      return refuse(QStringLiteral("«%1» после таблицы").arg(token->Text));
    }
    before_previous = previous;
    previous = token;
  }
  // Words inside an open parenthesis were not checked as clauses, so a statement that ends there
  // cannot be accepted.
  if (depth != 0) {
    why_not = QStringLiteral("незакрытая скобка");
    return std::nullopt;
  }
  return read;
}
