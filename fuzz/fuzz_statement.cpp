// Arbitrary statement text through the query's placeholder parser and parameter preparation:
// every placeholder found is a ":name" really standing at its position, in order and without
// overlap, and preparing with text values (cp1251 or not) either succeeds or refuses with a
// database error.

#include <QString>
#include <cstdint>
#include <cstdlib>

#include "uni_connection.h"
#include "uni_error.h"
#include "uni_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QVector<TPlaceholder> placeholders = Find_placeholders(sql);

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
    TPrepared_statement::Prepare(sql, params, connection->Text_encoding());
  } catch (const EDatabaseError&) {
    // Refused before anything is sent: the expected outcome for values cp1251 cannot carry.
  }
  return 0;
}
