/*
 * Presents a result stored by the client library as rows whose values are typed and decoded only
 * on reading. The constructor settles once per column how its bytes are read and notes just a row
 * offset for each row. Reads of such rows go through Raw_row, which moves the library's cursor,
 * and then through Decode for a typed value or straight to the bytes for text; a row given to
 * Replace answers from its own values and texts. Copies share the library's result and cursor, but
 * each has its own row list, so Replace and Remove show only in the copy they are called on.
 */
#include "uni_result.h"

#include <mysql.h>

namespace {

// Ascii values, such as the DECIMAL "12.50", need no charset decoder and stay strings, so no digit
// is lost to a double; Text goes through the column's own encoding.
enum class TKind { Signed, Unsigned, Real, Bytes, Ascii, Text };

// Collations the server numbers and the library names; 63 is binary.
constexpr unsigned kBinary_charset = 63;

}  // namespace

// DECIMAL and date columns carry the binary collation too, so that number alone does not mean raw
// bytes. The constructor asks this as well: a BLOB then becomes a QByteArray, a DECIMAL stays a
// string.
bool Is_string_type(int field_type) {
  switch (field_type) {
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
      return true;
    default:
      return false;
  }
}

// Sole owner of the library's result, held through a shared_ptr so that it is freed once, with the
// last copy. Copying is deleted because a second owner would free it again.
struct TResult_rows::TStored {
  struct TColumn {
    TKind Kind = TKind::Text;
    TText_encoding Encoding;  // for Text
  };
  explicit TStored(MYSQL_RES* stored) : result(stored) {}
  ~TStored() { mysql_free_result(result); }
  TStored(const TStored&) = delete;
  TStored& operator=(const TStored&) = delete;

  // A null pointer is SQL NULL; an empty string arrives as a non-null pointer with length 0.
  // Numbers are parsed from the server's text: "00042" in an UNSIGNED ZEROFILL column gives 42,
  // and the zeros stay visible only through Text().
  QVariant Decode(int column, const char* data, unsigned long length) const {
    if (data == nullptr) return {};
    const TColumn& how = columns[column];
    const auto size = static_cast<qsizetype>(length);
    bool ok = false;
    switch (how.Kind) {
      case TKind::Signed: {
        const qlonglong value = QByteArray::fromRawData(data, size).toLongLong(&ok);
        if (ok) return value;
        break;
      }
      case TKind::Unsigned: {
        const qulonglong value = QByteArray::fromRawData(data, size).toULongLong(&ok);
        if (ok) return value;
        break;
      }
      case TKind::Real: {
        const double value = QByteArray::fromRawData(data, size).toDouble(&ok);
        if (ok) return value;
        break;
      }
      case TKind::Bytes:
        return QByteArray(data, size);
      case TKind::Ascii:
        return QString::fromLatin1(data, size);
      case TKind::Text:
        return how.Encoding.Decode(data, size);
    }
    return QString::fromLatin1(data, size);  // a number the server wrote in no form we read
  }

  MYSQL_RES* result;
  std::vector<TColumn> columns;
  // The row last found, so that reading a row's columns in turn finds it once.
  MYSQL_ROWS* current = nullptr;
  // Both pointers belong to the row in `current` and are replaced together with it.
  char** current_values = nullptr;
  unsigned long* current_lengths = nullptr;
};

TResult_rows::TResult_rows() = default;

TResult_rows::TResult_rows(MYSQL_RES* result, const TText_encoding& fallback)
    : stored_(std::make_shared<TStored>(result)) {
  // The result must be non-null and stored whole: the row count and the seeks by offset below
  // depend on that.
  const unsigned count = mysql_num_fields(result);
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  for (unsigned i = 0; i < count; ++i) {
    const MYSQL_FIELD& field = fields[i];
    TStored::TColumn column;
    column.Encoding = fallback;
    switch (field.type) {
      case MYSQL_TYPE_TINY:
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_LONGLONG:
      case MYSQL_TYPE_YEAR:
        // The upper half of BIGINT UNSIGNED, such as 18446744073709551615, does not fit a
        // qlonglong; read as signed it would fail to parse and come out as a string.
        column.Kind = (field.flags & UNSIGNED_FLAG) ? TKind::Unsigned : TKind::Signed;
        break;
      case MYSQL_TYPE_FLOAT:
      case MYSQL_TYPE_DOUBLE:
        column.Kind = TKind::Real;
        break;
      case MYSQL_TYPE_BIT:
      case MYSQL_TYPE_GEOMETRY:
        column.Kind = TKind::Bytes;
        break;
      default:
        if (field.charsetnr == kBinary_charset) {
          // Binary strings are bytes; the other types the server writes in ASCII (DECIMAL, dates).
          column.Kind = Is_string_type(field.type) ? TKind::Bytes : TKind::Ascii;
        } else if (const MARIADB_CHARSET_INFO* set = mariadb_get_charset_by_nr(field.charsetnr)) {
          // The column's own definition names the set its bytes arrive in, whatever the layer
          // tracked of the session (a stored function may have switched it unseen).
          if (std::optional<TText_encoding> encoding =
                  TText_encoding::For_charset(QString::fromLatin1(set->csname)))
            column.Encoding = *encoding;
        }
        break;
    }
    stored_->columns.push_back(column);
  }
  rows_.reserve(static_cast<std::size_t>(mysql_num_rows(result)));
  for (;;) {
    // The offset names the row the next fetch will return, so it is taken before the fetch. The
    // last one, taken past the final row, is dropped when the fetch returns null.
    MYSQL_ROWS* offset = mysql_row_tell(result);
    if (mysql_fetch_row(result) == nullptr) break;
    rows_.push_back(TRow{offset, -1});
  }
}

