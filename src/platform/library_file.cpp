#include "library_file.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class TMemory_source : public TByte_source {
 public:
  explicit TMemory_source(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

  uint64_t Size() const override { return bytes_.size(); }
  bool Unchanged() const override { return true; }

 private:
  bool Read_within(uint64_t offset, std::span<std::byte> out) const override {
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

  std::vector<std::byte> bytes_;
};

#ifdef _WIN32

// What tells one state of a file from another: its size, last write and last change (a
// write whose time was set back still moves the change time).
struct TFile_state {
  uint64_t size = 0;
  uint64_t written = 0;
  int64_t changed = 0;
  bool operator==(const TFile_state&) const = default;
};

bool State_of(HANDLE file, TFile_state& state) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
  state.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  state.written =
      uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
  state.changed = basic.ChangeTime.QuadPart;
  return true;
}

class TFile_source : public TByte_source {
 public:
  TFile_source(HANDLE file, TFile_state state) : file_(file), state_(state) {}
  ~TFile_source() override { CloseHandle(file_); }

  uint64_t Size() const override { return state_.size; }
  bool Unchanged() const override {
    TFile_state now;
    return State_of(file_, now) && now == state_;
  }

 private:
  bool Read_within(uint64_t offset, std::span<std::byte> out) const override {
    size_t done = 0;
    while (done < out.size()) {
      OVERLAPPED at{};
      at.Offset = DWORD(offset + done);
      at.OffsetHigh = DWORD((offset + done) >> 32);
      DWORD got = 0;
      const DWORD want = DWORD(std::min<size_t>(out.size() - done, 1 << 30));
      if (!ReadFile(file_, out.data() + done, want, &got, &at) || got == 0) return false;
      done += got;
    }
    return true;
  }

  HANDLE file_;
  TFile_state state_;
};

#else

// What tells one state of a file from another: which file it is, its size, last
// modification and last change (a write whose modification time was set back still moves
// the change time, which no one can set).
struct TFile_state {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const TFile_state& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
  }
};

TFile_state State_of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

class TFile_source : public TByte_source {
 public:
  TFile_source(int descriptor, std::filesystem::path path, TFile_state state)
      : descriptor_(descriptor), path_(std::move(path)), state_(state) {}
  ~TFile_source() override { close(descriptor_); }

  uint64_t Size() const override { return uint64_t(state_.size); }
  // The descriptor's file is unchanged and its name still names it: a file written, cut or
  // replaced under its name since it was opened is another library.
  bool Unchanged() const override {
    struct stat held {};
    struct stat named {};
    return fstat(descriptor_, &held) == 0 && State_of(held) == state_ &&
           stat(path_.c_str(), &named) == 0 && State_of(named) == state_;
  }

 private:
  bool Read_within(uint64_t offset, std::span<std::byte> out) const override {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t got =
          pread(descriptor_, out.data() + done, out.size() - done, off_t(offset + done));
      if (got <= 0) return false;  // an error, or the file now ends before these bytes
      done += size_t(got);
    }
    return true;
  }

  int descriptor_;
  std::filesystem::path path_;
  TFile_state state_;
};

#endif

}  // namespace

std::unique_ptr<TByte_source> Memory_source(std::vector<std::byte> bytes) {
  return std::make_unique<TMemory_source>(std::move(bytes));
}

std::unique_ptr<TByte_source> File_source(const std::filesystem::path& path, uint64_t max_size,
                                          TFile_failure& failure) {
  failure = TFile_failure::Unreadable;
#ifdef _WIN32
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  TFile_state state;
  if (!State_of(file, state)) {
    CloseHandle(file);
    return nullptr;
  }
  if (state.size > max_size) {
    CloseHandle(file);
    failure = TFile_failure::Too_large;
    return nullptr;
  }
  failure = TFile_failure::None;
  return std::make_unique<TFile_source>(file, state);
#else
  // Opened first and checked after, on what was opened: a FIFO or device put in the file's
  // place cannot block the open (non-blocking) or become the terminal (no controlling
  // terminal). A regular file reads the same without blocking.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  if (uint64_t(status.st_size) > max_size) {
    close(descriptor);
    failure = TFile_failure::Too_large;
    return nullptr;
  }
  failure = TFile_failure::None;
  return std::make_unique<TFile_source>(descriptor, path, State_of(status));
#endif
}
