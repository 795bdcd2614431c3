#include "resource_library.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <variant>

#include "library_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

// ---- The library object: its bytes, read on demand, and the layout its headers give
// ----------------

namespace {

// What the section table says about one section, as far as resources need it.
struct TSection {
  uint32_t virtual_address = 0;
  uint32_t mapped_size = 0;  // bytes of the file that appear at virtual_address
  uint32_t raw_offset = 0;
};

struct TPe_layout {
  std::vector<TSection> sections;
  uint32_t resource_rva = 0;
  uint32_t resource_size = 0;
};

// The page cache below reads the file's bytes a page at a time; a walk through the resource
// directory touches few pages, so these few serve it with few reads.
class TPage_cache {
 public:
  explicit TPage_cache(const TByte_source& source) : source_(source) {}

  bool Read(uint64_t offset, std::span<std::byte> out) const {
    if (out.size() > kPage_size) return source_.Read(offset, out);
    while (!out.empty()) {
      const TPage* page = Page(offset / kPage_size);
      if (page == nullptr) return false;
      const uint64_t into = offset % kPage_size;
      if (into >= page->size) return false;
      const size_t count = size_t(std::min<uint64_t>(out.size(), page->size - into));
      std::copy_n(page->bytes.begin() + into, count, out.begin());
      out = out.subspan(count);
      offset += count;
    }
    return true;
  }

 private:
  static constexpr uint64_t kPage_size = 4096;
  static constexpr size_t kPages = 8;
  struct TPage {
    uint64_t number = UINT64_MAX;
    uint64_t size = 0;
    std::array<std::byte, kPage_size> bytes{};
  };

  const TPage* Page(uint64_t number) const {
    for (const TPage& page : pages_) {
      if (page.number == number) return &page;
    }
    TPage& page = pages_[next_];
    next_ = (next_ + 1) % kPages;
    const uint64_t start = number * kPage_size;
    if (start >= source_.Size()) return nullptr;
    page.number = UINT64_MAX;
    page.size = std::min(kPage_size, source_.Size() - start);
    if (!source_.Read(start, std::span(page.bytes).first(page.size))) return nullptr;
    page.number = number;
    return &page;
  }

  const TByte_source& source_;
  mutable std::array<TPage, kPages> pages_;
  mutable size_t next_ = 0;
};

}  // namespace

struct TResource_library {
  explicit TResource_library(std::unique_ptr<TByte_source> bytes)
      : source(std::move(bytes)), pages(std::make_unique<TPage_cache>(*source)) {}
  ~TResource_library() {
#ifdef _WIN32
    if (module != nullptr) FreeLibrary(module);
#endif
  }

  std::unique_ptr<TByte_source> source;  // none once the library has been retired
  std::unique_ptr<TPage_cache> pages;
  TPe_layout layout;
#ifdef _WIN32
  HMODULE module = nullptr;  // set when the system loader opened the file
#endif
};

void TResource_library_deleter::operator()(const TResource_library* library) const noexcept {
  delete library;
}

namespace {

// A PE file's offsets are 32-bit, so nothing past 4 GiB is reachable; a picture library is
// far smaller than this, and a file larger is none of ours. Its bytes are read on demand, so
// the size costs no memory.
constexpr uint64_t kMax_file_size = uint64_t{256} * 1024 * 1024;

// Bounds-checked little-endian reads of a window of the library's bytes; every offset is
// 64-bit so that sums cannot wrap, and a read the file cannot serve fails like one past the
// window's end.
class TByte_reader {
 public:
  TByte_reader(const TPage_cache& pages, uint64_t base, uint64_t size)
      : pages_(pages), base_(base), size_(size) {}

