// The resource library: lookups in real libraries that binutils builds (64-bit and 32-bit),
// opening by file name in the search order, and damaged files made by poking bytes into a
// valid library, each with the outcome a caller sees.

#include "resource_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::byte>;

TBytes Read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(stream), {}};
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  return TBytes(first, first + text.size());
}

void Write_file(const fs::path& path, const TBytes& bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TBytes Data_file(const char* name) { return Read_file(fs::path(VELM_TEST_DATA) / name); }

TBytes Copy(std::optional<std::span<const std::byte>> bytes) {
  return bytes ? TBytes(bytes->begin(), bytes->end()) : TBytes();
}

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

struct TLookup_case {
  const char* name;
  std::u16string type;
  std::u16string resource;
  const char* expected_file;  // the resource's source file; nullptr: not found
};

const TLookup_case kLookups[] = {
    {"NameAsWritten", u"JPEG", u"PL1_r", "pl1_r.bin"},
    {"NameUpperCase", u"JPEG", u"PL1_R", "pl1_r.bin"},
    {"NameLowerCase", u"JPEG", u"pl1_r", "pl1_r.bin"},
    {"TypeLowerCase", u"jpeg", u"PL1_r", "pl1_r.bin"},
    {"SecondName", u"JPEG", u"point_bane", "point_bane.bin"},
    {"MixedCaseName", u"JPEG", u"MixedCase_Name", "mixed_case.bin"},
    {"MixedCaseNameInverted", u"JPEG", u"mIXEDcASE_nAME", "mixed_case.bin"},
    {"NumericIdentifier", u"JPEG", u"#7", "numeric.bin"},
    {"OtherTypeSameName", u"PNG", u"PL1_r", "other_type.bin"},
    {"OtherTypeLowerCase", u"png", u"pl1_r", "other_type.bin"},
    {"NameAbsent", u"JPEG", u"point_bane5", nullptr},
    {"NameOnlyInOtherType", u"PNG", u"point_bane", nullptr},
    {"TypeAbsent", u"GIF", u"PL1_r", nullptr},
    {"NumericIdentifierAbsent", u"JPEG", u"#8", nullptr},
    {"DigitsAreANameNotAnIdentifier", u"JPEG", u"7", nullptr},
    {"IdentifierPastSixteenBits", u"JPEG", u"#65543", nullptr},
    {"IdentifierWithLetters", u"JPEG", u"#7a", nullptr},
    {"PrefixOfAName", u"JPEG", u"PL1", nullptr},
    {"NameLongerThanStored", u"JPEG", u"PL1_rr", nullptr},
    {"EmptyName", u"JPEG", u"", nullptr},
    {"EmptyType", u"", u"PL1_r", nullptr},
    {"NameWithZeroCharacter", u"JPEG", std::u16string(u"PL1_r\0", 6), nullptr},
};

class TBuilt_library_test : public testing::TestWithParam<TLibrary_file> {};

TEST_P(TBuilt_library_test, IsThePeFormatItClaims) {
  const TBytes image = Read_file(GetParam().path);
  ASSERT_GT(image.size(), 0x40u);
  const auto pe = std::to_integer<size_t>(image[0x3C]) | std::to_integer<size_t>(image[0x3D]) << 8;
  ASSERT_LT(pe + 26, image.size());
  const auto magic = std::to_integer<uint16_t>(image[pe + 24]) |
                     std::to_integer<uint16_t>(image[pe + 25]) << 8;
  EXPECT_EQ(magic, GetParam().optional_header_magic);
}

TEST_P(TBuilt_library_test, FindsResourcesWithoutRegardToLetterCase) {
  const TModule_handle library = Load_library(fs::path(GetParam().path).u16string());
  ASSERT_NE(library, nullptr);
  for (const TLookup_case& lookup : kLookups) {
    SCOPED_TRACE(lookup.name);
    const auto found = Find_resource(library, lookup.type, lookup.resource);
    if (lookup.expected_file == nullptr) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(Copy(found), Data_file(lookup.expected_file));
    }
  }
}

