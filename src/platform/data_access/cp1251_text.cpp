/*
 * Converts between UTF-16 text and cp1251 bytes, one code unit to one byte. Byte_of and Char_of
 * map single units through the same ranges and table, and the other functions loop over them.
 * Encoding can fail but decoding cannot: byte 0x98 becomes U+FFFD, which does not encode back.
 */
#include "cp1251_text.h"

#include <array>

namespace velm::cp1251 {
namespace {

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order, 0x00..0x7F are ASCII.
constexpr char16_t kUndefined = 0xFFFD;
constexpr std::array<char16_t, 64> kHigh = {
    0x0402,     0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC,     0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0,     0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401,     0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0,     0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451,     0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

std::optional<char> Byte_of(char16_t unit) {
  if (unit < 0x80) return static_cast<char>(unit);
  // U+0416, for example, gives 0xC0 + 6 = 0xC6.
  if (unit >= 0x0410 && unit <= 0x044F) return static_cast<char>(0xC0 + (unit - 0x0410));
  // The table holds this value at 0x98, so without the test it would encode as that byte.
  if (unit == kUndefined) return std::nullopt;
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == unit) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

char16_t Char_of(char byte) {
  // Plain char may be signed, and a negative value would pass the ASCII test below.
  const auto value = static_cast<unsigned char>(byte);
  if (value < 0x80) return value;
  if (value >= 0xC0) return static_cast<char16_t>(0x0410 + (value - 0xC0));
  return kHigh[value - 0x80];
}

qsizetype First_unrepresentable(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!Byte_of(text[i].unicode())) return i;
  }
  return -1;
}

std::optional<QByteArray> Encode(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar unit : text) {
    const std::optional<char> byte = Byte_of(unit.unicode());
    // One unit without a byte discards the whole result; nothing is substituted.
    if (!byte) return std::nullopt;
    bytes.append(*byte);
  }
  return bytes;
}

QString Decode(const char* bytes, qsizetype size) {
  QString text;
  text.reserve(size);
  for (qsizetype i = 0; i < size; ++i) text.append(QChar(Char_of(bytes[i])));
  return text;
}

}  // namespace velm::cp1251