  bool Contains(uint64_t offset, uint64_t size) const {
    return offset <= size_ && size <= size_ - offset;
  }
  std::optional<uint16_t> U16(uint64_t offset) const {
    std::array<std::byte, 2> b;
    if (!Contains(offset, 2) || !pages_.Read(base_ + offset, b)) return std::nullopt;
    return static_cast<uint16_t>(Byte(b[0]) | Byte(b[1]) << 8);
  }
  std::optional<uint32_t> U32(uint64_t offset) const {
    std::array<std::byte, 4> b;
    if (!Contains(offset, 4) || !pages_.Read(base_ + offset, b)) return std::nullopt;
    return Byte(b[0]) | Byte(b[1]) << 8 | Byte(b[2]) << 16 | Byte(b[3]) << 24;
  }
  // The window of size bytes at offset; the caller has checked that it is contained.
  TByte_reader Sub(uint64_t offset, uint64_t size) const {
    return TByte_reader(pages_, base_ + offset, size);
  }
  uint64_t Base() const { return base_; }
  uint64_t Size() const { return size_; }

 private:
  static uint32_t Byte(std::byte b) { return std::to_integer<uint32_t>(b); }

  const TPage_cache& pages_;
  uint64_t base_;
  uint64_t size_;
};

// ---- Headers: DOS stub, PE signature, file header, optional header, section table -------

constexpr uint16_t kDos_magic = 0x5A4D;     // "MZ"
constexpr uint32_t kPe_signature = 0x4550;  // "PE\0\0"
constexpr uint16_t kPe32_magic = 0x10B;
constexpr uint16_t kPe32_plus_magic = 0x20B;
constexpr uint32_t kResource_directory_index = 2;
constexpr uint64_t kFile_header_size = 20;
constexpr uint64_t kSection_header_size = 40;

std::optional<TPe_layout> Read_headers(const TByte_reader& file) {
  if (file.U16(0) != kDos_magic) return std::nullopt;
  const std::optional<uint32_t> pe_offset = file.U32(0x3C);
  if (!pe_offset || file.U32(*pe_offset) != kPe_signature) return std::nullopt;
  const uint64_t file_header = uint64_t{*pe_offset} + 4;
  const std::optional<uint16_t> section_count = file.U16(file_header + 2);
  const std::optional<uint16_t> optional_size = file.U16(file_header + 16);
  if (!section_count || !optional_size) return std::nullopt;
  const uint64_t optional_header = file_header + kFile_header_size;
  if (!file.Contains(optional_header, *optional_size)) return std::nullopt;

  uint64_t count_offset = 0;
  const std::optional<uint16_t> magic =
      *optional_size >= 2 ? file.U16(optional_header) : std::nullopt;
  if (magic == kPe32_magic) {
    count_offset = 92;
  } else if (magic == kPe32_plus_magic) {
    count_offset = 108;
  } else {
    return std::nullopt;
  }
  if (*optional_size < count_offset + 4) return std::nullopt;
  const uint32_t section_alignment = file.U32(optional_header + 32).value_or(0);
  const uint32_t declared_directories = file.U32(optional_header + count_offset).value_or(0);
  // Only the directories that lie inside the optional header are read.
  const uint64_t directories_offset = count_offset + 4;
  const uint64_t directories =
      std::min<uint64_t>(declared_directories, (*optional_size - directories_offset) / 8);

  TPe_layout layout;
  if (directories > kResource_directory_index) {
    const uint64_t entry = optional_header + directories_offset + kResource_directory_index * 8;
    layout.resource_rva = file.U32(entry).value_or(0);
    layout.resource_size = file.U32(entry + 4).value_or(0);
  }

  const uint64_t section_table = optional_header + *optional_size;
  if (!file.Contains(section_table, *section_count * kSection_header_size)) return std::nullopt;
  for (uint64_t index = 0; index < *section_count; ++index) {
    const uint64_t header = section_table + index * kSection_header_size;
    const uint32_t virtual_size = file.U32(header + 8).value_or(0);
    const uint32_t virtual_address = file.U32(header + 12).value_or(0);
    const uint32_t raw_size = file.U32(header + 16).value_or(0);
    const uint32_t raw_offset = file.U32(header + 20).value_or(0);
    // A section whose bytes lie past the end is a cut-off file, which no loader maps.
    if (raw_size != 0 && !file.Contains(raw_offset, raw_size)) return std::nullopt;
    TSection section;
    section.virtual_address = virtual_address;
    section.raw_offset = raw_offset;
    // A loader maps the file's bytes up to the virtual size rounded up to whole sections;
    // those past it are not part of the image.
    uint64_t virtual_extent = virtual_size;
    if (section_alignment != 0 && (section_alignment & (section_alignment - 1)) == 0) {
      virtual_extent = (virtual_extent + section_alignment - 1) & ~uint64_t{section_alignment - 1};
    }
    section.mapped_size = virtual_size != 0
                              ? static_cast<uint32_t>(std::min<uint64_t>(raw_size, virtual_extent))
                              : raw_size;
    layout.sections.push_back(section);
  }
  return layout;
}

// Where the image address rva lies in the file, and how many bytes of its section follow.
struct TFile_range {
  uint64_t offset = 0;
  uint64_t available = 0;
};

std::optional<TFile_range> File_range(const TPe_layout& layout, uint32_t rva) {
  for (const TSection& section : layout.sections) {
    if (rva < section.virtual_address) continue;
    const uint64_t into = rva - section.virtual_address;
    if (into >= section.mapped_size) continue;
    return TFile_range{section.raw_offset + into, section.mapped_size - into};
  }
  return std::nullopt;
}

// ---- Resource directory: type, name and language levels ---------------------------------

constexpr uint32_t kHigh_bit = 0x80000000u;
constexpr uint64_t kDirectory_header_size = 16;
constexpr uint64_t kDirectory_entry_size = 8;
constexpr uint64_t kData_entry_size = 16;
constexpr int kLevels = 3;  // type, name, language

// The resource compiler stores names upper-cased and the loader upper-cases the name it is
// asked for, then compares code units; so do we, for the letters a name of ours can hold:
// Latin (with Latin-1) and Cyrillic.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - (u'a' - u'A');
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  return c;
}

