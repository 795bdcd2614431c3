#pragma once
// Query parameters: their settings and values, where they stand in a statement (":name"
// outside quotes, comments and backticks), and the literal each value becomes. Values reach
// the server only as literals built from their data type: text as hex with its character set
// named, TRUE/FALSE, numbers, NULL; nothing a value holds can change the statement.

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

#include "uni_session_state.h"
#include "uni_text_encoding.h"

// Unknown: the type of the value set (a posted row's values are typed that way).
// Bit: a BIT column's value, sent as a bit literal (bytes as read, or a non-negative integer).
enum class TField_type { Unknown, String, Memo, Boolean, Smallint, Largeint, Float, Bytes, Bit };
enum class TParam_direction { Input, Output };

class TUniParam {
 public:
  TUniParam(QString name, TField_type data_type = TField_type::Unknown,
            TParam_direction direction = TParam_direction::Input);

  QString Name;
  TField_type Data_type;
  TParam_direction Param_type;
  int Size = 0;  // characters for text; 0: not set

  const QVariant& Value() const { return value_; }
  void Set_value(QVariant value) { value_ = std::move(value); }
  void Clear() { value_ = QVariant(); }
  bool Is_null() const { return !value_.isValid() || value_.isNull(); }
  QString As_string() const { return value_.toString(); }
  int As_integer() const { return value_.toInt(); }

 private:
  QVariant value_;
};

// Where one placeholder stands in the statement text.
struct TPlaceholder {
  qsizetype Position;  // of the ':'
  qsizetype Length;    // of ":name"
  QString Name;
};

// The placeholders of a statement, in order, read under the session's quoting modes: text that the
// server reads as a string, a quoted name or a comment is skipped, and "@name", "::" and ":=" are
// not placeholders.
QVector<TPlaceholder> Find_placeholders(const QString& sql, const TQuoting_modes& quoting);

class TUniParams {
 public:
  int Count() const { return static_cast<int>(params_.size()); }
  TUniParam* Items(int index) const { return params_.at(static_cast<std::size_t>(index)).get(); }
  TUniParam* Find_param(const QString& name) const;     // nullptr when absent; names ignore case
  TUniParam* Param_by_name(const QString& name) const;  // throws when absent
  TUniParam* Create_param(const QString& name, TField_type data_type, TParam_direction direction);
  // Keeps the parameters named in the statement, in its order, with their settings and values.
  void Rebuild_from(const QVector<TPlaceholder>& placeholders);

 private:
  std::vector<std::unique_ptr<TUniParam>> params_;
};

// A statement ready to send: its own text and the parameters' literals, encoded in the
// session's character set and placed where the session's quoting modes put placeholders
// (TSession_state). Preparing needs no server, so what cannot be sent is refused before anything
// is sent. Every literal reads the same under every quoting mode.
class TPrepared_statement {
 public:
  // Throws EUniError for a value that its data type or the character set cannot carry.
  static TPrepared_statement Prepare(const QString& sql, const TUniParams& params,
                                     const TText_encoding& encoding, const TQuoting_modes& quoting);
  const QByteArray& Bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};
