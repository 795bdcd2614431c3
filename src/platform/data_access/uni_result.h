#pragma once
// A fetched result as the session hands it up: its columns as the server describes them, and its
// rows kept as the client library stored them, each value made (typed and decoded) only when it
// is read, so that a large result costs little more than the library's own copy. A row a post
// replaced, or one deleted, is kept apart. Copies share the stored rows; they are read-only.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

#include "uni_text_encoding.h"

struct st_mysql_res;
struct st_mysql_rows;

// One column of a fetched result, as the server describes it.
struct TResult_field {
  QString Name;       // the column's name in the result ("@out_Success")
  QString Org_name;   // the table column it comes from, empty for expressions
  QString Org_table;  // empty for results that do not come from one table
  QString Table;      // the table's name or alias in the statement (a self-join's two sides differ)
  QString Database;
  int Type = 0;  // enum_field_types
  unsigned Flags = 0;
  bool Binary = false;
  unsigned Charset = 0;  // the set the column's bytes arrive in (charsetnr; 63: binary)
};

// The column types the server sends as strings: text, or bytes where the column is binary.
bool Is_string_type(int field_type);

// The rows of a result. A value is: a null QVariant for SQL NULL; qlonglong, or qulonglong for an
// UNSIGNED column, for the integer types; double for FLOAT and DOUBLE (parsed from the server's
// text); QByteArray for BIT and for binary strings (VARBINARY, BINARY, BLOB); a QString for the
// rest, decoded in the set the column's own definition says its bytes arrive in (the session's
// result set where the layer does not know that one). Text() is the server's text of a value as
// it arrived (for a FLOAT, what the server shows and matches against), a null QByteArray for NULL.
class TResult_rows {
 public:
  class const_iterator;

  TResult_rows();
  // Takes over a result stored whole by the client library (freed with the last copy);
  // `fallback` decodes text whose arriving set the layer does not know.
  TResult_rows(st_mysql_res* result, const TText_encoding& fallback);

  qsizetype size() const { return static_cast<qsizetype>(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  QVector<QVariant> at(qsizetype row) const;
  QVector<QVariant> first() const { return at(0); }
  QVariant Value(qsizetype row, int column) const;
  QByteArray Text(qsizetype row, int column) const;
  QVector<QByteArray> Texts(qsizetype row) const;

  // The row as a post left it on the server. A column whose value is the one read keeps the
  // text read; another one's text is its value's own.
  void Replace(qsizetype row, const QVector<QVariant>& values);
  void Remove(qsizetype row);

  const_iterator begin() const;
  const_iterator end() const;

 private:
  struct TStored;  // the library's result and the columns' decoding, shared by copies
  struct TReplaced {
    QVector<QVariant> Values;
    QVector<QByteArray> Texts;
  };
  // A row of the library's result, or (Replaced at or above 0) one a post replaced. Sixteen bytes
  // a row, beside the library's own copy of it.
  struct TRow {
    st_mysql_rows* Raw = nullptr;
    qint32 Replaced = -1;
  };
  // The row's values as the library holds them, and their lengths.
  std::pair<char**, unsigned long*> Raw_row(const TRow& row) const;

  std::shared_ptr<TStored> stored_;
  std::vector<TRow> rows_;
  QVector<TReplaced> replaced_;
};

class TResult_rows::const_iterator {
 public:
  const_iterator(const TResult_rows* rows, qsizetype row) : rows_(rows), row_(row) {}
  QVector<QVariant> operator*() const { return rows_->at(row_); }
  const_iterator& operator++() {
    ++row_;
    return *this;
  }
  bool operator!=(const const_iterator& other) const { return row_ != other.row_; }
  bool operator==(const const_iterator& other) const { return row_ == other.row_; }

 private:
  const TResult_rows* rows_;
  qsizetype row_;
};

struct TResult_set {
  QVector<TResult_field> Fields;
  TResult_rows Rows;
};
