#include "uni_query.h"

#include <mysql.h>

#include <algorithm>

#include "uni_sql_monitor.h"

namespace {

const QString kCreate_connection = QStringLiteral("MySQL.CreateConnection");

QString Quoted_identifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('`'), QLatin1String("``"));
  return QLatin1Char('`') + quoted + QLatin1Char('`');
}

bool Is_null(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The same value: both null, or equal and of one type.
bool Same_value(const QVariant& a, const QVariant& b) {
  if (Is_null(a) || Is_null(b)) return Is_null(a) == Is_null(b);
  return a.typeId() == b.typeId() && a == b;
}

bool Is_text_column(const TResult_field& column) {
  return Is_string_type(column.Type) && !column.Binary;
}

// Holds while the column still has exactly the value read, given at `placeholder`. The column's
// own comparison may ignore letter case and trailing spaces, so text is compared code point by
// code point as well (the first comparison still lets the server use an index); a FLOAT column at
// its own precision, since the value came back as a double.
QString Unchanged_condition(const TResult_field& column, const QString& placeholder) {
  const QString name = Quoted_identifier(column.Org_name);
  if (column.Type == MYSQL_TYPE_FLOAT)
    return QStringLiteral("%1 <=> CAST(%2 AS FLOAT)").arg(name, placeholder);
  if (!Is_text_column(column)) return QStringLiteral("%1 <=> %2").arg(name, placeholder);
  return QStringLiteral(
             "(%1 <=> %2 AND CONVERT(%1 USING utf8mb4) COLLATE utf8mb4_nopad_bin <=> CONVERT(%2 "
             "USING utf8mb4) COLLATE utf8mb4_nopad_bin)")
      .arg(name, placeholder);
}

}  // namespace

// ---- fields ------------------------------------------------------------------

TUniField::TUniField(TUniQuery& query, int index, TResult_field definition)
    : query_(query), index_(index), definition_(std::move(definition)) {}

QVariant TUniField::Value() const {
  if (query_.state_ == TDataset_state::Edit) return query_.edit_buffer_.at(index_);
  if (query_.Eof()) return {};
  return query_.rows_.at(query_.current_).at(index_);
}

void TUniField::Set_value(const QVariant& value) {
  if (query_.state_ != TDataset_state::Edit) {
    throw query_.Error(
        QStringLiteral("поле «%1» можно менять только в режиме редактирования").arg(Name()));
  }
  query_.edit_buffer_[index_] = value;
}

// ---- query -------------------------------------------------------------------

TUniQuery::TUniQuery() = default;

TUniQuery::~TUniQuery() {
  if (connection_ != nullptr) connection_->Detach(this);
}

void TUniQuery::Set_connection(TUniConnection* connection) {
  if (connection == connection_) return;
  Close();
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
}

void TUniQuery::Set_SQL(const QString& sql) {
  Close();
  sql_ = sql;
  params_.Rebuild_from(Find_placeholders(sql_));
}

EUniError TUniQuery::Error(const QString& text) const {
  return EUniError(QStringLiteral("%1: %2").arg(
      objectName().isEmpty() ? QStringLiteral("Запрос") : objectName(), text));
}

void TUniQuery::Open() {
  if (Active()) return;
  if (Run_statement() && !Active()) throw Error(QStringLiteral("запрос не вернул набора строк"));
}

void TUniQuery::Execute() { Run_statement(); }

void TUniQuery::Close() {
  state_ = TDataset_state::Inactive;
  fields_.clear();
  rows_.clear();
  edit_buffer_.clear();
  current_ = 0;
}

bool TUniQuery::Run_statement() {
  Close();
  // Outputs of an earlier run go first, so that no failure below leaves them to be read as this
  // run's.
  for (int i = 0; i < params_.Count(); ++i) {
    if (params_.Items(i)->Param_type == TParam_direction::Output) params_.Items(i)->Clear();
  }
  if (connection_ == nullptr) throw Error(QStringLiteral("не задано соединение"));
  if (sql_.trimmed().isEmpty()) throw Error(QStringLiteral("текст запроса пуст"));
  for (auto option = Specific_options.cbegin(); option != Specific_options.cend(); ++option) {
    if (option.key().startsWith(QLatin1String("MySQL."), Qt::CaseInsensitive) &&
        option.key().compare(kCreate_connection, Qt::CaseInsensitive) != 0) {
      throw Error(QStringLiteral("неизвестный параметр запроса «%1»").arg(option.key()));
    }
  }

  // Everything is encoded before connecting, so that a refused value sends nothing at all.
  const TPrepared_statement statement =
      TPrepared_statement::Prepare(sql_, params_, connection_->Text_encoding());
  const std::optional<TUniConnection::TRun_result> run =
      connection_->Run(this, sql_, statement.Bytes());
  if (!run) return false;
  if (run->Rows) {
    rows_ = run->Rows->Rows;
    for (int i = 0; i < run->Rows->Fields.size(); ++i) {
      fields_.push_back(std::make_unique<TUniField>(*this, i, run->Rows->Fields.at(i)));
    }
    state_ = TDataset_state::Browse;
    current_ = 0;
    Fill_outputs();
  }
  return true;
}