TEST_P(TBuilt_library_test, ReaderOverBytesAgreesWithOpenedFile) {
  for (const TLookup_case& lookup : kLookups) {
    SCOPED_TRACE(lookup.name);
    const TResource_lookup result =
        Look_up_resource(Read_file(GetParam().path), lookup.type, lookup.resource);
    if (lookup.expected_file == nullptr) {
      EXPECT_EQ(result.outcome, TResource_outcome::Not_found);
    } else {
      EXPECT_EQ(result.outcome, TResource_outcome::Found);
      EXPECT_EQ(result.bytes, Data_file(lookup.expected_file));
    }
  }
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
    EXPECT_EQ(Copy(found), Read_file(fs::path(VELM_PICTURES_FOLDER) / (name + ".jpg")));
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
    Write_file(path, bytes);
    return path;
  }

  fs::path Put_in_current_folder(const std::string& name, const TBytes& bytes) {
    const fs::path path = current_ / name;
    Write_file(path, bytes);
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
  const fs::path path = Put_in_current_folder(name, Read_file(VELM_TEST_LIBRARY_64));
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

TEST_F(TLoad_library_test, FileThatIsNotALibraryYieldsNone) {
  const std::string text = "This is a text file, not a library.\n";
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  const TBytes library = Read_file(VELM_TEST_LIBRARY_64);
  const struct {
    const char* name;
    TBytes bytes;
  } cases[] = {
      {"Text", TBytes(first, first + text.size())},
      {"Empty", TBytes()},
      {"DosHeaderOnly", TBytes(library.begin(), library.begin() + 0x40)},
  };
  for (const auto& file : cases) {
    SCOPED_TRACE(file.name);
    const std::string name = Unique_name(file.name);
    Put_in_current_folder(name, file.bytes);
    EXPECT_EQ(Load_library(U16(name)), nullptr);
  }
  const std::string folder = Unique_name("Folder");
  fs::create_directory(current_ / folder);
  EXPECT_EQ(Load_library(U16(folder)), nullptr);
}

TEST_F(TLoad_library_test, FileRepairedAfterAFailedOpenOpens) {
  const std::string name = Unique_name(".dll");
  Put_in_current_folder(name, TBytes(100, std::byte{'x'}));
  EXPECT_EQ(Load_library(U16(name)), nullptr);
  Put_in_current_folder(name, Read_file(VELM_TEST_LIBRARY_64));
  EXPECT_NE(Load_library(U16(name)), nullptr);
}

TEST_F(TLoad_library_test, ExecutableFolderComesBeforeCurrentFolder) {
  const std::string name = Unique_name(".dll");
  const fs::path beside = Put_beside_executable(name, Read_file(VELM_TEST_LIBRARY_64));
  const fs::path current = Put_in_current_folder(name, Read_file(VELM_TEST_LIBRARY_32));
  const TModule_handle found = Load_library(U16(name));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Load_library(U16(beside)));
  EXPECT_NE(found, Load_library(U16(current)));
}

TEST_F(TLoad_library_test, CurrentFolderIsSearchedWhenExecutableFolderLacksTheFile) {
  const std::string name = Unique_name(".dll");
  const fs::path current = Put_in_current_folder(name, Read_file(VELM_TEST_LIBRARY_32));
  const TModule_handle found = Load_library(U16(name));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Load_library(U16(current)));
  EXPECT_EQ(Copy(Find_resource(found, u"JPEG", u"PL1_r")), Data_file("pl1_r.bin"));
}

TEST_F(TLoad_library_test, BrokenFileInExecutableFolderHidesNothingButYieldsNone) {
  // The first file found is the one opened, as a loader does; a broken one is not skipped.
  const std::string name = Unique_name(".dll");
  Put_beside_executable(name, TBytes(64, std::byte{0}));
  Put_in_current_folder(name, Read_file(VELM_TEST_LIBRARY_64));
  EXPECT_EQ(Load_library(U16(name)), nullptr);
}

// ---- Damaged files -------------------------------------------------------------------------

void Put16(TBytes& bytes, uint64_t offset, uint32_t value) {
  bytes.at(offset) = std::byte(value & 0xFF);
  bytes.at(offset + 1) = std::byte(value >> 8 & 0xFF);
}

void Put32(TBytes& bytes, uint64_t offset, uint32_t value) {
  Put16(bytes, offset, value & 0xFFFF);
  Put16(bytes, offset + 2, value >> 16);
}

uint32_t Get16(const TBytes& bytes, uint64_t offset) {
  return std::to_integer<uint32_t>(bytes.at(offset)) |
         std::to_integer<uint32_t>(bytes.at(offset + 1)) << 8;
}

uint32_t Get32(const TBytes& bytes, uint64_t offset) {
  return Get16(bytes, offset) | Get16(bytes, offset + 2) << 16;
}

