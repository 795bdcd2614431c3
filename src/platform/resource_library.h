#pragma once
// The resource library: opens a resource-only PE library ("pictures.dll") by file name and
// finds resources in it. Plain C++ (no Qt), so that it builds for Windows too, where the
// system loader maps the file as data; elsewhere our own reader of the PE resource directory.
// Libraries opened by file name stay open until the process ends; their bytes with them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct TResource_library;
using TModule_handle = const TResource_library*;

// Looks the file up in the executable's folder, then in the current folder (an absolute
// path is taken as it is) and opens it. nullptr when the file is missing or is not a PE
// library. The same file opened again yields the same handle.
TModule_handle Load_library(std::u16string_view file_name);

// The bytes of the resource of that type and name (first language), or nothing when the
// module has no such resource or its resource directory is damaged. Types and names match
// without regard to letter case; "#123" stands for the numeric identifier 123. The bytes
// live as long as the module.
std::optional<std::span<const std::byte>> Find_resource(TModule_handle module,
                                                        std::u16string_view type,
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
