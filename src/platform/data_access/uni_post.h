#pragma once
// Writing one edited row of a result back to its table, or deleting it. Only a result whose own
// statement the layer reads as a plain read of one base table (uni_sql_text: Single_table_read),
// and whose every column the server's metadata names as a column of that table, each once, can be
// written. The row is named by a whole key of that table: its primary key, or else a unique key
// whose columns are all NOT NULL, every column of it in the result. Any other result is read-only.
// Each post runs in its own transaction (a savepoint inside an open one) and keeps only a change of
// exactly one row that the server took without a warning; its error text says whether anything was
// written.

#include <QObject>
#include <QVariant>
#include <QVector>

#include "uni_connection.h"

class TRow_post {
 public:
  // Writes the columns whose edited value differs from the one read, while the row on the server
  // still holds its key and what was read of those columns, and returns the row as the server
  // then holds it. Sends nothing and returns `edited` when no value differs. Throws EUniError;
  // an error found before anything was sent leaves the session untouched.
  // `statement` is the data set's own statement, which produced the result.
  static QVector<QVariant> Update(TUniConnection& connection, QObject* sender,
                                  const QString& statement, const QVector<TResult_field>& fields,
                                  const QVector<QVariant>& read, const QVector<QVariant>& edited);
  // Deletes the row, found by its whole key as read, in the same way: exactly one row without a
  // warning, or nothing. Throws EUniError.
  static void Delete(TUniConnection& connection, QObject* sender, const QString& statement,
                     const QVector<TResult_field>& fields, const QVector<QVariant>& read);
};