// A type or name as the directory keys it: a name, or "#123" for the identifier 123.
using TResource_key = std::variant<std::u16string_view, uint16_t>;

std::optional<TResource_key> Parse_key(std::u16string_view text) {
  if (text.empty() || text.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  if (text.front() != u'#') return TResource_key(text);
  const std::u16string_view digits = text.substr(1);
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return TResource_key(static_cast<uint16_t>(value));
}

// The resource directory's bytes; its offsets are relative to its start.
class TResource_directory {
 public:
  explicit TResource_directory(TByte_reader bytes) : bytes_(bytes) {}

  // The entry value under the key in the directory at that offset; nothing when absent or
  // when the directory is damaged.
  std::optional<uint32_t> Find(uint64_t directory, const TResource_key& key) const {
    const std::optional<uint64_t> count = Entry_count(directory);
    if (!count) return std::nullopt;
    const uint64_t named = bytes_.U16(directory + 12).value_or(0);
    const uint64_t first = directory + kDirectory_header_size;
    for (uint64_t index = 0; index < *count; ++index) {
      const uint64_t entry = first + index * kDirectory_entry_size;
      const uint32_t id = bytes_.U32(entry).value_or(0);
      const uint32_t value = bytes_.U32(entry + 4).value_or(0);
      const bool in_named_part = index < named;
      if (in_named_part != ((id & kHigh_bit) != 0)) return std::nullopt;
      if (const auto* number = std::get_if<uint16_t>(&key)) {
        if (!in_named_part && id == *number) return value;
      } else if (in_named_part) {
        const std::optional<bool> same = Same_name(id & ~kHigh_bit, std::get<0>(key));
        if (!same) return std::nullopt;
        if (*same) return value;
      }
    }
    return std::nullopt;
  }

  // The value of the directory's first entry (the first language under a name).
  std::optional<uint32_t> First(uint64_t directory) const {
    const std::optional<uint64_t> count = Entry_count(directory);
    if (!count || *count == 0) return std::nullopt;
    return bytes_.U32(directory + kDirectory_header_size + 4);
  }

  // The image range a data entry describes.
  std::optional<std::pair<uint32_t, uint32_t>> Data_entry(uint64_t offset) const {
    if (!bytes_.Contains(offset, kData_entry_size)) return std::nullopt;
    return std::pair(bytes_.U32(offset).value_or(0), bytes_.U32(offset + 4).value_or(0));
  }

 private:
  // How many entries the directory at that offset has; nothing when they do not all lie
  // inside the directory bytes.
  std::optional<uint64_t> Entry_count(uint64_t directory) const {
    const std::optional<uint16_t> named = bytes_.U16(directory + 12);
    const std::optional<uint16_t> numbered = bytes_.U16(directory + 14);
    if (!named || !numbered) return std::nullopt;
    const uint64_t count = uint64_t{*named} + *numbered;
    if (!bytes_.Contains(directory + kDirectory_header_size, count * kDirectory_entry_size)) {
      return std::nullopt;
    }
    return count;
  }

  // Whether the length-prefixed UTF-16 name at that offset is the wanted one; nothing when
  // it lies outside the directory.
  std::optional<bool> Same_name(uint64_t offset, std::u16string_view wanted) const {
    const std::optional<uint16_t> length = bytes_.U16(offset);
    if (!length || !bytes_.Contains(offset + 2, uint64_t{*length} * 2)) return std::nullopt;
    if (*length != wanted.size()) return false;
    for (uint64_t index = 0; index < *length; ++index) {
      const char16_t stored = bytes_.U16(offset + 2 + index * 2).value_or(0);
      if (stored != Upper(wanted[static_cast<size_t>(index)])) return false;
    }
    return true;
  }

  TByte_reader bytes_;
};

std::optional<TResource_range> Find_in_image(const TResource_library& library,
                                             const TResource_key& type, const TResource_key& name) {
  const TPe_layout& layout = library.layout;
  if (layout.resource_rva == 0 || layout.resource_size == 0) return std::nullopt;
  const TByte_reader file(*library.pages, 0, library.source->Size());
  // The directory is read no further than its section's bytes; its declared size, which
  // the loader does not heed either, counts only as far as saying there is one.
  const std::optional<TFile_range> range = File_range(layout, layout.resource_rva);
  if (!range) return std::nullopt;
  const TResource_directory directory(file.Sub(range->offset, range->available));

  // Exactly three steps, type, name and language, and the third must reach a data entry:
  // a directory that points back at itself or nests deeper ends the walk as not found.
  uint64_t current = 0;
  for (int level = 0; level < kLevels; ++level) {
    const std::optional<uint32_t> value = level == 0   ? directory.Find(current, type)
                                          : level == 1 ? directory.Find(current, name)
                                                       : directory.First(current);
    if (!value) return std::nullopt;
    const bool is_directory = (*value & kHigh_bit) != 0;
    if (is_directory != (level < kLevels - 1)) return std::nullopt;
    current = *value & ~kHigh_bit;
  }
  const std::optional<std::pair<uint32_t, uint32_t>> data = directory.Data_entry(current);
  if (!data) return std::nullopt;
  const std::optional<TFile_range> bytes = File_range(layout, data->first);
  if (!bytes || data->second > bytes->available) return std::nullopt;
  return TResource_range{bytes->offset, data->second};
}

std::unique_ptr<TResource_library> Parse_image(std::unique_ptr<TByte_source> source) {
  auto library = std::make_unique<TResource_library>(std::move(source));
  std::optional<TPe_layout> layout =
      Read_headers(TByte_reader(*library->pages, 0, library->source->Size()));
  if (!layout) return nullptr;
  library->layout = std::move(*layout);
  return library;
}

// ---- Finding and reading the file ----------------------------------------------------------

namespace fs = std::filesystem;

fs::path Executable_folder() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return fs::path(buffer).parent_path();
#else
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : executable.parent_path();
#endif
}

