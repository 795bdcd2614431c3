#include "uni_params.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "uni_error.h"
#include "uni_sql_text.h"

namespace {

EUniError Param_error(const TUniParam& param, const QString& what) {
  return EUniError(QStringLiteral("Параметр «%1»: %2; ничего не отправлено").arg(param.Name, what));
}

// Integers of every listed width become Largeint, never Smallint, so a narrower range applies only
// when the parameter declares it. Kinds not listed, dates among them, give Unknown, which
// preparation refuses.
TField_type Type_of_value(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return TField_type::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return TField_type::Largeint;
    case QMetaType::Double:
    case QMetaType::Float:
      return TField_type::Float;
    case QMetaType::QString:
      return TField_type::String;
    case QMetaType::QByteArray:
      return TField_type::Bytes;
    default:
      return TField_type::Unknown;
  }
}

// A text value as a hex literal with its character set named: the server reads it as exactly
// these bytes whatever the session's quoting mode or client character set, even when the
// statement itself changes them before the value comes.
// The introducer is the encoding's own fixed name; no configured name is pasted.
QByteArray Text_literal(const QByteArray& bytes, const TText_encoding& encoding) {
  return encoding.Introducer() + " X'" + bytes.toHex() + '\'';
}

// A bool counts as an integer, so true can go to an integer parameter as 1. Text does not count;
// Integer_literal parses it separately.
bool Is_integer_value(const QVariant& value) {
  const TField_type type = Type_of_value(value);
  return type == TField_type::Largeint || type == TField_type::Boolean;
}

// The value in decimal, within [low, high]. Unsigned values are read as unsigned: a qulonglong
// above the signed range (a BIGINT UNSIGNED key) is sent as itself, not wrapped to a negative.
QString Integer_literal(const TUniParam& param, qlonglong low, qulonglong high) {
  const QVariant& value = param.Value();
  const bool text = value.typeId() == QMetaType::QString;
  if (!Is_integer_value(value) && !text)
    throw Param_error(param, QStringLiteral("значение не является целым числом"));
  const bool is_unsigned = value.typeId() == QMetaType::ULongLong ||
                           value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::UShort;
  const QString digits = text ? value.toString().trimmed() : QString();
  bool ok = false;
  // Text is tried as signed first, so "-5" is settled here; "18446744073709551615" fails and is
  // tried again as unsigned below.
  qlonglong number = text ? digits.toLongLong(&ok) : 0;
  qulonglong big = 0;
  if (is_unsigned || (text && !ok)) {
    big = text ? digits.toULongLong(&ok) : value.toULongLong(&ok);
    if (!ok) throw Param_error(param, QStringLiteral("значение не является целым числом"));
    if (big > high) throw Param_error(param, QStringLiteral("число вне допустимого диапазона"));
    // Such a number does not fit the signed variable below, so it is returned here, after its
    // check against the upper bound.
    if (big > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
      return QString::number(big);
    number = static_cast<qlonglong>(big);
  } else if (!text) {
    number = value.toLongLong(&ok);
  }
  if (!ok) throw Param_error(param, QStringLiteral("значение не является целым числом"));
  // The sign is tested before the cast: -5 cast to unsigned would be huge and would wrongly exceed
  // a limit of 32767.
  if (number < low || (number >= 0 && static_cast<qulonglong>(number) > high))
    throw Param_error(param, QStringLiteral("число вне допустимого диапазона"));
  return QString::number(number);
}

// The shortest text that reads back as the same double: 0.1 goes out as 0.1, which a DECIMAL
// column stores as 0.1, where 17 digits would be 0.10000000000000001.
QByteArray Float_literal(double number) {
  char text[32];
  const std::to_chars_result end = std::to_chars(std::begin(text), std::end(text), number);
  return QByteArray(text, static_cast<qsizetype>(end.ptr - text));
}

// b'...' reads as the same bits in a BIT column under every sql_mode, as a key compared or a value
// stored; a hex literal would be compared as a string and converted to a number with a warning.
QByteArray Bit_literal(const TUniParam& param) {
  const QVariant& value = param.Value();
  QByteArray bits;
  if (value.typeId() == QMetaType::QByteArray) {
    for (const char byte : value.toByteArray()) {
      for (int bit = 7; bit >= 0; --bit)
        bits += (static_cast<unsigned char>(byte) >> bit) & 1 ? '1' : '0';
    }
  } else {
    bool ok = false;
    const QString digits = Integer_literal(param, 0, std::numeric_limits<qulonglong>::max());
    const qulonglong number = digits.toULongLong(&ok);
    if (!ok) throw Param_error(param, QStringLiteral("значение не является набором битов"));
    bits = QByteArray::number(number, 2);
  }
  if (bits.isEmpty()) bits = "0";
  return "b'" + bits + '\'';
}

}  // namespace

TUniParam::TUniParam(QString name, TField_type data_type, TParam_direction direction)
    : Name(std::move(name)), Data_type(data_type), Param_type(direction) {}

QVector<TPlaceholder> Find_placeholders(const QString& sql, const TQuoting_modes& quoting) {
  QVector<TPlaceholder> found;
  for (const TToken& token : Tokenize(sql, quoting)) {
    if (token.Kind == TToken_kind::Placeholder)
      found.append({token.Position, token.Length, token.Text});
  }
  return found;
}

