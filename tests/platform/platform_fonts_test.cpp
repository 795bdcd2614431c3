// The platform's fonts are there as the form asks for them, installed or not.

#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform_fonts.h"
#include "qt_printers.h"

namespace {

TEST(TPlatformFonts, TahomaIsTheRealFamilyAtTheAskedSize) {
  for (const int size : {8, 12}) {
    const QFont font = Platform_font(QStringLiteral("Tahoma"), size);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Tahoma")) << size;
    EXPECT_EQ(font.pointSize(), size);
  }
}

}  // namespace