// Where the parts of an intact library lie, found by walking it the straightforward way
// (it is our own build's output, so it needs no checks): the places the cases poke at.
struct TPe_map {
  explicit TPe_map(const TBytes& image) : size(image.size()) {
    pe = Get32(image, 0x3C);
    section_count_field = pe + 6;
    optional_size_field = pe + 20;
    optional = pe + 24;
    const bool plus = Get16(image, optional) == 0x20B;
    directory_count_field = optional + (plus ? 108 : 92);
    resource_rva_field = directory_count_field + 4 + 2 * 8;
    resource_size_field = resource_rva_field + 4;
    const uint32_t resource_rva = Get32(image, resource_rva_field);
    const uint64_t table = optional + Get16(image, optional_size_field);
    for (uint32_t index = 0; index < Get16(image, section_count_field); ++index) {
      const uint64_t header = table + index * 40;
      const uint32_t address = Get32(image, header + 12);
      if (resource_rva >= address && resource_rva - address < Get32(image, header + 8)) {
        section = header;
        section_rva = address;
        section_raw = Get32(image, header + 20);
        mapped_end_rva = address + std::min(Get32(image, header + 8), Get32(image, header + 16));
      }
    }
    root = section_raw + (resource_rva - section_rva);
    extent = std::min<uint64_t>(Get32(image, resource_size_field), mapped_end_rva - resource_rva);
    type_entry = Entry(image, root, u"JPEG");
    name_directory = Subdirectory(image, type_entry);
    name_entry = Entry(image, name_directory, u"PL1_R");
    language_directory = Subdirectory(image, name_entry);
    language_entry = language_directory + 16;
    data_entry = root + Get32(image, language_entry + 4);
    data_rva = Get32(image, data_entry);
    other_language_directory = Subdirectory(image, Entry(image, name_directory, u"POINT_BANE"));
  }

  uint32_t Relative(uint64_t file_offset) const { return uint32_t(file_offset - root); }

  uint64_t Subdirectory(const TBytes& image, uint64_t entry) const {
    return root + (Get32(image, entry + 4) & 0x7FFFFFFF);
  }

  // The file offset of the named entry of a directory.
  uint64_t Entry(const TBytes& image, uint64_t directory, std::u16string_view wanted) const {
    for (uint32_t index = 0; index < Get16(image, directory + 12); ++index) {
      const uint64_t entry = directory + 16 + index * 8;
      const uint64_t at = root + (Get32(image, entry) & 0x7FFFFFFF);
      std::u16string name;
      for (uint32_t letter = 0; letter < Get16(image, at); ++letter) {
        name.push_back(char16_t(Get16(image, at + 2 + letter * 2)));
      }
      if (name == wanted) return entry;
    }
    ADD_FAILURE() << "no entry of that name in the intact library";
    return directory + 16;
  }

  uint64_t size = 0, pe = 0, section_count_field = 0, optional_size_field = 0, optional = 0;
  uint64_t directory_count_field = 0, resource_rva_field = 0, resource_size_field = 0;
  uint64_t section = 0, section_raw = 0;
  uint32_t section_rva = 0, mapped_end_rva = 0;
  uint64_t root = 0, extent = 0, type_entry = 0, name_directory = 0, name_entry = 0;
  uint64_t language_directory = 0, language_entry = 0, data_entry = 0;
  uint64_t other_language_directory = 0;
  uint32_t data_rva = 0;
};

struct TDamage_case {
  const char* name;
  std::function<void(TBytes&, const TPe_map&)> poke;
  TResource_outcome expected;
  // The bytes expected when found, from the poked image; unset: those of pl1_r.bin.
  std::function<TBytes(const TBytes&, const TPe_map&)> expected_bytes = nullptr;
};

using O = TResource_outcome;
constexpr uint32_t kDirectory = 0x80000000u;

