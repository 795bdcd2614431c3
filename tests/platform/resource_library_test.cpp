// The resource library: lookups in real libraries that binutils builds (64-bit and 32-bit),
// opening by file name in the search order, and damaged files made by poking bytes into a
// valid library, each with the outcome a caller sees.

#include "resource_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "resource_corpus.h"

namespace {

namespace fs = std::filesystem;

TBytes Data_file(const char* name) { return Read_bytes(fs::path(VELM_TEST_DATA) / name); }

TBytes Copy(std::optional<TBytes> bytes) { return bytes ? std::move(*bytes) : TBytes(); }

struct TLibrary_file {
  const char* name;
  const char* path;
  uint16_t optional_header_magic;  // PE32 or PE32+
};

const TLibrary_file kLibraries[] = {
    {"x86_64", VELM_TEST_LIBRARY_64, 0x20B},
    {"i686", VELM_TEST_LIBRARY_32, 0x10B},
};

std::string Library_name(const testing::TestParamInfo<TLibrary_file>& info) {
  return info.param.name;
}

// ---- Lookups in the libraries the build makes ----------------------------------------------

class TBuilt_library_test : public testing::TestWithParam<TLibrary_file> {};

TEST_P(TBuilt_library_test, IsThePeFormatItClaims) {
  const TBytes image = Read_bytes(GetParam().path);
  ASSERT_GT(image.size(), 0x40u);
  const auto pe = std::to_integer<size_t>(image[0x3C]) | std::to_integer<size_t>(image[0x3D]) << 8;
  ASSERT_LT(pe + 26, image.size());
  const auto magic =
      std::to_integer<uint16_t>(image[pe + 24]) | std::to_integer<uint16_t>(image[pe + 25]) << 8;
  EXPECT_EQ(magic, GetParam().optional_header_magic);
}

INSTANTIATE_TEST_SUITE_P(Libraries, TBuilt_library_test, testing::ValuesIn(kLibraries),
                         Library_name);

TEST(TResource_library_test, NoModuleHasNoResources) {
  EXPECT_FALSE(Find_resource(nullptr, u"JPEG", u"PL1_r").has_value());
}

TEST(TResource_library_test, TheSamplePictureLibraryHoldsEveryPointPicture) {
  const TModule_handle library = Load_library(fs::path(VELM_PICTURE_LIBRARY).u16string());
  ASSERT_NE(library, nullptr);
  for (const char* point : {"point_bane", "point_bane2", "point_bane3", "PL1_r", "point_bane5"}) {
    SCOPED_TRACE(point);
    const std::string name(point);
    const auto found = Find_resource(library, u"JPEG", std::u16string(name.begin(), name.end()));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(Copy(found), Read_bytes(fs::path(VELM_PICTURES_FOLDER) / (name + ".jpg")));
  }
}

// ---- Opening by file name ------------------------------------------------------------------

// A fresh temporary folder as the current folder, and files of unique names that a test puts
// beside the test executable; everything is removed afterwards.
class TLoad_library_test : public testing::Test {
 protected:
  void SetUp() override {
    saved_current_ = fs::current_path();
    current_ = fs::temp_directory_path() /
               ("velm_resource_library_" + std::to_string(getpid()) + "_" + Test_name());
    fs::create_directories(current_);
    fs::current_path(current_);
    executable_folder_ = fs::read_symlink("/proc/self/exe").parent_path();
  }

  void TearDown() override {
    fs::current_path(saved_current_);
    fs::remove_all(current_);
    for (const fs::path& file : beside_executable_) fs::remove(file);
  }

  // A file name no other test or run uses.
  std::string Unique_name(const char* suffix) const {
    return "velm_" + std::to_string(getpid()) + "_" + Test_name() + suffix;
  }

  fs::path Put_beside_executable(const std::string& name, const TBytes& bytes) {
    const fs::path path = executable_folder_ / name;
    beside_executable_.push_back(path);
    Write_bytes(path, bytes);
    return path;
  }

  fs::path Put_in_current_folder(const std::string& name, const TBytes& bytes) {
    const fs::path path = current_ / name;
    Write_bytes(path, bytes);
    return path;
  }

  static std::u16string U16(const std::string& text) { return fs::path(text).u16string(); }
  static std::u16string U16(const fs::path& path) { return path.u16string(); }

  fs::path current_;

 private:
  static std::string Test_name() {
    return testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  fs::path saved_current_;
  fs::path executable_folder_;
  std::vector<fs::path> beside_executable_;
};

TEST_F(TLoad_library_test, SameFileOpenedTwiceYieldsSameHandle) {
  const TModule_handle first = Load_library(U16(fs::path(VELM_TEST_LIBRARY_64)));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Load_library(U16(fs::path(VELM_TEST_LIBRARY_64))), first);
  EXPECT_NE(Load_library(U16(fs::path(VELM_TEST_LIBRARY_32))), first);
}

TEST_F(TLoad_library_test, SameFileByNameAndByPathYieldsSameHandle) {
  const std::string name = Unique_name(".dll");
  const fs::path path = Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_64));
  const TModule_handle by_name = Load_library(U16(name));
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(Load_library(U16(path)), by_name);
  EXPECT_EQ(Load_library(U16("./" + name)), by_name);
}

