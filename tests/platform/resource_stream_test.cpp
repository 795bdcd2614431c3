// Resource streams over real libraries that binutils builds: the bytes of a resource, the
// error for an absent one, and the sample picture library's point pictures.

#include "resource_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ipicture.h"
#include "resource_corpus.h"
#include "velm_errors.h"

namespace {

namespace fs = std::filesystem;

// EXPECT_TRUE is used because the ASSERT macros need a function returning void. After a failed
// open the function still returns an empty array, which the caller goes on to compare.
QByteArray Read_file(const fs::path& path) {
  QFile file(QString::fromStdU16String(path.u16string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return file.readAll();
}

TModule_handle Open(const char* path) { return Load_library(fs::path(path).u16string()); }

TEST(TResourceStream_test, HoldsTheResourceBytes) {
  const TModule_handle library = Open(VELM_TEST_LIBRARY_64);
  ASSERT_NE(library, nullptr);
  // The first two rows differ only in letter case and name the same file, so the look-up must
  // ignore case in both name and type. The first and last rows share a name but not a type and
  // expect different bytes, so the type must take part in the look-up too.
  const struct {
    const char* name;
    const char* type;
    const char* file;
  } cases[] = {
      {"PL1_r", "JPEG", "pl1_r.bin"},
      {"pl1_R", "jpeg", "pl1_r.bin"},
      {"point_bane", "JPEG", "point_bane.bin"},
      {"MixedCase_Name", "JPEG", "mixed_case.bin"},
      {"#7", "JPEG", "numeric.bin"},
      {"PL1_r", "PNG", "other_type.bin"},
  };
  for (const auto& resource : cases) {
    SCOPED_TRACE(std::string(resource.name) + " of type " + resource.type);
    const TResourceStream stream(library, QString::fromLatin1(resource.name),
                                 QString::fromLatin1(resource.type));
    EXPECT_EQ(stream.Data(), Read_file(fs::path(VELM_TEST_DATA) / resource.file));
  }
}

// A resource larger than any picture is refused before any of its bytes is read; one of the
// largest picture's size is read whole.
TEST(TResourceStream_test, ResourceLargerThanAnyPictureIsRefusedUnread) {
  struct TCase {
    const char* name;
    uint32_t size;
    const char* refusal;  // nullptr: read
  };
  // The first two rows sit on either side of the limit: a size equal to Max_encoded_bytes() must
  // be read and one byte more must be refused, so the bound is inclusive.
  const TCase cases[] = {
      {"TheLargestPicture", uint32_t(TIPicture::Max_encoded_bytes()), nullptr},
      {"OneByteMore", uint32_t(TIPicture::Max_encoded_bytes()) + 1,
       "Could not allocate memory for image"},
      {"AlmostTheWholeLibrary", 255u * 1024 * 1024, "Could not allocate memory for image"},
  };
  const fs::path folder = fs::temp_directory_path() / ("velm_stream_" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / (std::string(c.name) + ".dll");
    // Every case gets a library file of its own, made from the 64-bit test library with PL1_r
    // given the size under test.
    ASSERT_TRUE(Write_with_resource_grown(Read_bytes(VELM_TEST_LIBRARY_64), u"JPEG", u"PL1_r",
                                          c.size, path));
    const TModule_handle library = Load_library(path.u16string());
    ASSERT_NE(library, nullptr);
    // Confirms that the loaded library really reports the size under test before the stream is
    // tried. Otherwise a badly grown file could pass for a correct refusal. An absent resource
    // falls back to a default range here rather than throwing.
    ASSERT_EQ(Find_resource_range(library, u"JPEG", u"PL1_r").value_or(TResource_range{}).size,
              c.size);
    try {
      const TResourceStream stream(library, QStringLiteral("PL1_r"), QStringLiteral("JPEG"));
      // Reached only when the constructor did not throw. For a row with a refusal this line fails
      // and tells how much was read.
      EXPECT_EQ(c.refusal, nullptr) << "read " << stream.Data().size() << " bytes";
      EXPECT_EQ(stream.Data().size(), qsizetype(c.size));
    } catch (const EInvalidGraphic& error) {
      // For a row that should have been read, "<read>" stands in for the null refusal, so the
      // comparison fails and prints the unexpected message beside it.
      EXPECT_EQ(error.Message(), QString::fromLatin1(c.refusal ? c.refusal : "<read>"));
    }
  }
  fs::remove_all(folder);
}

TEST(TResourceStream_test, AbsentResourceFailsWithResNotFoundNamingIt) {
  const TModule_handle library = Open(VELM_TEST_LIBRARY_32);
  ASSERT_NE(library, nullptr);
  // The last two rows reach the error without a usable name or a module: they expect the same
  // exception as a plain missing name, not a crash or another error type.
  const struct {
    const char* case_name;
    TModule_handle module;
    QString name;
    QString type;
  } cases[] = {
      {"NameAbsent", library, QStringLiteral("point_bane5"), QStringLiteral("JPEG")},
      {"TypeAbsent", library, QStringLiteral("PL1_r"), QStringLiteral("GIF")},
      {"NameOnlyInOtherType", library, QStringLiteral("point_bane"), QStringLiteral("PNG")},
      {"EmptyName", library, QString(), QStringLiteral("JPEG")},
      {"NoModule", nullptr, QStringLiteral("PL1_r"), QStringLiteral("JPEG")},
  };
  for (const auto& resource : cases) {
    SCOPED_TRACE(resource.case_name);
    try {
      // The look-up happens in the constructor, so building the stream is the whole test.
      // ADD_FAILURE does not end the test, and the remaining rows still run.
      TResourceStream stream(resource.module, resource.name, resource.type);
      ADD_FAILURE() << "no error for an absent resource";
    } catch (const EResNotFound& error) {
      // The message carries the name as it was asked for. With the empty name it becomes "Resource
      // not found", with two spaces.
      EXPECT_EQ(error.Message(), QStringLiteral("Resource %1 not found").arg(resource.name));
    }
  }
}

TEST(TResourceStream_test, SamplePictureLibraryGivesEveryPointItsPicture) {
  const TModule_handle library = Open(VELM_PICTURE_LIBRARY);
  ASSERT_NE(library, nullptr);
  for (const char* point : {"point_bane", "point_bane2", "point_bane3", "PL1_r", "point_bane5"}) {
    SCOPED_TRACE(point);
    const TResourceStream stream(library, QString::fromLatin1(point), QStringLiteral("JPEG"));
    // The stored resource must equal the source .jpg byte for byte; decoding it afterwards shows
    // that the bytes are also a usable picture of the expected size.
    EXPECT_EQ(stream.Data(),
              Read_file(fs::path(VELM_PICTURES_FOLDER) / (std::string(point) + ".jpg")));
    TIPicture picture;
    picture.Load_from_data(stream.Data());
    EXPECT_EQ(picture.Size(), QSize(137, 141));
  }
}

TEST(TResourceStream_test, PointPictureIsVisiblyNotTheInitialPicture) {
  const TResourceStream stream(Open(VELM_PICTURE_LIBRARY), QStringLiteral("PL1_r"),
                               QStringLiteral("JPEG"));
  TIPicture point;
  point.Load_from_data(stream.Data());
  TIPicture initial;
  initial.Load_from_data(Read_file(fs::path(VELM_PICTURES_FOLDER).parent_path() / "src" /
                                   "resources" / "initial_picture.jpg"));
  ASSERT_EQ(point.Size(), initial.Size().scaled(point.Size(), Qt::IgnoreAspectRatio));
  const QImage shown = point.Image().convertToFormat(QImage::Format_RGB32);
  // The initial picture is stretched to the size of the point picture, so one pair of coordinates
  // is valid in both images and the loops below can take their bounds from either.
  const QImage before = initial.Image().scaled(point.Size()).convertToFormat(QImage::Format_RGB32);
  int different = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      // qGray gives 0 to 255, so a pixel counts only when its brightness moves by more than a
      // quarter of that range. Small differences from compression or scaling are left out.
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(before.pixel(x, y))) > 64) ++different;
    }
  }
  // More than a tenth of the pixels must differ. At 137 by 141 there are 19317 pixels, the integer
  // division gives 1931, and 1932 is the least that passes.
  EXPECT_GT(different, shown.width() * shown.height() / 10);
}

}  // namespace