// The first existing regular file of that name in the search order, made canonical so that
// one file has one key however it was reached; the folders searched go to the search report.
std::optional<fs::path> Locate(const fs::path& name, TLibrary_search& search) {
  std::vector<fs::path> candidates;
  if (name.is_absolute()) {
    candidates.push_back(name);
  } else {
    if (const fs::path folder = Executable_folder(); !folder.empty()) {
      candidates.push_back(folder / name);
    }
    std::error_code error;
    if (const fs::path current = fs::current_path(error); !error) {
      candidates.push_back(current / name);
    }
  }
  for (const fs::path& candidate : candidates) {
    search.folders.push_back(candidate.parent_path());
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) continue;
    fs::path canonical = fs::canonical(candidate, error);
    if (!error) return canonical;
  }
  return std::nullopt;
}

// Our reader checks the file everywhere, reading it on demand; on Windows the system maps it
// as well, as data only, so that nothing in it runs and a file it refuses is refused. (The
// system does not let a mapped file be cut short, so its mapping cannot fault.)
TResource_library_ptr Open_file(const fs::path& path, TLibrary_search& search) {
  TFile_failure failure = TFile_failure::None;
  std::unique_ptr<TByte_source> source = File_source(path, kMax_file_size, failure);
  if (!source) {
    search.failure = failure == TFile_failure::Too_large ? TLibrary_failure::Too_large
                                                         : TLibrary_failure::Unreadable;
    return nullptr;
  }
  std::unique_ptr<TResource_library> library = Parse_image(std::move(source));
  search.failure = TLibrary_failure::Not_a_library;
  if (!library) return nullptr;
#ifdef _WIN32
  library->module = LoadLibraryExW(path.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (library->module == nullptr) return nullptr;
#endif
  search.failure = TLibrary_failure::None;
  return TResource_library_ptr(library.release());
}

// Every library opened by file name, by its canonical path; they stay open until exit. A
// library whose file changed since is retired: it answers no lookup, and stays allocated so
// that handles to it stay valid, while its name opens the file anew.
struct TOpened_libraries {
  std::map<fs::path, TResource_library_ptr> by_path;
  std::vector<TResource_library_ptr> retired;
};

TOpened_libraries& Opened_libraries() {
  static TOpened_libraries libraries;
  return libraries;
}

void Retire(TResource_library_ptr library) {
  auto* held = const_cast<TResource_library*>(library.get());
#ifdef _WIN32
  if (held->module != nullptr) FreeLibrary(held->module);
  held->module = nullptr;
#endif
  held->pages.reset();
  held->source.reset();  // closes the file
  held->layout = {};
  Opened_libraries().retired.push_back(std::move(library));
}

#ifdef _WIN32
// The resource through the system loader, when its bytes lie inside the mapped file. A
// data-file module's handle is the mapping's address with flags in its low bits.
std::optional<std::span<const std::byte>> Find_with_loader(HMODULE module, std::u16string_view type,
                                                           std::u16string_view name) {
  const std::wstring wide_type(type.begin(), type.end());
  const std::wstring wide_name(name.begin(), name.end());
  const HRSRC resource = FindResourceW(module, wide_name.c_str(), wide_type.c_str());
  if (resource == nullptr) return std::nullopt;
  const HGLOBAL loaded = LoadResource(module, resource);
  const auto* bytes = static_cast<const std::byte*>(loaded ? LockResource(loaded) : nullptr);
  if (bytes == nullptr) return std::nullopt;
  const DWORD size = SizeofResource(module, resource);
  const auto* base = reinterpret_cast<const std::byte*>(uintptr_t(module) & ~uintptr_t(3));
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const uint64_t image_size = headers->OptionalHeader.SizeOfImage;  // same place in PE32
  if (bytes < base || uint64_t(bytes - base) > image_size ||
      size > image_size - uint64_t(bytes - base)) {
    return std::nullopt;
  }
  return std::span(bytes, size);
}
#endif

}  // namespace

