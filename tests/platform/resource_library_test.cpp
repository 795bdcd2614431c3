// The resource library: lookups in real libraries that binutils builds (64-bit and 32-bit),
// opening by file name in the search order, and damaged files made by poking bytes into a
// valid library, each with the outcome a caller sees.

#include "resource_library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "library_file.h"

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

// CTest's log names the library rather than dumping the case's bytes.
void PrintTo(const TLibrary_file& library, std::ostream* out) { *out << library.name; }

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

// ---- A library built here: two adjacent sections, names beyond ASCII ----------------------

void Put(TBytes& bytes, size_t offset, uint32_t value, int size) {
  if (bytes.size() < offset + size_t(size)) bytes.resize(offset + size_t(size));
  for (int i = 0; i < size; ++i) bytes[offset + size_t(i)] = std::byte(value >> (8 * i) & 0xFF);
}

struct TBuilt_resource {
  std::u16string name;  // stored as given: resource compilers store names upper-cased
  TBytes bytes;
};

// A PE32+ library of two sections: the first ends exactly where the second begins (both a
// whole 0x1000 long in the image), and the resource directory starts the second. Every
// resource is a "JPEG" one under its name.
TBytes Two_section_library(const std::vector<TBuilt_resource>& resources) {
  constexpr uint32_t kFirst_rva = 0x1000, kFirst_raw = 0x400, kSize = 0x1000;
  constexpr uint32_t kSecond_rva = kFirst_rva + kSize, kSecond_raw = kFirst_raw + kSize;
  // The directory: root, type directory, one language directory per name, data entries,
  // then the strings and the data.
  TBytes directory;
  const uint32_t count = uint32_t(resources.size());
  const uint32_t type_directory = 16 + 8;
  const uint32_t languages = type_directory + 16 + 8 * count;
  const uint32_t data_entries = languages + (16 + 8) * count;
  uint32_t strings = data_entries + 16 * count;
  Put(directory, 12, 1, 2);  // root: one named entry
  Put(directory, type_directory + 12, count, 2);
  std::vector<uint32_t> name_offsets;
  const auto add_string = [&](std::u16string_view text) {
    const uint32_t at = strings;
    Put(directory, at, uint32_t(text.size()), 2);
    for (size_t i = 0; i < text.size(); ++i) Put(directory, at + 2 + 2 * i, text[i], 2);
    strings += 2 + 2 * uint32_t(text.size());
    return at;
  };
  Put(directory, 16, 0x80000000u | add_string(u"JPEG"), 4);
  Put(directory, 20, 0x80000000u | type_directory, 4);
  for (uint32_t i = 0; i < count; ++i) name_offsets.push_back(add_string(resources[i].name));
  uint32_t data = (strings + 7) / 8 * 8;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t language = languages + (16 + 8) * i, entry = data_entries + 16 * i;
    Put(directory, type_directory + 16 + 8 * i, 0x80000000u | name_offsets[i], 4);
    Put(directory, type_directory + 20 + 8 * i, 0x80000000u | language, 4);
    Put(directory, language + 14, 1, 2);
    Put(directory, language + 16, 0x409, 4);
    Put(directory, language + 20, entry, 4);
    Put(directory, entry, kSecond_rva + data, 4);
    Put(directory, entry + 4, uint32_t(resources[i].bytes.size()), 4);
    directory.resize(data);
    directory.insert(directory.end(), resources[i].bytes.begin(), resources[i].bytes.end());
    data = uint32_t(directory.size() + 7) / 8 * 8;
  }
  const uint32_t second_size = uint32_t(directory.size() + 0x1FF) / 0x200 * 0x200;

  TBytes image(kSecond_raw + second_size);
  Put(image, 0, 0x5A4D, 2);  // "MZ"
  Put(image, 0x3C, 0x40, 4);
  Put(image, 0x40, 0x4550, 4);  // "PE\0\0"
  Put(image, 0x44, 0x8664, 2);
  Put(image, 0x46, 2, 2);    // sections
  Put(image, 0x54, 240, 2);  // optional header size
  Put(image, 0x56, 0x2022, 2);
  const size_t optional = 0x58;
  Put(image, optional, 0x20B, 2);
  Put(image, optional + 32, kSize, 4);  // section alignment
  Put(image, optional + 36, 0x200, 4);  // file alignment
  Put(image, optional + 56, kSecond_rva + kSize, 4);
  Put(image, optional + 60, kFirst_raw, 4);
  Put(image, optional + 108, 16, 4);
  Put(image, optional + 112 + 2 * 8, kSecond_rva, 4);
  Put(image, optional + 112 + 2 * 8 + 4, uint32_t(directory.size()), 4);
  const size_t table = optional + 240;
  const uint32_t sections[2][4] = {
      {kSize, kFirst_rva, kSize, kFirst_raw},
      {uint32_t(directory.size()), kSecond_rva, second_size, kSecond_raw}};
  for (size_t i = 0; i < 2; ++i) {
    for (size_t field = 0; field < 4; ++field) {
      Put(image, table + 40 * i + 8 + 4 * field, sections[i][field], 4);
    }
  }
  std::copy(directory.begin(), directory.end(), image.begin() + kSecond_raw);
  return image;
}

