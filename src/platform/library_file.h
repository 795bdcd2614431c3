#pragma once
// Random access to a picture library's bytes: in memory (tests, fuzzing) or in its file, read
// on demand through a descriptor held open, so that a library of hundreds of megabytes costs
// only the few pages a lookup reads. No memory mapping: a file cut short while held makes a
// read fail instead of faulting. Plain C++ (POSIX or Win32 underneath).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

class TByte_source {
 public:
  virtual ~TByte_source() = default;
  // The size the bytes had when they were opened; every offset is checked against it.
  virtual uint64_t Size() const = 0;
  // Fills out with the bytes at offset; false when they lie past Size() or cannot all be read.
  bool Read(uint64_t offset, std::span<std::byte> out) const {
    return offset <= Size() && out.size() <= Size() - offset && Read_within(offset, out);
  }
  // Whether the bytes are still those that were opened (a file changed, cut or replaced
  // since is not).
  virtual bool Unchanged() const = 0;

 private:
  // Read, for bytes that lie within Size().
  virtual bool Read_within(uint64_t offset, std::span<std::byte> out) const = 0;
};

std::unique_ptr<TByte_source> Memory_source(std::vector<std::byte> bytes);

// Why a file could not be opened as a source.
enum class TFile_failure { None, Unreadable, Too_large };

// Opens the file for reading; nullptr and the reason when it cannot be read or is larger
// than max_size.
std::unique_ptr<TByte_source> File_source(const std::filesystem::path& path, uint64_t max_size,
                                          TFile_failure& failure);
