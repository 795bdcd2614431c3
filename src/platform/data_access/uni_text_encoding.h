#pragma once
// A character set the data-access layer speaks with the server, as a plain value: the bytes of
// a text in it (refusing what it cannot carry) and the text of bytes in it. The connection hands
// the session's current one to statement preparation, which needs nothing else from it.

#include <QByteArray>
#include <QString>
#include <optional>

class TText_encoding {
 public:
  // utf8mb4, the set a connection takes when none is configured.
  TText_encoding() : TText_encoding(TKind::Utf8mb4, QStringLiteral("utf8mb4")) {}
  // Nothing for a set the layer does not support (it cannot quote safely in it).
  static std::optional<TText_encoding> For_charset(const QString& name);

  // The server's name of the set: cp1251, utf8mb4 or utf8mb3.
  const QString& Charset() const { return charset_; }
  // Throws EUniError naming `what` when the text holds a character the set cannot carry.
  QByteArray Encode(const QString& text, const QString& what) const;
  QString Decode(const char* bytes, qsizetype size) const;
  // The introducer that makes a hex literal of encoded bytes read as text of this set.
  QByteArray Introducer() const;

 private:
  enum class TKind { Cp1251, Utf8mb4, Utf8mb3 };
  TText_encoding(TKind kind, QString charset) : kind_(kind), charset_(std::move(charset)) {}
  TKind kind_;
  QString charset_;
};