const TDamage_case kDamages[] = {
    {"Intact", [](TBytes&, const TPe_map&) {}, O::Found},
    // ---- headers: not a library
    {"DosMagicWrong", [](TBytes& b, const TPe_map&) { b[0] = std::byte{'X'}; },
     O::Not_a_library},
    {"PeOffsetOnePastEnd", [](TBytes& b, const TPe_map& m) { Put32(b, 0x3C, uint32_t(m.size)); },
     O::Not_a_library},
    {"PeOffsetNear4G", [](TBytes& b, const TPe_map&) { Put32(b, 0x3C, 0xFFFFFFFE); },
     O::Not_a_library},
    {"PeSignatureWrong", [](TBytes& b, const TPe_map& m) { b[m.pe + 2] = std::byte{1}; },
     O::Not_a_library},
    {"OptionalHeaderMagicUnknown", [](TBytes& b, const TPe_map& m) { Put16(b, m.optional, 0x107); },
     O::Not_a_library},
    {"OptionalHeaderOnePastEnd",
     [](TBytes& b, const TPe_map& m) {
       Put16(b, m.optional_size_field, uint32_t(std::min<uint64_t>(m.size - m.optional + 1, 0xFFFF)));
     },
     O::Not_a_library},
    {"OptionalHeaderTooShortForDirectoryCount",
     [](TBytes& b, const TPe_map& m) {
       Put16(b, m.optional_size_field, uint32_t(m.directory_count_field - m.optional + 3));
     },
     O::Not_a_library},
    {"SectionCountPastEnd", [](TBytes& b, const TPe_map& m) { Put16(b, m.section_count_field, 0xFFFF); },
     O::Not_a_library},
    {"SectionRawOffsetOnePastEnd",
     [](TBytes& b, const TPe_map& m) {
       Put32(b, m.section + 20, uint32_t(m.size - Get32(b, m.section + 16) + 1));
     },
     O::Not_a_library},
    {"SectionRawOffsetNear4G", [](TBytes& b, const TPe_map& m) { Put32(b, m.section + 20, 0xFFFFFF00); },
     O::Not_a_library},
    {"SectionRawSizeNear4G", [](TBytes& b, const TPe_map& m) { Put32(b, m.section + 16, 0xFFFFFFFF); },
     O::Not_a_library},
    // ---- resource directory entry of the optional header
    {"NoResourceDirectoryEntry", [](TBytes& b, const TPe_map& m) { Put32(b, m.directory_count_field, 2); },
     O::Not_found},
    {"DirectoryCountNear4GReadsOnlyTheHeader",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.directory_count_field, 0xFFFFFFFF); }, O::Found},
    {"ResourceRvaZero", [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_rva_field, 0); },
     O::Not_found},
    {"ResourceRvaOutsideEverySection",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_rva_field, 0x7FFF0000); }, O::Not_found},
    {"ResourceRvaAtSectionEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_rva_field, m.mapped_end_rva); },
     O::Not_found},
    {"ResourceSizeZero", [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, 0); },
     O::Not_found},
    {"ResourceSizeNear4GStopsAtSectionEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, 0xFFFFFFFF); }, O::Found},
    {"ResourceSizeOnlyRootHeader", [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, 16); },
     O::Not_found},
    {"ResourceSizeEndsBeforeDataEntry",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, m.Relative(m.data_entry) + 8); },
     O::Not_found},
    {"SectionMapsOneByte", [](TBytes& b, const TPe_map& m) { Put32(b, m.section + 8, 1); },
     O::Not_found},
    // ---- directory counts and names
    {"RootNamedCountPastDirectory", [](TBytes& b, const TPe_map& m) { Put16(b, m.root + 12, 0xFFFF); },
     O::Not_found},
    {"RootIdentifierCountPastDirectory",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.root + 14, 0xFFFF); }, O::Not_found},
    {"NamedEntryAmongIdentifiers",
     [](TBytes& b, const TPe_map& m) {
       Put16(b, m.root + 14, Get16(b, m.root + 12) + Get16(b, m.root + 14));
       Put16(b, m.root + 12, 0);
     },
     O::Not_found},
    {"TypeNameOffsetOnePastEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry, kDirectory | uint32_t(m.extent)); },
     O::Not_found},
    {"TypeNameOffsetNear2G", [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry, 0xFFFFFFFF); },
     O::Not_found},
    {"TypeNameLengthPastEnd",
     [](TBytes& b, const TPe_map& m) {
       Put16(b, m.root + (Get32(b, m.type_entry) & 0x7FFFFFFF), 0xFFFF);
     },
     O::Not_found},
    {"StoredNameLowerCase",
     [](TBytes& b, const TPe_map& m) {
       const uint64_t at = m.root + (Get32(b, m.name_entry) & 0x7FFFFFFF) + 2;
       for (int index = 0; index < 5; ++index) Put16(b, at + index * 2, u"pl1_r"[index]);
     },
     O::Found},
    // ---- subdirectories: past the end, loops, wrong depth
    {"TypeSubdirectoryOnePastEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry + 4, kDirectory | uint32_t(m.extent)); },
     O::Not_found},
    {"TypeSubdirectoryNear2G", [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry + 4, 0xFFFFFFFF); },
     O::Not_found},
    {"TypeSubdirectoryIsTheRoot", [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry + 4, kDirectory); },
     O::Not_found},
    {"NameSubdirectoryIsItself",
     [](TBytes& b, const TPe_map& m) {
       Put32(b, m.name_entry + 4, kDirectory | m.Relative(m.name_directory));
     },
     O::Not_found},
    {"NameSubdirectoryIsTheRoot", [](TBytes& b, const TPe_map& m) { Put32(b, m.name_entry + 4, kDirectory); },
     O::Not_found},
    {"NameEntryLeadsStraightToData",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.name_entry + 4, m.Relative(m.data_entry)); },
     O::Not_found},
    {"LanguageEntryNestsOneLevelDeeper",
     [](TBytes& b, const TPe_map& m) {
       Put32(b, m.language_entry + 4, kDirectory | m.Relative(m.other_language_directory));
     },
     O::Not_found},
    {"LanguageDirectoryEmpty", [](TBytes& b, const TPe_map& m) { Put16(b, m.language_directory + 14, 0); },
     O::Not_found},
    {"LanguageCountPastDirectory",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.language_directory + 14, 0xFFFF); }, O::Not_found},
    // ---- data entries: offsets and sizes
    {"DataEntryOnePastEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.language_entry + 4, uint32_t(m.extent)); },
     O::Not_found},
    {"DataEntryCutByEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.language_entry + 4, uint32_t(m.extent - 8)); },
     O::Not_found},
    {"DataRvaOutsideEverySection", [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry, 0x7FFF0000); },
     O::Not_found},
    {"DataSizeOnePastSection",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, m.mapped_end_rva - m.data_rva + 1); },
     O::Not_found},
    {"DataSizeNear4G", [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, 0xFFFFFFFF); },
     O::Not_found},
    {"DataRangeWrapsAround32Bits",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, 0xFFFFFFFF - m.data_rva + 2); },
     O::Not_found},
    {"DataEndsExactlyAtSectionEnd",
     [](TBytes& b, const TPe_map& m) {
       Put32(b, m.data_entry, m.mapped_end_rva - 4);
       Put32(b, m.data_entry + 4, 4);
     },
     O::Found,
     [](const TBytes& b, const TPe_map& m) {
       const auto end = b.begin() + int64_t(m.section_raw + (m.mapped_end_rva - m.section_rva));
       return TBytes(end - 4, end);
     }},
    {"DataEmpty", [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, 0); }, O::Found,
     [](const TBytes&, const TPe_map&) { return TBytes(); }},
};

