#pragma once
// The corpus of picture libraries that every build of the resource library is checked
// against: the real libraries the build makes, damaged copies of them, a file that is not a
// PE, an empty file and a missing file, each with the outcome a caller must see. Plain C++,
// so that the Windows build runs the same cases through the system loader.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource_library.h"

using TBytes = std::vector<std::byte>;

// Where a build keeps the libraries it made and the files their resources came from.
struct TCorpus_paths {
  std::filesystem::path library_64;  // PE32+, from tests/data/resource_library/library.rc
  std::filesystem::path library_32;  // PE32, from the same script
  std::filesystem::path data_folder;
};

struct TCorpus_case {
  std::string name;
  std::optional<TBytes> file;  // nothing: the file is missing
  std::u16string type;
  std::u16string resource;
  TResource_outcome expected = TResource_outcome::Not_a_library;
  TBytes expected_bytes;  // when found
  // Where the Windows loader on its own sees the file otherwise, what it sees and why the
  // library keeps the expected outcome on every system.
  std::optional<TResource_outcome> loader_outcome;
  std::string loader_note;
};

std::vector<TCorpus_case> Resource_corpus(const TCorpus_paths& paths);

TBytes Read_bytes(const std::filesystem::path& path);
void Write_bytes(const std::filesystem::path& path, const TBytes& bytes);

// Writes the library to path with the resource of that type and name grown to `size` bytes,
// its section and image grown to hold them; the new bytes are a hole in a sparse file. False
// when the resource is missing or its section is not the library's last.
bool Write_with_resource_grown(const TBytes& library, std::u16string_view type,
                               std::u16string_view name, uint32_t size,
                               const std::filesystem::path& path);

// A file name made of the case name's letters and digits (case names carry "/" and spaces).
std::string File_name_of(const std::string& case_name);

const char* Outcome_name(TResource_outcome outcome);
