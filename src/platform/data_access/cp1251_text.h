#pragma once
// Text in the Windows Cyrillic code page 1251, the client character set of the patient
// database. Encoding refuses what the code page cannot hold instead of substituting '?'.

#include <QByteArray>
#include <QString>
#include <optional>

namespace velm::cp1251 {

// The byte for one UTF-16 code unit, or nothing when the code page has no such character.
std::optional<char> Byte_of(char16_t unit);
// The character of one byte; U+FFFD for the one byte the code page leaves undefined (0x98).
char16_t Char_of(char byte);

// The position of the first code unit the code page cannot hold, or -1 when all fit.
qsizetype First_unrepresentable(const QString& text);
// The bytes of the text, or nothing when some character does not fit the code page.
std::optional<QByteArray> Encode(const QString& text);
QString Decode(const char* bytes, qsizetype size);

}  // namespace velm::cp1251
