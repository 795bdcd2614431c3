#pragma once
// Writing one edited row of a result back to its table, or deleting it. The row is named by a whole
// key of that table: its primary key, or else a unique key whose columns are all NOT NULL, every
// column of it in the result, all the result's columns plain columns of one base table, each once.
// A result without such a key is read-only. Each post runs in its own transaction (a savepoint
// inside an open one) and keeps only a change of exactly one row that the server took without a
// warning; its error text says whether anything was written.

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
  static QVector<QVariant> Update(TUniConnection& connection, QObject* sender,
                                  const QVector<TResult_field>& fields,
                                  const QVector<QVariant>& read, const QVector<QVariant>& edited);
  // Deletes the row, found by its whole key as read, in the same way: exactly one row without a
  // warning, or nothing. Throws EUniError.
  static void Delete(TUniConnection& connection, QObject* sender,
                     const QVector<TResult_field>& fields, const QVector<QVariant>& read);
};
