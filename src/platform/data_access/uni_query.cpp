#include "uni_query.h"

#include <algorithm>

#include "uni_post.h"

namespace {

const QString kCreate_connection = QStringLiteral("MySQL.CreateConnection");

}  // namespace

// ---- fields ------------------------------------------------------------------

TUniField::TUniField(TUniQuery& query, int index, TResult_field definition)
    : query_(query), index_(index), definition_(std::move(definition)) {}

QVariant TUniField::Value() const {
  if (query_.state_ == TDataset_state::Edit) return query_.edit_buffer_.at(index_);
  if (query_.Eof()) return {};
  return query_.rows_.Value(query_.current_, index_);
}

QByteArray TUniField::Server_text() const {
  if (query_.Eof()) return {};
  return query_.rows_.Text(query_.current_, index_);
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

// Setting the same connection again keeps the open result; a different one closes it, so rows read
// over one connection are not posted over another.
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
  // Read as the session reads it now; before a session, in the server's default modes.
  params_.Rebuild_from(Find_placeholders(
      sql_, connection_ != nullptr ? connection_->Session_state().Quoting : TQuoting_modes{}));
}

EUniError TUniQuery::Error(const QString& text) const {
  // Both values go into one arg call, so a %1 or %2 inside either of them is not taken for a
  // placeholder.
  return EUniError(QStringLiteral("%1: %2").arg(
      objectName().isEmpty() ? QStringLiteral("Запрос") : objectName(), text));
}

void TUniQuery::Open() {
  if (Active()) return;
  // False means the connection gave no result and did not throw, which is passed over here. Only a
  // statement that ran and left the query Inactive, having returned no columns, is an error.
  if (Run_statement() && !Active()) throw Error(QStringLiteral("запрос не вернул набора строк"));
}

void TUniQuery::Execute() { Run_statement(); }

void TUniQuery::Close() {
  state_ = TDataset_state::Inactive;
  fields_.clear();
  rows_ = {};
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
  const TPrepared_statement statement = TPrepared_statement::Prepare(
      sql_, params_, connection_->Text_encoding(), connection_->Session_state().Quoting);
  std::optional<TUniConnection::TRun_result> run = connection_->Run(this, sql_, statement.Bytes());
  if (!run) return false;
  if (run->Rows) {
    rows_ = std::move(run->Rows->Rows);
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
    const QVariant value = rows_.Value(0, static_cast<int>(position - fields_.begin()));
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

// Returns the first match, so with columns ID and id the left one is found under either spelling.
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
  // rows_ keeps the values as read, which the post needs beside the edited ones to tell which
  // columns changed.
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
      rows_.Replace(current_, Apply_update());
      edit_buffer_.clear();
      state_ = TDataset_state::Browse;
      return;
    } catch (const EDatabaseError& error) {
      TData_action action = TData_action::Fail;
      if (On_post_error) On_post_error(this, error, action);
      if (action == TData_action::Retry) continue;
      // The caller's operation ends here, silently; the row stays in edit, unchanged on the
      // server.
      if (action == TData_action::Abort)
        throw EAbort(QStringLiteral("%1 (прервано)").arg(error.Message()));
      throw;
    }
  }
}

QVector<TResult_field> TUniQuery::Definitions() const {
  QVector<TResult_field> definitions;
  definitions.reserve(Field_count());
  for (const auto& field : fields_) definitions.append(field->Definition());
  return definitions;
}

QVector<QVariant> TUniQuery::Apply_update() {
  if (connection_ == nullptr) throw Error(QStringLiteral("не задано соединение"));
  try {
    return TRow_post::Update(*connection_, this, sql_, Definitions(), rows_.at(current_),
                             edit_buffer_);
  } catch (const EUniError& error) {
    throw EUniError(Error(error.Message()).Message(), error.Error_code(), error.Sql_state(),
                    error.Transaction_rolled_back());
  }
}

void TUniQuery::Delete() {
  if (!Active()) throw Error(QStringLiteral("набор данных закрыт"));
  Cancel();
  if (Eof()) throw Error(QStringLiteral("нет строки для удаления"));
  if (connection_ == nullptr) throw Error(QStringLiteral("не задано соединение"));
  try {
    TRow_post::Delete(*connection_, this, sql_, Definitions(), rows_.at(current_));
  } catch (const EUniError& error) {
    throw EUniError(Error(error.Message()).Message(), error.Error_code(), error.Sql_state(),
                    error.Transaction_rolled_back());
  }
  rows_.Remove(current_);
}