// ---- Public operations ---------------------------------------------------------------------

TModule_handle Load_library(std::u16string_view file_name, TLibrary_search* report) {
  TLibrary_search local;
  TLibrary_search& search = report ? *report : local;
  search = {};
  search.failure = TLibrary_failure::Not_found;
  if (file_name.empty() || file_name.find(u'\0') != std::u16string_view::npos) return nullptr;
  std::optional<fs::path> path;
  try {
    path = Locate(fs::path(std::u16string(file_name)), search);
  } catch (const std::exception&) {
    return nullptr;  // a name the file system cannot express
  }
  if (!path) return nullptr;
  search.file = *path;
  auto& libraries = Opened_libraries().by_path;
  if (const auto found = libraries.find(*path); found != libraries.end()) {
    if (found->second->source->Unchanged()) {
      search.failure = TLibrary_failure::None;
      return found->second.get();
    }
    Retire(std::move(found->second));
    libraries.erase(found);
  }
  TResource_library_ptr library = Open_file(*path, search);
  if (!library) return nullptr;
  return libraries.emplace(*path, std::move(library)).first->second.get();
}

std::optional<TResource_range> Find_resource_range(TModule_handle module, std::u16string_view type,
                                                   std::u16string_view name) {
  if (module == nullptr || !module->source) return std::nullopt;
  const std::optional<TResource_key> type_key = Parse_key(type);
  const std::optional<TResource_key> name_key = Parse_key(name);
  if (!type_key || !name_key) return std::nullopt;
  return Find_in_image(*module, *type_key, *name_key);
}

