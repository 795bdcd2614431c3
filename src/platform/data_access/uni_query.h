#pragma once
// A query over a TUniConnection: its statement with ":name" parameters, an optional
// stored-procedure name, and the rows of its first result, fetched whole. Output parameters
// take the values of the returned row's columns of the same name ("@out_Success" feeds
// out_Success). A row can be edited and posted back (TRow_post) when the result holds a whole key
// of one table; a failed post reaches On_post_error with a database error, and the row stays in
// edit (Abort ends Post() with a silent EAbort, Fail with the error, Retry posts again). After a
// post the row shows what the server stored. Values are typed as TResult_rows says (a FLOAT is a
// double); a field's Server_text() is the value as the server sent it.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "uni_connection.h"
#include "uni_params.h"

class TUniQuery;

enum class TData_action { Fail, Abort, Retry };
enum class TDataset_state { Inactive, Browse, Edit };

// One column of the open result; values are those of the current row (or of the edited row).
class TUniField {
 public:
  TUniField(TUniQuery& query, int index, TResult_field definition);

  const QString& Name() const { return definition_.Name; }
  const TResult_field& Definition() const { return definition_; }
  QVariant Value() const;
  void Set_value(const QVariant& value);  // only while the query is in edit state
  // The server's text of the value read (of the row as read while it is edited): for a FLOAT,
  // what the server shows and compares with. A null QByteArray for NULL and past the last row.
  QByteArray Server_text() const;
  QString As_string() const { return Value().toString(); }
  qlonglong As_integer() const { return Value().toLongLong(); }

 private:
  TUniQuery& query_;
  int index_;
  TResult_field definition_;
};

class TUniQuery : public QObject, public TAttached_data_set {
  Q_OBJECT
 public:
  TUniQuery();
  ~TUniQuery() override;

  TUniConnection* Connection() const { return connection_; }
  void Set_connection(TUniConnection* connection);

  const QString& SQL() const { return sql_; }
  // Rebuilds the parameter list from the text, keeping the settings of names that stay.
  void Set_SQL(const QString& sql);

  // "MySQL.CreateConnection": rows fetched on demand use this query's connection (false) or a
  // second one (true); rows are always fetched whole here, so both read over Connection().
  QMap<QString, QString> Specific_options;
  QString Stored_proc_name;

  TUniParams& Params() { return params_; }
  const TUniParams& Params() const { return params_; }
  TUniParam* Param_by_name(const QString& name) const { return params_.Param_by_name(name); }

  std::function<void(TUniQuery* DataSet, const EDatabaseError& E, TData_action& Action)>
      On_post_error;

  // Both run the statement over the connection, connecting first when needed. Open requires
  // a result with columns; Execute keeps one if the statement returns it.
  void Open();
  void Execute();
  void Close() override;
  void Connection_destroyed() override { Set_connection(nullptr); }
  bool Active() const { return state_ != TDataset_state::Inactive; }
  TDataset_state State() const { return state_; }

  int Record_count() const { return static_cast<int>(rows_.size()); }
  bool Eof() const { return current_ >= Record_count(); }
  void First();
  void Next();

  int Field_count() const { return static_cast<int>(fields_.size()); }
  TUniField* Fields(int index) const { return fields_.at(static_cast<std::size_t>(index)).get(); }
  TUniField* Find_field(const QString& name) const;
  TUniField* Field_by_name(const QString& name) const;

  void Edit();
  void Post();
  void Cancel();
  // Deletes the current row on the server and from the data set, an edit of it dropped first;
  // the next row becomes current. Fails with a database error, the row kept, as a post does.
  void Delete();

 private:
  friend class TUniField;

  bool Run_statement();
  void Fill_outputs();
  QVector<QVariant> Apply_update();
  QVector<TResult_field> Definitions() const;  // the row as the server holds it after the post
  void Check_browse_mode();
  QVector<QVariant>& Current_values();
  EUniError Error(const QString& text) const;

  TUniConnection* connection_ = nullptr;
  QString sql_;
  TUniParams params_;
  TDataset_state state_ = TDataset_state::Inactive;
  std::vector<std::unique_ptr<TUniField>> fields_;
  TResult_rows rows_;
  QVector<QVariant> edit_buffer_;
  int current_ = 0;
};
