/*
 * Checks the cp1251 conversion one character at a time through Char_of and Byte_of, and on whole
 * strings through Encode and Decode. Encode gives either the bytes of the complete text or an
 * empty optional. For refused text, First_unrepresentable tells the UTF-16 index where the trouble
 * starts.
 */
#include <gtest/gtest.h>

#include "cp1251_text.h"

namespace cp1251 = velm::cp1251;

TEST(Cp1251Text, EveryDefinedByteRoundTrips) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const char16_t unit = cp1251::Char_of(byte);
    // 0x98 has no character in cp1251, so it decodes to U+FFFD and is left out of the round trip.
    if (value == 0x98) {
      EXPECT_EQ(unit, 0xFFFD);
      continue;
    }
    const std::optional<char> back = cp1251::Byte_of(unit);
    ASSERT_TRUE(back) << "byte " << value;
    // The cast undoes a signed char: byte 0xC0 would otherwise compare as -64 against 192.
    EXPECT_EQ(static_cast<unsigned char>(*back), value) << "byte " << value;
  }
}

TEST(Cp1251Text, CyrillicNamesEncodeToTheirCodePageBytes) {
  const std::optional<QByteArray> bytes = cp1251::Encode(QStringLiteral("Ёжиков Ёё №"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, QByteArray("\xA8\xE6\xE8\xEA\xEE\xE2 \xA8\xB8 \xB9"));
  EXPECT_EQ(cp1251::Decode(bytes->constData(), bytes->size()), QStringLiteral("Ёжиков Ёё №"));
}

TEST(Cp1251Text, NulAndControlCharactersPassUnchanged) {
  const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("\t\n\\'");
  const std::optional<QByteArray> bytes = cp1251::Encode(text);
  ASSERT_TRUE(bytes);
  // One byte each for a, NUL, tab, newline, backslash and quote: nothing is escaped, and the NUL
  // does not end the text.
  EXPECT_EQ(bytes->size(), 6);
  EXPECT_EQ(cp1251::Decode(bytes->constData(), bytes->size()), text);
}

TEST(Cp1251Text, TextOutsideTheCodePageIsRefusedNotReplaced) {
  struct TCase {
    const char* name;
    QString text;
    qsizetype first_bad;
  };
  // Indexes count from 0 in UTF-16 units: the six letters of Иванов fill 0 to 5, so the first bad
  // one is 6.
  const TCase cases[] = {
      {"CJK", QStringLiteral("Иванов日本"), 6},
      {"emoji (surrogate pair)", QStringLiteral("ab😀"), 2},
      {"Greek", QStringLiteral("αβ"), 0},
      {"replacement character", QString(QChar(0xFFFD)), 0},
      {"Latin with accent", QStringLiteral("Müller"), 1},
  };
  for (const TCase& test : cases) {
    EXPECT_FALSE(cp1251::Encode(test.text)) << test.name;
    EXPECT_EQ(cp1251::First_unrepresentable(test.text), test.first_bad) << test.name;
  }
}

// The C1 controls share their numbers with the code page's upper half, but cp1251 holds none of
// them: each is refused, not sent as the byte of another character.
TEST(Cp1251Text, C1ControlsAreRefused) {
  for (char16_t unit = 0x80; unit <= 0x9F; ++unit) {
    EXPECT_FALSE(cp1251::Byte_of(unit)) << "U+" << std::hex << static_cast<int>(unit);
    const QString text = QStringLiteral("a") + QChar(unit);
    EXPECT_FALSE(cp1251::Encode(text)) << "U+" << std::hex << static_cast<int>(unit);
    EXPECT_EQ(cp1251::First_unrepresentable(text), 1) << "U+" << std::hex << static_cast<int>(unit);
  }
}