class TDamaged_library_test : public testing::TestWithParam<TLibrary_file> {};

TEST_P(TDamaged_library_test, EachDamageHasItsOutcome) {
  const TBytes intact = Read_file(GetParam().path);
  const TPe_map map(intact);
  for (const TDamage_case& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    TBytes image = intact;
    damage.poke(image, map);
    const TBytes expected =
        damage.expected_bytes ? damage.expected_bytes(image, map) : Data_file("pl1_r.bin");
    const TResource_lookup result = Look_up_resource(image, u"JPEG", u"PL1_r");
    EXPECT_EQ(result.outcome, damage.expected);
    if (damage.expected == O::Found) {
      EXPECT_EQ(result.bytes, expected);
    }
  }
}

TEST_P(TDamaged_library_test, EveryTruncationIsNotALibrary) {
  const TBytes intact = Read_file(GetParam().path);
  for (size_t length = 0; length < intact.size(); ++length) {
    SCOPED_TRACE(length);
    const TResource_lookup result =
        Look_up_resource(TBytes(intact.begin(), intact.begin() + int64_t(length)), u"JPEG", u"PL1_r");
    ASSERT_EQ(result.outcome, O::Not_a_library);
  }
}

TEST_P(TDamaged_library_test, AnyChangedByteYieldsBytesInsideTheFile) {
  const TBytes intact = Read_file(GetParam().path);
  for (size_t offset = 0; offset < intact.size(); ++offset) {
    for (const uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      TBytes image = intact;
      image[offset] = std::byte{value};
      const std::byte* first = image.data();
      const std::byte* last = first + image.size();
      const TResource_library_ptr library = Open_image(std::move(image));
      if (!library) continue;
      for (const std::u16string_view name : {u"PL1_r", u"point_bane", u"#7"}) {
        const auto found = Find_resource(library.get(), u"JPEG", name);
        if (!found || found->empty()) continue;
        ASSERT_TRUE(found->data() >= first && found->data() + found->size() <= last)
            << "offset " << offset << " value " << int(value);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, TDamaged_library_test, testing::ValuesIn(kLibraries),
                         Library_name);

}  // namespace