TBytes Text_bytes(std::string_view text) {
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  return TBytes(first, first + text.size());
}

struct TFolding_case {
  const char* name;
  std::u16string lookup;
  const char* expected;  // the resource's text; nullptr: not found
};

// Names match as the loader matches them: both upper-cased, Latin-1 and Cyrillic included.
const TFolding_case kFolding_cases[] = {
    {"DirectoryAtTheStartOfTheSecondSection", u"PL1_r", "pl1"},
    {"CyrillicYaLowerFindsUpper", u"\u0442\u043e\u0447\u043a\u0430_\u044f", "ya"},
    {"CyrillicYaAsStored", u"\u0422\u041e\u0427\u041a\u0410_\u042f", "ya"},
    {"CyrillicALowerFindsUpper", u"\u0430", "a"},
    {"CyrillicYoLowerFindsUpper", u"\u0451\u0436", "yo"},
    {"Latin1ELowerFindsUpper", u"point_\u00e9", "e acute"},
    {"Latin1ThornLowerFindsUpper", u"\u00fe", "thorn"},
    {"Latin1ALowerFindsUpper", u"\u00e0", "a grave"},
    {"DivisionSignIsNoLetterOfMultiplication", u"\u00f7", nullptr},
    {"CyrillicYaIsNotLatin", u"\u044f", nullptr},
};

std::vector<TBuilt_resource> Folding_resources() {
  return {{u"PL1_R", Text_bytes("pl1")},
          {u"\u0422\u041e\u0427\u041a\u0410_\u042f", Text_bytes("ya")},
          {u"\u0410", Text_bytes("a")},
          {u"\u0401\u0416", Text_bytes("yo")},
          {u"POINT_\u00c9", Text_bytes("e acute")},
          {u"\u00de", Text_bytes("thorn")},
          {u"\u00c0", Text_bytes("a grave")},
          {u"\u00d7", Text_bytes("multiplication")}};
}

