// The point's picture holder against real picture libraries that binutils builds.

#include "class_velm_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "contract_expect.h"
#include "picture_library_folder.h"
#include "velm_errors.h"

namespace {

// The expected image comes from the same decoder the holder's picture uses, so comparisons with it
// show that the right bytes arrived, not that decoding itself is correct. A file that fails to
// open is reported, but the function still goes on to decode.
QImage Decoded(const QString& file) {
  QFile source(file);
  EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
  return TIPicture::Decode(source.readAll());
}

// The holder refers to the library name without copying it, so the string returned here must be
// kept in a variable that outlives the holder. Passing c_str() of a temporary would leave a
// dangling pointer.
std::u16string Utf16(const QString& text) { return text.toStdU16String(); }

struct TConstruction_case {
  const char* name;
  const char16_t* lib_name;
  QString point_name;
  bool keeps_texts;
};

TEST(TVelmPointImage, ConstructionKeepsBothTextsOrNeither) {
  // A valid pointer to an empty text, which is a different input from the null pointer in the
  // second case; both must be treated as no library name.
  static const char16_t kEmpty[] = u"";
  const TConstruction_case cases[] = {
      {"both given", u"pictures.dll", QStringLiteral("PL1_r"), true},
      {"no library name", nullptr, QStringLiteral("PL1_r"), false},
      {"empty library name", kEmpty, QStringLiteral("PL1_r"), false},
      {"empty point name", u"pictures.dll", QString(), false},
      {"neither", kEmpty, QString(), false},
  };
  for (const TConstruction_case& c : cases) {
    const TVelmPointImage holder(c.lib_name, c.point_name);
    if (c.keeps_texts) {
      // Both sides are plain char16_t pointers, so this compares addresses and not characters.
      EXPECT_EQ(holder.Get_lib_name(), c.lib_name) << c.name;  // referred to, not copied
      EXPECT_EQ(holder.Get_point_name(), c.point_name) << c.name;
    } else {
      EXPECT_EQ(holder.Get_lib_name(), nullptr) << c.name;
      EXPECT_TRUE(holder.Get_point_name().isEmpty()) << c.name;
    }
    // Construction loads nothing, even when both texts are given; the picture appears only after
    // Get_picture.
    EXPECT_EQ(holder.Held_picture(), nullptr) << c.name;
  }
}

TEST(TVelmPointImage, LoadsThePointsPictureFromTheLibrary) {
  const std::u16string library = Utf16(Test_file(kWith_picture));
  TVelmPointImage holder(library.c_str(), QStringLiteral("PL1_r"));
  TIPicture* picture = holder.Get_picture();
  ASSERT_NE(picture, nullptr);
  // The returned pointer is the held object itself, so the holder keeps ownership and the caller
  // must not delete it.
  EXPECT_EQ(holder.Held_picture(), picture);
  EXPECT_FALSE(picture->Empty());
  EXPECT_EQ(picture->Image(), Decoded(Picture_data(QStringLiteral("red_blue.jpg"))));
  EXPECT_TRUE(holder.Free_picture());
  EXPECT_EQ(holder.Held_picture(), nullptr);
}

TEST(TVelmPointImage, ResourceNamesMatchWithoutRegardToLetterCase) {
  const std::u16string library = Utf16(Test_file(kWith_picture));
  for (const QString& name :
       {QStringLiteral("pl1_r"), QStringLiteral("PL1_R"), QStringLiteral("Point_Bane")}) {
    TVelmPointImage holder(library.c_str(), name);
    TIPicture* picture = holder.Get_picture();
    ASSERT_NE(picture, nullptr) << name.toStdString();
    EXPECT_FALSE(picture->Empty()) << name.toStdString();
  }
}

// One path names an existing file that is no library, the other a file expected to be absent. Both
// give a null picture without an exception, and the point name survives the failure.
TEST(TVelmPointImage, UnavailableLibraryYieldsNoneAndKeepsTheHolder) {
  const std::u16string not_a_library = Utf16(Picture_data(QStringLiteral("not_a_picture.bin")));
  const std::u16string missing = Utf16(Picture_data(QStringLiteral("no_such_library.dll")));
  for (const std::u16string& library : {not_a_library, missing}) {
    TVelmPointImage holder(library.c_str(), QStringLiteral("PL1_r"));
    EXPECT_EQ(holder.Get_picture(), nullptr);
    EXPECT_EQ(holder.Held_picture(), nullptr);
    EXPECT_EQ(holder.Get_point_name(), QStringLiteral("PL1_r"));
  }
}

TEST(TVelmPointImage, MissingResourceYieldsAnEmptyPicture) {
  const std::u16string library = Utf16(Test_file(kWithout_picture));
  TVelmPointImage holder(library.c_str(), QStringLiteral("PL1_r"));
  TIPicture* picture = holder.Get_picture();
  // A library that opens but lacks the resource gives a non-null, empty picture. Null is reserved
  // for a library that could not be used, so callers need to check both the pointer and Empty().
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->Empty());
  EXPECT_TRUE(picture->Data().isEmpty());
  EXPECT_EQ(holder.Held_picture(), picture);
}

