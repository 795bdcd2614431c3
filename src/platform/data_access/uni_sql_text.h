#pragma once
// A statement's text as the server reads it under the session's quoting modes: its tokens, with
// strings, quoted names and comments recognised as the server does. The placeholder scan and the
// post's reading of which table a statement reads both stand on it, so that neither rewrites or
// trusts anything inside what the server reads as a string, a name or a comment.

#include <QString>
#include <QVector>
#include <optional>

#include "uni_session_state.h"

enum class TToken_kind {
  Word,         // a keyword or a plain name (letters, digits, '_', '$'), not starting with a digit
  Number,       // starts with a digit ("1", "1e5", "0x1F")
  Quoted_name,  // `name`, or "name" under ANSI_QUOTES; Text is the name itself
  String,       // '...', or "..." without ANSI_QUOTES; Text is the raw text, quotes included
  Placeholder,  // :name; Text is the name
  Variable,     // @name or @@name
  Symbol,       // any other character, or "::" and ":="
  Code_comment  // /*! ... */ or /*M! ... */: the server runs what it holds
};

struct TToken {
  TToken_kind Kind;
  qsizetype Position;
  qsizetype Length;
  QString Text;
  bool Space_before = false;  // whitespace or a comment stands between it and the previous token
};

// The tokens in order; comments (other than code comments) and whitespace are dropped. An
// unterminated string, name or comment runs to the end of the text.
QVector<TToken> Tokenize(const QString& sql, const TQuoting_modes& quoting);

// The one base table a statement reads whole columns of, as its text shows it.
struct TTable_read {
  QString Database;  // empty when the statement does not name one
  QString Table;
  QString Alias;  // the table's name when the statement gives no alias
};

// A statement that is certainly a read of plain columns of one table: one SELECT of columns (or
// *) from one table, optionally qualified with its database and given an alias, followed by
// nothing but WHERE, ORDER BY and LIMIT, and no call of a function that could be a stored one
// anywhere. Otherwise nothing, with the reason (Russian, for the user) in why_not.
std::optional<TTable_read> Single_table_read(const QString& sql, const TQuoting_modes& quoting,
                                             QString& why_not);
