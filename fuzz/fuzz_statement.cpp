// Arbitrary statement text, under quoting modes taken from its first byte, through the query's
// placeholder parser, the post's reading of a plain read of one table, and parameter
// preparation: every placeholder found is a ":name" really standing at its position, in order
// and without overlap, a table read names a table, and preparing with text values (cp1251 or
// not) either succeeds or refuses with a database error.

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "uni_connection.h"
#include "uni_error.h"
#include "uni_params.h"
#include "uni_sql_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TQuoting_modes quoting;
  quoting.No_backslash_escapes = (data[0] & 1) != 0;
  quoting.Ansi_quotes = (data[0] & 2) != 0;
  const QString sql =
      QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QVector<TPlaceholder> placeholders = Find_placeholders(sql, quoting);

  qsizetype end_of_last = 0;
  for (const TPlaceholder& placeholder : placeholders) {
    const bool in_text = placeholder.Position >= end_of_last && placeholder.Length >= 2 &&
                         placeholder.Position + placeholder.Length <= sql.size();
    if (!in_text || sql[placeholder.Position] != QLatin1Char(':') ||
        sql.mid(placeholder.Position + 1, placeholder.Length - 1) != placeholder.Name) {
      std::abort();
    }
    end_of_last = placeholder.Position + placeholder.Length;
  }

  QString why_not;
  const std::optional<TTable_read> read = Single_table_read(sql, quoting, why_not);
  if (read ? read->Table.isEmpty() : why_not.isEmpty()) std::abort();

  static TUniConnection* connection = [] {
    auto* made = new TUniConnection;  // lives for the whole run, like the program's own
    made->Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
    return made;
  }();
  TUniParams params;
  params.Rebuild_from(placeholders);
  for (int i = 0; i < params.Count(); ++i) {
    // Values cut from the statement itself: quotes, backslashes and non-cp1251 text included.
    params.Items(i)->Data_type = TField_type::String;
    params.Items(i)->Set_value(sql.mid(i, 16));
  }
  try {
    TPrepared_statement::Prepare(sql, params, connection->Text_encoding(), quoting);
  } catch (const EDatabaseError&) {
    // Refused before anything is sent: the expected outcome for values cp1251 cannot carry.
  }
  return 0;
}