TEST(TVelmPointImage, UndecodableBytesFailAndKeepTheHeldPicture) {
  TVelmPointImage holder(u"pictures.dll", QStringLiteral("PL1_r"));
  const TIPicture* held = nullptr;
  {
    // The block ends this folder's life before the next one is made: its destructor restores the
    // earlier current folder, and the temporary folder is then removed. The same bare file name
    // can thus lead to a different library in the second load.
    TPicture_library_folder folder(Test_file(kWith_picture));
    held = holder.Get_picture();
    ASSERT_NE(held, nullptr);
  }
  TPicture_library_folder folder(Test_file(kUndecodable));
  EXPECT_THROW(holder.Get_picture(), EInvalidGraphic);
  // The old picture may be given up only after the new bytes have been decoded; releasing it first
  // would leave held dangling when the exception arrives.
  EXPECT_EQ(holder.Held_picture(), held);
  EXPECT_EQ(held->Image(), Decoded(Picture_data(QStringLiteral("red_blue.jpg"))));
}

TEST(TVelmPointImage, LibraryGoneLeavesTheHeldPictureAsItWas) {
  TVelmPointImage holder(u"pictures.dll", QStringLiteral("PL1_r"));
  const TIPicture* held = nullptr;
  {
    TPicture_library_folder folder(Test_file(kWith_picture));
    held = holder.Get_picture();
    ASSERT_NE(held, nullptr);
  }
  // No pictures.dll beside the test or in the current folder now.
  EXPECT_EQ(holder.Get_picture(), nullptr);
  // A failed load returns null yet does not clear the holder, so a null result from Get_picture
  // does not mean that Held_picture is null.
  EXPECT_EQ(holder.Held_picture(), held);
  EXPECT_EQ(held->Image(), Decoded(Picture_data(QStringLiteral("red_blue.jpg"))));
}

TEST(TVelmPointImage, EachLoadMakesANewPictureAndReleasesTheEarlierOne) {
  const std::u16string library = Utf16(Test_file(kWith_picture));
  TVelmPointImage holder(library.c_str(), QStringLiteral("PL1_r"));
  TIPicture* first = holder.Get_picture();
  TIPicture* second = holder.Get_picture();  // the first is released, not lost
  ASSERT_NE(second, nullptr);
  // first is no longer valid here and only its address is compared. The addresses are sure to
  // differ only if the new picture is created before the earlier one is released; otherwise the
  // allocator could reuse the same memory.
  EXPECT_NE(second, first);
  EXPECT_EQ(holder.Held_picture(), second);
  EXPECT_FALSE(second->Empty());
}

TEST(TVelmPointImage, FreeWithoutPictureDoesNothing) {
  TVelmPointImage holder(u"pictures.dll", QStringLiteral("PL1_r"));
  EXPECT_TRUE(holder.Free_picture());
  // A repeated call must succeed too, so callers need not track whether a picture is held.
  EXPECT_TRUE(holder.Free_picture());
  EXPECT_EQ(holder.Held_picture(), nullptr);
}

TEST(TVelmPointImage, HolderWithoutTextsLoadsNothing) {
  // A usable pictures.dll is in place, so the null result comes from the empty point name, which
  // makes the constructor drop both texts.
  TPicture_library_folder folder(Test_file(kWith_picture));
  TVelmPointImage holder(u"pictures.dll", QString());
  EXPECT_EQ(holder.Get_picture(), nullptr);
  EXPECT_EQ(holder.Held_picture(), nullptr);
}

TEST(TVelmPointImage, FindsPicturesDllInTheCurrentFolder) {
  TPicture_library_folder folder(Test_file(kWith_picture));
  TVelmPointImage holder(u"pictures.dll", QStringLiteral("PL1_r"));
  TIPicture* picture = holder.Get_picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->Empty());
}

// One way of ending a picture's life. The function receives the owning pointer by reference so
// that a case can also destroy the holder itself.
struct TRelease_case {
  const char* name;
  void (*release)(std::unique_ptr<TVelmPointImage>& holder);
};

TEST(TVelmPointImage, HeldPictureIsReleasedByFreeNextLoadOrDestruction) {
  const TRelease_case cases[] = {
      {"Free_picture", [](std::unique_ptr<TVelmPointImage>& holder) { holder->Free_picture(); }},
      {"a second load", [](std::unique_ptr<TVelmPointImage>& holder) { holder->Get_picture(); }},
      {"the holder's destruction",
       [](std::unique_ptr<TVelmPointImage>& holder) { holder.reset(); }},
  };
  // Declared outside the loop because each holder refers to these characters for its whole life.
  const std::u16string library = Utf16(Test_file(kWith_picture));
  for (const TRelease_case& c : cases) {
    auto holder = std::make_unique<TVelmPointImage>(library.c_str(), QStringLiteral("PL1_r"));
    ASSERT_NE(holder->Get_picture(), nullptr) << c.name;
    // The image data is shared with the held picture until that picture is destroyed.
    const QImage shared = holder->Held_picture()->Image();
    ASSERT_FALSE(shared.isDetached()) << c.name;
    c.release(holder);
    // QImage counts the users of its data. With the held picture gone, shared is the last user and
    // reports itself detached; a leaked picture would keep the count at two.
    EXPECT_TRUE(shared.isDetached()) << c.name << " left the picture alive";
  }
}

}  // namespace