// The pointers returned hold until a different row is read through any copy, since all copies move
// one cursor; callers copy or decode the bytes at once.
std::pair<char**, unsigned long*> TResult_rows::Raw_row(const TRow& row) const {
  TStored& stored = *stored_;
  if (stored.current != row.Raw) {
    // A stored result is read anywhere through its row offsets, as the library hands them out.
    mysql_row_seek(stored.result, row.Raw);
    stored.current_values = mysql_fetch_row(stored.result);
    // Lengths describe the row just fetched, so this call has to follow the fetch directly. They
    // are needed because a value may hold zero bytes.
    stored.current_lengths = mysql_fetch_lengths(stored.result);
    stored.current = row.Raw;
  }
  return {stored.current_values, stored.current_lengths};
}

// Decodes the whole row anew on each call; Value() is the cheaper way to one column. An index out
// of range throws std::out_of_range.
QVector<QVariant> TResult_rows::at(qsizetype index) const {
  const TRow& row = rows_.at(static_cast<std::size_t>(index));
  if (row.Replaced >= 0) return replaced_.at(row.Replaced).Values;
  const auto [values, lengths] = Raw_row(row);
  QVector<QVariant> decoded;
  const int count = static_cast<int>(stored_->columns.size());
  decoded.reserve(count);
  for (int i = 0; i < count; ++i) decoded.append(stored_->Decode(i, values[i], lengths[i]));
  return decoded;
}

QVariant TResult_rows::Value(qsizetype index, int column) const {
  const TRow& row = rows_.at(static_cast<std::size_t>(index));
  if (row.Replaced >= 0) return replaced_.at(row.Replaced).Values.at(column);
  const auto [values, lengths] = Raw_row(row);
  return stored_->Decode(column, values[column], lengths[column]);
}

QByteArray TResult_rows::Text(qsizetype index, int column) const {
  const TRow& row = rows_.at(static_cast<std::size_t>(index));
  if (row.Replaced >= 0) return replaced_.at(row.Replaced).Texts.at(column);
  const auto [values, lengths] = Raw_row(row);
  if (values[column] == nullptr) return {};
  return QByteArray(values[column], static_cast<qsizetype>(lengths[column]));
}

QVector<QByteArray> TResult_rows::Texts(qsizetype index) const {
  QVector<QByteArray> texts;
  // A default-constructed object has no stored result and gives an empty list here.
  const int count = stored_ ? static_cast<int>(stored_->columns.size()) : 0;
  for (int i = 0; i < count; ++i) texts.append(Text(index, i));
  return texts;
}

// Replacing a row again compares with the earlier replacement, because at() and Texts() already
// answer from it; the old entry stays in the list, no longer referred to.
void TResult_rows::Replace(qsizetype index, const QVector<QVariant>& values) {
  const QVector<QVariant> old_values = at(index);
  QVector<QByteArray> old_texts = Texts(index);
  TReplaced replaced{values, {}};
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& value = values.at(i);
    // QVariant's == may convert between numeric types, so an integer 5 could equal a double 5.0.
    // Null state and type are compared first, and only a value equal in all three keeps the
    // server's text.
    const bool same = i < old_values.size() && old_values.at(i).isNull() == value.isNull() &&
                      old_values.at(i).typeId() == value.typeId() && old_values.at(i) == value;
    if (same && i < old_texts.size())
      replaced.Texts.append(old_texts.at(i));
    else if (value.isNull())
      replaced.Texts.append(QByteArray());
    else if (value.typeId() == QMetaType::QByteArray)
      replaced.Texts.append(value.toByteArray());
    else
      replaced.Texts.append(value.toString().toUtf8());
  }
  replaced_.append(std::move(replaced));
  // The index is that of the entry just appended: 0 for the first replacement, while -1 marks a
  // row still read from the library.
  rows_.at(static_cast<std::size_t>(index)).Replaced = static_cast<qint32>(replaced_.size() - 1);
}

// Drops only this copy's entry; later rows move down by one, and the index must be in range.
void TResult_rows::Remove(qsizetype index) {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

TResult_rows::const_iterator TResult_rows::begin() const { return const_iterator(this, 0); }
TResult_rows::const_iterator TResult_rows::end() const { return const_iterator(this, size()); }
