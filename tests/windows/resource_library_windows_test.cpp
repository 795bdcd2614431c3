// The resource library on Windows (run under Wine): the shared corpus through the system
// loader on its own (LoadLibraryExW as a data file, FindResourceW, SizeofResource,
// LoadResource), through our library as the program uses it, and through our PE reader;
// then opening by file name in the search order.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "resource_corpus.h"
#include "resource_library.h"

namespace {

namespace fs = std::filesystem;

const TCorpus_paths kCorpus_paths{VELM_TEST_LIBRARY_64, VELM_TEST_LIBRARY_32, VELM_TEST_DATA};

struct TLoader_result {
  TResource_outcome outcome = TResource_outcome::Not_a_library;
  TBytes bytes;
  bool inside_image = true;  // the bytes LockResource gives lie inside the mapped file
};

// The file through the system loader alone, as a program that trusts it would read it.
TLoader_result Through_loader(const fs::path& path, const std::u16string& type,
                              const std::u16string& name) {
  TLoader_result result;
  const HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return result;
  result.outcome = TResource_outcome::Not_found;
  const std::wstring wide_type(type.begin(), type.end());
  const std::wstring wide_name(name.begin(), name.end());
  const HRSRC resource = FindResourceW(module, wide_name.c_str(), wide_type.c_str());
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const auto* bytes = static_cast<const std::byte*>(loaded ? LockResource(loaded) : nullptr);
  if (bytes != nullptr) {
    result.outcome = TResource_outcome::Found;
    const DWORD size = SizeofResource(module, resource);
    // A data-file module's handle is its mapping's address with flags in the low bits.
    const auto* base = reinterpret_cast<const std::byte*>(uintptr_t(module) & ~uintptr_t(3));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const uint64_t image_size = headers->OptionalHeader.SizeOfImage;  // same place in PE32
    result.inside_image = bytes >= base && uint64_t(bytes - base) + size <= image_size;
    if (result.inside_image) result.bytes.assign(bytes, bytes + size);
  }
  FreeLibrary(module);
  return result;
}

// A file name of this run alone: Wine reuses process identifiers from run to run, and a
// file the loader keeps mapped outlives the run's attempt to remove it.
std::string Unique(const std::string& suffix) {
  static const std::string run =
      std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
  return "velm_" + run + "_" + suffix;
}

// A fresh folder in Wine's temporary folder for the corpus files.
class TWindows_test : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              Unique(testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);  // files the loader keeps mapped may stay
  }

  fs::path folder_;
};

TEST_F(TWindows_test, LoaderAndOurLibraryAgreeOnEveryCorpusCase) {
  for (const TCorpus_case& entry : Resource_corpus(kCorpus_paths)) {
    SCOPED_TRACE(entry.name);
    const fs::path path = folder_ / File_name_of(entry.name);
    if (entry.file) Write_bytes(path, *entry.file);

    const TLoader_result loader = Through_loader(path, entry.type, entry.resource);
    const TResource_outcome loader_expected = entry.loader_outcome.value_or(entry.expected);
    EXPECT_STREQ(Outcome_name(loader.outcome), Outcome_name(loader_expected))
        << "the Windows loader alone; recorded: " << entry.loader_note;
    if (loader.outcome == TResource_outcome::Found && !entry.loader_outcome) {
      EXPECT_TRUE(loader.inside_image);
      EXPECT_EQ(loader.bytes, entry.expected_bytes);
    }

    const TModule_handle library = Load_library(path.u16string());
    const auto found = Find_resource(library, entry.type, entry.resource);
    const TResource_outcome ours = library == nullptr ? TResource_outcome::Not_a_library
                                   : found            ? TResource_outcome::Found
                                                      : TResource_outcome::Not_found;
    EXPECT_STREQ(Outcome_name(ours), Outcome_name(entry.expected)) << "our library";
    if (found && entry.expected == TResource_outcome::Found) {
      EXPECT_EQ(TBytes(found->begin(), found->end()), entry.expected_bytes);
    }

    if (entry.file) {
      const TResource_lookup reader = Look_up_resource(*entry.file, entry.type, entry.resource);
      EXPECT_STREQ(Outcome_name(reader.outcome), Outcome_name(entry.expected)) << "our reader";
    }
  }
}

// ---- Opening by file name ------------------------------------------------------------------

fs::path Executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size())));
  return fs::path(buffer).parent_path();
}

TEST_F(TWindows_test, SameFileOpenedTwiceYieldsSameHandle) {
  const fs::path path = folder_ / "twice.dll";
  fs::copy_file(VELM_TEST_LIBRARY_64, path);
  const TModule_handle first = Load_library(path.u16string());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Load_library(path.u16string()), first);
  EXPECT_EQ(Load_library(fs::path(path.generic_wstring()).u16string()), first);
}

TEST_F(TWindows_test, ExecutableFolderComesBeforeCurrentFolder) {
  // Copies of earlier runs, still mapped when those runs tried to remove them.
  for (const fs::directory_entry& stale : fs::directory_iterator(Executable_folder())) {
    const std::string file = stale.path().filename().string();
    std::error_code ignored;
    if (file.starts_with("velm_") && file.ends_with("_search.dll")) fs::remove(stale, ignored);
  }
  const std::string name = Unique("search.dll");
  const fs::path beside = Executable_folder() / name;
  const fs::path current = folder_ / name;
  fs::copy_file(VELM_TEST_LIBRARY_64, beside);
  fs::copy_file(VELM_TEST_LIBRARY_32, current);
  const fs::path saved = fs::current_path();
  fs::current_path(folder_);
  const TModule_handle found = Load_library(fs::path(name).u16string());
  fs::current_path(saved);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Load_library(beside.u16string()));
  EXPECT_NE(found, Load_library(current.u16string()));
  std::error_code ignored;
  fs::remove(beside, ignored);
}

TEST_F(TWindows_test, CurrentFolderIsSearchedWhenExecutableFolderLacksTheFile) {
  const std::string name = Unique("current.dll");
  const fs::path current = folder_ / name;
  fs::copy_file(VELM_TEST_LIBRARY_32, current);
  const fs::path saved = fs::current_path();
  fs::current_path(folder_);
  const TModule_handle found = Load_library(fs::path(name).u16string());
  fs::current_path(saved);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Load_library(current.u16string()));
  EXPECT_EQ(Load_library(u"velm_no_such_library.dll"), nullptr);
}

}  // namespace