TEST(TResource_library_test, NamesFoldAsTheLoaderFoldsThemInATwoSectionLibrary) {
  const TBytes image = Two_section_library(Folding_resources());
  for (const TFolding_case& c : kFolding_cases) {
    SCOPED_TRACE(c.name);
    const TResource_lookup found = Look_up_resource(image, u"JPEG", c.lookup);
    if (c.expected == nullptr) {
      EXPECT_EQ(found.outcome, TResource_outcome::Not_found);
      continue;
    }
    EXPECT_EQ(found.outcome, TResource_outcome::Found);
    EXPECT_EQ(found.bytes, Text_bytes(c.expected));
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

TEST_F(TLoad_library_test, TwoSectionLibraryIsReadFromItsFile) {
  const std::string name = Unique_name(".dll");
  Put_in_current_folder(name, Two_section_library(Folding_resources()));
  const TModule_handle library = Load_library(U16(name));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Copy(Find_resource(library, u"JPEG", u"pl1_r")), Text_bytes("pl1"));
  EXPECT_EQ(Copy(Find_resource(library, u"JPEG", u"\u044f")), TBytes());
}

// A held library whose file changes is read no more; its name then opens the file as it is
// now, and a file cut short opens as no library. Nothing reads past what the file holds.
TEST_F(TLoad_library_test, FileChangedOrCutWhileHeldIsReadNoMore) {
  const std::string name = Unique_name(".dll");
  const fs::path path = Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_64));
  const TModule_handle held = Load_library(U16(name));
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(Copy(Find_resource(held, u"JPEG", u"PL1_r")), Data_file("pl1_r.bin"));
  const auto written = fs::last_write_time(path);

  fs::resize_file(path, fs::file_size(path) / 2);
  EXPECT_FALSE(Find_resource(held, u"JPEG", u"PL1_r").has_value()) << "cut short";
  EXPECT_EQ(Load_library(U16(name)), nullptr) << "cut short";

  // Written again in place, later: another library under the same name.
  Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_32));
  fs::last_write_time(path, written + std::chrono::seconds(1));
  const TModule_handle rewritten = Load_library(U16(name));
  ASSERT_NE(rewritten, nullptr);
  EXPECT_NE(rewritten, held);
  EXPECT_EQ(Copy(Find_resource(rewritten, u"JPEG", u"PL1_r")), Data_file("pl1_r.bin"));
  EXPECT_FALSE(Find_resource(held, u"JPEG", u"PL1_r").has_value()) << "the retired handle";
  EXPECT_EQ(Load_library(U16(name)), rewritten) << "unchanged since";

  // Replaced under its name by another file.
  const fs::path other = Put_in_current_folder(name + ".new", Read_bytes(VELM_TEST_LIBRARY_64));
  fs::rename(other, path);
  const TModule_handle replaced = Load_library(U16(name));
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced, rewritten);
  EXPECT_FALSE(Find_resource(rewritten, u"JPEG", u"PL1_r").has_value()) << "replaced";
  EXPECT_EQ(Copy(Find_resource(replaced, u"JPEG", u"point_bane")), Data_file("point_bane.bin"));
}

// Rewritten in place with the same size and its modification time put back to the
// nanosecond: only the change time, which no one can set, still tells the states apart.
TEST_F(TLoad_library_test, FileRewrittenInPlaceWithItsModificationTimePutBackOpensAnew) {
  const std::string name = Unique_name(".dll");
  const fs::path path = Put_in_current_folder(name, Read_bytes(VELM_TEST_LIBRARY_64));
  const TModule_handle held = Load_library(U16(name));
  ASSERT_NE(held, nullptr);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The change-time clock ticks coarsely; wait until it has moved on.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Write_bytes(path, Read_bytes(VELM_TEST_LIBRARY_32));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size) << "the two test libraries must be of one size";
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  const TModule_handle reopened = Load_library(U16(name));
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(reopened, held);
  EXPECT_FALSE(Find_resource(held, u"JPEG", u"PL1_r").has_value()) << "the retired handle";
}

// A FIFO is not a library: opening one must not wait for a writer. Bound: the open returns
// within 5 s (at once when it does not block; a blocking open never returns by itself).
TEST_F(TLoad_library_test, FifoIsRefusedWithoutWaitingForAWriter) {
  const fs::path fifo = current_ / Unique_name(".dll");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto opened = std::async(std::launch::async, [&] {
    TFile_failure failure = TFile_failure::None;
    return File_source(fifo, uint64_t{1} << 28, failure) == nullptr &&
           failure == TFile_failure::Unreadable;
  });
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked open through, so that the test can end.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    opened.wait();
    if (writer >= 0) close(writer);
    FAIL() << "opening a FIFO waited for a writer";
  }
  EXPECT_TRUE(opened.get());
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