TEST_F(TLoad_library_test, MissingFileYieldsNone) {
  EXPECT_EQ(Load_library(U16(Unique_name(".dll"))), nullptr);
  EXPECT_EQ(Load_library(U16(current_ / Unique_name(".dll"))), nullptr);
  EXPECT_EQ(Load_library(u""), nullptr);
}

TEST_F(TLoad_library_test, FolderOfThatNameYieldsNone) {
  const std::string folder = Unique_name("Folder");
  fs::create_directory(current_ / folder);
  EXPECT_EQ(Load_library(U16(folder)), nullptr);
}

TEST_F(TLoad_library_test, FileRepairedAfterAFailedOpenOpens) {
  const std::string name = Unique_name(".dll");
  Put_in_current_folder(name, TBytes(100, std::byte{'x'}));
  EXPECT_EQ(Load_library(U16(name)), nullptr);
  Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_64));
  EXPECT_NE(Load_library(U16(name)), nullptr);
}

TEST_F(TLoad_library_test, ExecutableFolderComesBeforeCurrentFolder) {
  const std::string name = Unique_name(".dll");
  const fs::path beside = Put_beside_executable(name, Read_bytes(VELM_TEST_LIBRARY_64));
  const fs::path current = Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_32));
  const TModule_handle found = Load_library(U16(name));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Load_library(U16(beside)));
  EXPECT_NE(found, Load_library(U16(current)));
}

TEST_F(TLoad_library_test, CurrentFolderIsSearchedWhenExecutableFolderLacksTheFile) {
  const std::string name = Unique_name(".dll");
  const fs::path current = Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_32));
  const TModule_handle found = Load_library(U16(name));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Load_library(U16(current)));
  EXPECT_EQ(Copy(Find_resource(found, u"JPEG", u"PL1_r")), Data_file("pl1_r.bin"));
}

TEST_F(TLoad_library_test, BrokenFileInExecutableFolderHidesNothingButYieldsNone) {
  // The first file found is the one opened, as a loader does; a broken one is not skipped.
  const std::string name = Unique_name(".dll");
  Put_beside_executable(name, TBytes(64, std::byte{0}));
  Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_64));
  EXPECT_EQ(Load_library(U16(name)), nullptr);
}

// ---- The shared corpus, through our reader --------------------------------------------------

const TCorpus_paths kCorpus_paths{VELM_TEST_LIBRARY_64, VELM_TEST_LIBRARY_32, VELM_TEST_DATA};

void Expect_outcome(const TCorpus_case& entry, TResource_outcome outcome, const TBytes& bytes) {
  EXPECT_STREQ(Outcome_name(outcome), Outcome_name(entry.expected));
  if (outcome == TResource_outcome::Found && entry.expected == TResource_outcome::Found) {
    EXPECT_EQ(bytes, entry.expected_bytes);
  }
}

TEST(TResource_corpus_test, EveryCaseHasItsOutcomeOverBytes) {
  for (const TCorpus_case& entry : Resource_corpus(kCorpus_paths)) {
    if (!entry.file) continue;  // a missing file has no bytes
    SCOPED_TRACE(entry.name);
    const TResource_lookup result = Look_up_resource(*entry.file, entry.type, entry.resource);
    Expect_outcome(entry, result.outcome, result.bytes);
  }
}

TEST_F(TLoad_library_test, EveryCorpusCaseHasItsOutcomeThroughItsFile) {
  for (const TCorpus_case& entry : Resource_corpus(kCorpus_paths)) {
    SCOPED_TRACE(entry.name);
    const fs::path path = current_ / File_name_of(entry.name);
    if (entry.file) Write_bytes(path, *entry.file);
    const TModule_handle library = Load_library(U16(path));
    const auto found = Find_resource(library, entry.type, entry.resource);
    const TResource_outcome outcome = library == nullptr ? TResource_outcome::Not_a_library
                                      : found            ? TResource_outcome::Found
                                                         : TResource_outcome::Not_found;
    Expect_outcome(entry, outcome, Copy(found));
  }
}

// ---- Damaged files -------------------------------------------------------------------------

class TDamaged_library_test : public testing::TestWithParam<TLibrary_file> {};

TEST_P(TDamaged_library_test, EveryTruncationIsNotALibrary) {
  const TBytes intact = Read_bytes(GetParam().path);
  for (size_t length = 0; length < intact.size(); ++length) {
    SCOPED_TRACE(length);
    const TResource_lookup result = Look_up_resource(
        TBytes(intact.begin(), intact.begin() + int64_t(length)), u"JPEG", u"PL1_r");
    ASSERT_EQ(result.outcome, TResource_outcome::Not_a_library);
  }
}

TEST_P(TDamaged_library_test, AnyChangedByteYieldsBytesInsideTheFile) {
  const TBytes intact = Read_bytes(GetParam().path);
  for (size_t offset = 0; offset < intact.size(); ++offset) {
    for (const uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      TBytes image = intact;
      image[offset] = std::byte{value};
      const uint64_t size = image.size();
      const TResource_library_ptr library = Open_image(std::move(image));
      if (!library) continue;
      for (const std::u16string_view name : {u"PL1_r", u"point_bane", u"#7"}) {
        const auto found = Find_resource_range(library.get(), u"JPEG", name);
        if (!found || found->size == 0) continue;
        ASSERT_TRUE(found->offset <= size && found->size <= size - found->offset)
            << "offset " << offset << " value " << int(value);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, TDamaged_library_test, testing::ValuesIn(kLibraries),
                         Library_name);

}  // namespace