bool Read_resource(TModule_handle module, std::u16string_view type, std::u16string_view name,
                   const TResource_range& range, std::span<std::byte> out) {
  // A file changed since it was opened is read no more: what its headers said no longer
  // holds. Checked before and after, so that a change while reading is noticed too.
  if (module == nullptr || !module->source || !module->source->Unchanged()) return false;
  if (out.size() != range.size) return false;
  if (!module->source->Read(range.offset, out) || !module->source->Unchanged()) return false;
#ifdef _WIN32
  // The loader hands out bytes outside the file for some damaged directories that our
  // reader refuses; its bytes count only where both find the same.
  if (module->module != nullptr) {
    const std::optional<std::span<const std::byte>> mapped =
        Find_with_loader(module->module, type, name);
    if (!mapped || !std::equal(mapped->begin(), mapped->end(), out.begin(), out.end())) {
      return false;
    }
  }
#else
  (void)type;
  (void)name;
#endif
  return true;
}

std::optional<std::vector<std::byte>> Find_resource(TModule_handle module, std::u16string_view type,
                                                    std::u16string_view name) {
  if (module == nullptr || !module->source || !module->source->Unchanged()) return std::nullopt;
  const std::optional<TResource_range> range = Find_resource_range(module, type, name);
  if (!range) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<size_t>(range->size));
  if (!Read_resource(module, type, name, *range, bytes)) return std::nullopt;
  return bytes;
}

TResource_library_ptr Open_image(std::vector<std::byte> image) {
  return TResource_library_ptr(Parse_image(Memory_source(std::move(image))).release());
}

TResource_lookup Look_up_resource(std::vector<std::byte> image, std::u16string_view type,
                                  std::u16string_view name) {
  TResource_lookup lookup;
  const TResource_library_ptr library = Open_image(std::move(image));
  if (!library) return lookup;
  std::optional<std::vector<std::byte>> bytes = Find_resource(library.get(), type, name);
  if (!bytes) {
    lookup.outcome = TResource_outcome::Not_found;
    return lookup;
  }
  lookup.outcome = TResource_outcome::Found;
  lookup.bytes = std::move(*bytes);
  return lookup;
}
