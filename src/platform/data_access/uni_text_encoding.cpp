/*
 * Converts text to and from the bytes of one of three character sets. For_charset picks the kind,
 * and the other methods branch on it. Both UTF-8 kinds share one conversion and differ in what
 * Encode refuses and in their introducer.
 */
#include "uni_text_encoding.h"

#include "cp1251_text.h"
#include "uni_error.h"

// Case and outer spaces are ignored, so " UTF8 " gives utf8mb3.
std::optional<TText_encoding> TText_encoding::For_charset(const QString& name) {
  const QString charset = name.trimmed().toLower();
  if (charset == QLatin1String("cp1251")) return TText_encoding(TKind::Cp1251, charset);
  if (charset == QLatin1String("utf8mb4")) return TText_encoding(TKind::Utf8mb4, charset);
  // The server reports "utf8" by its full name; both are UTF-8 limited to three bytes.
  if (charset == QLatin1String("utf8mb3") || charset == QLatin1String("utf8"))
    return TText_encoding(TKind::Utf8mb3, QStringLiteral("utf8mb3"));
  return std::nullopt;
}

QByteArray TText_encoding::Encode(const QString& text, const QString& what) const {
  if (kind_ == TKind::Cp1251) {
    if (const std::optional<QByteArray> bytes = velm::cp1251::Encode(text)) return *bytes;
    const qsizetype at = velm::cp1251::First_unrepresentable(text);
    // The position counts from 1, and the code is padded to four hex digits: é at index 0 reads
    // U+00e9, position 1.
    throw EUniError(
        QStringLiteral(
            "%1: символ U+%2 (позиция %3) нельзя передать в кодировке cp1251; ничего не отправлено")
            .arg(what)
            .arg(text[at].unicode(), 4, 16, QLatin1Char('0'))
            .arg(at + 1));
  }
  // Must precede toUtf8, which would silently replace a lone surrogate.
  if (!text.isValidUtf16()) {
    throw EUniError(
        QStringLiteral("%1: текст содержит неполную суррогатную пару; ничего не отправлено")
            .arg(what));
  }
  if (kind_ == TKind::Utf8mb3) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      // A surrogate pair takes four UTF-8 bytes, one over the limit: U+1F600 is D83D DE00 here.
      if (text[i].isHighSurrogate()) {
        throw EUniError(QStringLiteral("%1: символ вне основной плоскости Юникода (позиция %2) "
                                       "нельзя передать в кодировке utf8mb3; ничего не отправлено")
                            .arg(what)
                            .arg(i + 1));
      }
    }
  }
  return text.toUtf8();
}

// Unlike Encode, malformed UTF-8 does not throw; it decodes to replacement characters.
QString TText_encoding::Decode(const char* bytes, qsizetype size) const {
  if (kind_ == TKind::Cp1251) return velm::cp1251::Decode(bytes, size);
  return QString::fromUtf8(bytes, size);
}

QByteArray TText_encoding::Introducer() const {
  switch (kind_) {
    case TKind::Cp1251:
      return QByteArrayLiteral("_cp1251");
    case TKind::Utf8mb4:
      return QByteArrayLiteral("_utf8mb4");
    case TKind::Utf8mb3:
      return QByteArrayLiteral("_utf8mb3");
  }
  return {};
}