// The list keeps ownership. Adding parameters does not move existing ones, so the pointer holds
// until a rebuild drops that parameter or the list is destroyed.
TUniParam* TUniParams::Find_param(const QString& name) const {
  for (const auto& param : params_) {
    if (param->Name.compare(name, Qt::CaseInsensitive) == 0) return param.get();
  }
  return nullptr;
}

TUniParam* TUniParams::Param_by_name(const QString& name) const {
  if (TUniParam* param = Find_param(name)) return param;
  throw EUniError(QStringLiteral("Параметр «%1» не найден").arg(name));
}

TUniParam* TUniParams::Create_param(const QString& name, TField_type data_type,
                                    TParam_direction direction) {
  // An existing parameter takes the new type and direction but keeps its value, its Size and the
  // spelling of its name.
  if (TUniParam* existing = Find_param(name)) {
    existing->Data_type = data_type;
    existing->Param_type = direction;
    return existing;
  }
  params_.push_back(std::make_unique<TUniParam>(name, data_type, direction));
  return params_.back().get();
}

void TUniParams::Rebuild_from(const QVector<TPlaceholder>& placeholders) {
  std::vector<std::unique_ptr<TUniParam>> rebuilt;
  for (const TPlaceholder& placeholder : placeholders) {
    // ":id" and ":ID" in one statement share a single parameter, named as first written.
    const bool seen = std::any_of(rebuilt.begin(), rebuilt.end(), [&](const auto& param) {
      return param->Name.compare(placeholder.Name, Qt::CaseInsensitive) == 0;
    });
    if (seen) continue;
    // Entries already moved out are null, hence the check before reading the name.
    auto kept = std::find_if(params_.begin(), params_.end(), [&](const auto& param) {
      return param && param->Name.compare(placeholder.Name, Qt::CaseInsensitive) == 0;
    });
    if (kept != params_.end()) {
      rebuilt.push_back(std::move(*kept));
    } else {
      rebuilt.push_back(std::make_unique<TUniParam>(placeholder.Name));
    }
  }
  // Parameters the statement no longer names are destroyed here, with their values; pointers to
  // the kept ones stay valid.
  params_ = std::move(rebuilt);
}

TPrepared_statement TPrepared_statement::Prepare(const QString& sql, const TUniParams& params,
                                                 const TText_encoding& encoding,
                                                 const TQuoting_modes& quoting) {
  TPrepared_statement statement;
  const QString statement_text = QStringLiteral("Текст запроса");
  qsizetype at = 0;
  for (const TPlaceholder& placeholder : Find_placeholders(sql, quoting)) {
    statement.bytes_ += encoding.Encode(sql.mid(at, placeholder.Position - at), statement_text);
    at = placeholder.Position + placeholder.Length;

    const TUniParam* param = params.Find_param(placeholder.Name);
    if (param == nullptr)
      throw EUniError(QStringLiteral("Параметр «%1» не найден").arg(placeholder.Name));
    if (param->Param_type != TParam_direction::Input || param->Is_null()) {
      statement.bytes_ += QByteArrayLiteral("NULL");
      continue;
    }
    const QVariant& value = param->Value();
    TField_type type =
        param->Data_type == TField_type::Unknown ? Type_of_value(value) : param->Data_type;
    switch (type) {
      case TField_type::String:
      case TField_type::Memo: {
        if (!value.canConvert<QString>() || value.typeId() == QMetaType::QByteArray) {
          throw Param_error(*param, QStringLiteral("значение не является текстом"));
        }
        const QString text = value.toString();
        if (param->Size > 0 && text.size() > param->Size) {
          throw Param_error(*param, QStringLiteral("текст длиннее %1 символов").arg(param->Size));
        }
        statement.bytes_ += Text_literal(
            encoding.Encode(text, QStringLiteral("Параметр «%1»").arg(param->Name)), encoding);
        break;
      }
      case TField_type::Boolean: {
        // Only a truth value: a day of 15 must not be stored as TRUE without a word.
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!Is_integer_value(value) || !ok || (number != 0 && number != 1))
          throw Param_error(*param, QStringLiteral("значение не является логическим (0, 1, true "
                                                   "или false)"));
        statement.bytes_ += number != 0 ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
        break;
      }
      case TField_type::Smallint:
        statement.bytes_ += Integer_literal(*param, -32768, 32767).toLatin1();
        break;
      case TField_type::Largeint:
        statement.bytes_ += Integer_literal(*param, std::numeric_limits<qlonglong>::min(),
                                            std::numeric_limits<qulonglong>::max())
                                .toLatin1();
        break;
      case TField_type::Float: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number) ||
            (Type_of_value(value) != TField_type::Float && !Is_integer_value(value))) {
          throw Param_error(*param, QStringLiteral("значение не является конечным числом"));
        }
        statement.bytes_ += Float_literal(number);
        break;
      }
      case TField_type::Bit:
        statement.bytes_ += Bit_literal(*param);
        break;
      case TField_type::Bytes: {
        if (value.typeId() != QMetaType::QByteArray)
          throw Param_error(*param, QStringLiteral("значение не является набором байтов"));
        statement.bytes_ += "X'" + value.toByteArray().toHex() + '\'';
        break;
      }
      case TField_type::Unknown:
        throw Param_error(*param, QStringLiteral("тип значения не поддерживается"));
    }
  }
  statement.bytes_ += encoding.Encode(sql.mid(at), statement_text);
  return statement;
}
