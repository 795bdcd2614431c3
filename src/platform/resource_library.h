#pragma once
// The resource library: opens a resource-only PE library ("pictures.dll") by file name and
// finds resources in it. Plain C++ (no Qt), so that it builds for Windows too, where the
// system loader maps the file as data; our own reader of the PE resource directory checks it
// everywhere. Libraries opened by file name stay open until the process ends; their bytes are
// read on demand (the headers when opened, the directory and a resource's bytes per lookup).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct TResource_library;
using TModule_handle = const TResource_library*;

// Why a library could not be opened, and where it was looked for.
enum class TLibrary_failure { None, Not_found, Unreadable, Too_large, Not_a_library };

struct TLibrary_search {
  std::vector<std::filesystem::path> folders;  // searched, in order
  std::filesystem::path file;                  // the file found, if any
  TLibrary_failure failure = TLibrary_failure::None;
};

// Looks the file up in the executable's folder, then in the current folder (an absolute
// path is taken as it is) and opens it. nullptr when the file is missing or is not a PE
// library; search, when given, says where it looked and what was wrong. The same file opened
// again yields the same handle; a file changed since it was opened (written, cut short or
// replaced) opens anew, as another library.
TModule_handle Load_library(std::u16string_view file_name, TLibrary_search* search = nullptr);

// Where the resource's bytes lie in the library's file.
struct TResource_range {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The resource of that type and name (first language), or nothing when the module has no
// such resource, its resource directory is damaged, or its file changed since it was opened.
// Types and names match without regard to letter case; "#123" stands for the numeric
// identifier 123.
std::optional<TResource_range> Find_resource_range(TModule_handle module, std::u16string_view type,
                                                   std::u16string_view name);
// Reads the bytes of the range Find_resource_range gave for that type and name into out, of
// the range's size; false when the file changed since it was opened or cannot be read.
bool Read_resource(TModule_handle module, std::u16string_view type, std::u16string_view name,
                   const TResource_range& range, std::span<std::byte> out);
// The same resource's bytes, read from the file.
std::optional<std::vector<std::byte>> Find_resource(TModule_handle module, std::u16string_view type,
                                                    std::u16string_view name);

// ---- The PE reader on its own, over bytes in memory (tests and fuzzing; no file system)

struct TResource_library_deleter {
  void operator()(const TResource_library* library) const noexcept;
};
using TResource_library_ptr = std::unique_ptr<const TResource_library, TResource_library_deleter>;

// Takes the bytes of a file; nullptr when its headers are not those of a PE library.
TResource_library_ptr Open_image(std::vector<std::byte> image);

enum class TResource_outcome { Not_a_library, Not_found, Found };

struct TResource_lookup {
  TResource_outcome outcome = TResource_outcome::Not_a_library;
  std::vector<std::byte> bytes;  // the resource's bytes when found
};

// Open_image and Find_resource in one step, with a copy of the bytes.
TResource_lookup Look_up_resource(std::vector<std::byte> image, std::u16string_view type,
                                  std::u16string_view name);
