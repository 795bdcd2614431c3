/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stay in Qt's global
 * namespace.
 */
#pragma once
// Readable GoogleTest failure output for Qt values.

#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{';
  // Items a and b give {"a", "b"}; an empty list gives {}.
  for (qsizetype i = 0; i < list.size(); ++i)
    *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
  *out << '}';
}

inline void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << 'x' << size.height();
}