void TUniQuery::Fill_outputs() {
  if (rows_.isEmpty()) return;
  for (int i = 0; i < params_.Count(); ++i) {
    TUniParam& param = *params_.Items(i);
    if (param.Param_type != TParam_direction::Output) continue;
    TUniField* field = Find_field(QLatin1Char('@') + param.Name);
    if (field == nullptr) field = Find_field(param.Name);
    if (field == nullptr) continue;
    const auto position = std::find_if(fields_.begin(), fields_.end(),
                                       [field](const auto& f) { return f.get() == field; });
    const QVariant value = rows_.first().at(static_cast<int>(position - fields_.begin()));
    if (!value.isValid() || value.isNull()) {
      param.Clear();
      continue;
    }
    switch (param.Data_type) {
      case TField_type::Smallint:
      case TField_type::Largeint: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        param.Set_value(ok ? QVariant(number) : value);
        break;
      }
      case TField_type::Boolean:
        param.Set_value(value.toLongLong() != 0);
        break;
      case TField_type::String:
      case TField_type::Memo:
        param.Set_value(value.toString());
        break;
      default:
        param.Set_value(value);
        break;
    }
  }
}

void TUniQuery::First() {
  Check_browse_mode();
  current_ = 0;
}

void TUniQuery::Next() {
  Check_browse_mode();
  if (!Eof()) ++current_;
}

void TUniQuery::Check_browse_mode() {
  if (state_ == TDataset_state::Edit) Post();
}

TUniField* TUniQuery::Find_field(const QString& name) const {
  for (const auto& field : fields_) {
    if (field->Name().compare(name, Qt::CaseInsensitive) == 0) return field.get();
  }
  return nullptr;
}

TUniField* TUniQuery::Field_by_name(const QString& name) const {
  if (TUniField* field = Find_field(name)) return field;
  throw Error(QStringLiteral("поле «%1» не найдено").arg(name));
}

void TUniQuery::Edit() {
  if (state_ == TDataset_state::Edit) return;
  if (!Active()) throw Error(QStringLiteral("набор данных закрыт"));
  if (Eof()) throw Error(QStringLiteral("нет строки для редактирования"));
  edit_buffer_ = rows_.at(current_);
  state_ = TDataset_state::Edit;
}

void TUniQuery::Cancel() {
  if (state_ != TDataset_state::Edit) return;
  edit_buffer_.clear();
  state_ = TDataset_state::Browse;
}

void TUniQuery::Post() {
  if (state_ != TDataset_state::Edit)
    throw Error(QStringLiteral("набор данных не в режиме редактирования"));
  for (;;) {
    try {
      Apply_update();
      rows_[current_] = edit_buffer_;
      edit_buffer_.clear();
      state_ = TDataset_state::Browse;
      return;
    } catch (const EDatabaseError& error) {
      TData_action action = TData_action::Fail;
      if (On_post_error) On_post_error(this, error, action);
      if (action == TData_action::Retry) continue;
      if (action == TData_action::Abort) return;  // the row stays in edit, unchanged on the server
      throw;
    }
  }
}

void TUniQuery::Apply_update() {
  // Updatable: every column comes from one table of one database, and its primary key is there.
  QString table;
  QString database;
  std::vector<int> keys;
  for (const auto& field : fields_) {
    const TResult_field& column = field->Definition();
    if (column.Org_table.isEmpty() || column.Org_name.isEmpty() ||
        (!table.isEmpty() && (column.Org_table != table || column.Database != database))) {
      table.clear();
      break;
    }
    table = column.Org_table;
    database = column.Database;
  }
  if (!table.isEmpty()) {
    for (int i = 0; i < Field_count(); ++i) {
      if (Fields(i)->Definition().Flags & PRI_KEY_FLAG) keys.push_back(i);
    }
  }
  if (table.isEmpty() || keys.empty()) {
    throw Error(
        QStringLiteral("строку нельзя сохранить: результат запроса не связан с изменяемой таблицей "
                       "(нет таблицы с первичным ключом)"));
  }
  if (connection_ == nullptr) throw Error(QStringLiteral("нет соединения с базой данных"));

  // Only the columns the user changed are written, and only while the row holds its key and
  // what was read of those columns: another session's change to any other column survives, and
  // its change to one of these, or the row's deletion, makes the post fail instead.
  // Every value goes in as a parameter, so it is quoted like any other value.
  const QVector<QVariant>& old_values = rows_.at(current_);
  QStringList assignments;
  QStringList conditions;
  TUniParams params;
  for (int i = 0; i < Field_count(); ++i) {
    const bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
    const bool changed = !Same_value(old_values.at(i), edit_buffer_.at(i));
    if (changed) {
      const QString name = QStringLiteral("v%1").arg(i);
      assignments.append(QStringLiteral("%1 = :%2")
                             .arg(Quoted_identifier(Fields(i)->Definition().Org_name), name));
      params.Create_param(name, TField_type::Unknown, TParam_direction::Input)
          ->Set_value(edit_buffer_.at(i));
    }
    if (key || changed) {
      const QString name = QStringLiteral("o%1").arg(i);
      conditions.append(Unchanged_condition(Fields(i)->Definition(), QLatin1Char(':') + name));
      params.Create_param(name, TField_type::Unknown, TParam_direction::Input)
          ->Set_value(old_values.at(i));
    }
  }
  if (assignments.isEmpty()) return;  // nothing changed, nothing to write

  const QString sql =
      QStringLiteral("UPDATE %1.%2 SET %3 WHERE %4")
          .arg(Quoted_identifier(database), Quoted_identifier(table),
               assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
  const TPrepared_statement statement =
      TPrepared_statement::Prepare(sql, params, connection_->Text_encoding());
  const std::optional<TUniConnection::TRun_result> run =
      connection_->Run(this, sql, statement.Bytes());
  if (!run) throw Error(QStringLiteral("строка не сохранена"));
  // Rows matched, not only changed (the session counts found rows): 0 when the row is gone.
  if (run->Affected_rows != 1) {
    throw Error(
        QStringLiteral("строка не сохранена: другой сеанс изменил или удалил её на сервере; "
                       "ничего не записано"));
  }
}
