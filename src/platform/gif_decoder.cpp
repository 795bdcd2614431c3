#include "gif_decoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>

namespace {

constexpr int kMax_codes = 4096;

// Sequential reads over the file; a read past the end yields nothing.
class TGif_bytes {
 public:
  explicit TGif_bytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::optional<uint32_t> U8() {
    if (offset_ >= bytes_.size()) return std::nullopt;
    return std::to_integer<uint32_t>(bytes_[offset_++]);
  }
  std::optional<uint32_t> Le16() {
    const std::optional<uint32_t> low = U8(), high = U8();
    if (!low || !high) return std::nullopt;
    return *low | *high << 8;
  }
  bool Skip(size_t count) {
    if (count > bytes_.size() - offset_) return false;
    offset_ += count;
    return true;
  }
  const std::byte* At() const { return bytes_.data() + offset_; }
  // Skips sub-blocks up to the empty one that ends them.
  bool Skip_sub_blocks() {
    while (const std::optional<uint32_t> size = U8()) {
      if (*size == 0) return true;
      if (!Skip(*size)) return false;
    }
    return false;
  }

 private:
  std::span<const std::byte> bytes_;
  size_t offset_ = 0;
};

// The LZW codes of the image data, read across its sub-blocks, least significant bit first.
class TCode_reader {
 public:
  explicit TCode_reader(TGif_bytes& bytes) : bytes_(bytes) {}

  std::optional<uint32_t> Next(int size) {
    while (bit_count_ < size) {
      if (block_left_ == 0) {
        const std::optional<uint32_t> block = bytes_.U8();
        if (!block || *block == 0) return std::nullopt;
        block_left_ = *block;
      }
      const std::optional<uint32_t> byte = bytes_.U8();
      if (!byte) return std::nullopt;
      --block_left_;
      bits_ |= *byte << bit_count_;
      bit_count_ += 8;
    }
    const uint32_t code = bits_ & ((1u << size) - 1);
    bits_ >>= size;
    bit_count_ -= size;
    return code;
  }

 private:
  TGif_bytes& bytes_;
  uint32_t bits_ = 0;
  int bit_count_ = 0;
  uint32_t block_left_ = 0;
};

struct TFrame {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
};

// Where the frame's pixels go, in the order the data gives them: line by line, the lines of
// an interlaced frame in its four passes.
class TFrame_cursor {
 public:
  // The canvas's size and lines are taken once: QImage's accessors are calls, and its
  // writable lines check for sharing each time.
  TFrame_cursor(const TFrame& frame, QImage& canvas, const std::array<QRgb, 256>& colours)
      : frame_(frame),
        colours_(colours),
        bits_(canvas.bits()),
        stride_(uint64_t(canvas.bytesPerLine())),
        canvas_width_(uint64_t(canvas.width())),
        canvas_height_(uint64_t(canvas.height())) {}

  bool Done() const { return done_; }

  // Draws the string of `length` palette indices that `string_of` expands into a buffer;
  // expands only when one of its pixels lands on the canvas. Returns the work done.
  template <class TExpand>
  uint64_t Put(uint32_t length, TExpand string_of) {
    uint64_t work = 1;
    const uint32_t* expanded = nullptr;
    uint32_t done = 0;
    while (done < length && !done_) {
      const uint32_t piece = std::min(length - done, frame_.width - x_);
      const uint64_t canvas_y = uint64_t(frame_.top) + line_;
      const uint64_t canvas_x = uint64_t(frame_.left) + x_;
      if (canvas_y < canvas_height_ && canvas_x < canvas_width_) {
        if (expanded == nullptr) {
          expanded = string_of();
          work += length;
        }
        const uint32_t visible = uint32_t(std::min<uint64_t>(piece, canvas_width_ - canvas_x));
        auto* line = reinterpret_cast<QRgb*>(bits_ + stride_ * canvas_y) + canvas_x;
        for (uint32_t i = 0; i < visible; ++i) line[i] = colours_[expanded[done + i] & 0xFF];
      }
      done += piece;
      x_ += piece;
      if (x_ == frame_.width) Next_line();
      ++work;
    }
    return work;
  }

 private:
  void Next_line() {
    static const uint32_t start[4] = {0, 4, 2, 1};
    static const uint32_t step[4] = {8, 8, 4, 2};
    x_ = 0;
    if (!frame_.interlaced) {
      ++line_;
      // Lines below the canvas can never be seen: the frame ends there.
      done_ = line_ >= frame_.height || uint64_t(frame_.top) + line_ >= canvas_height_;
      return;
    }
    line_ += step[pass_];
    while (line_ >= frame_.height) {
      if (++pass_ == 4) {
        done_ = true;
        return;
      }
      line_ = start[pass_];
    }
  }

  const TFrame& frame_;
  const std::array<QRgb, 256>& colours_;
  uchar* bits_;
  uint64_t stride_, canvas_width_, canvas_height_;
  uint32_t line_ = 0, x_ = 0;
  int pass_ = 0;
  bool done_ = false;
};

// The LZW string table: each code is a prefix code and a last byte.
struct TString_table {
  std::array<uint16_t, kMax_codes> prefix{};
  std::array<uint8_t, kMax_codes> suffix{};
  std::array<uint8_t, kMax_codes> first{};
  std::array<uint16_t, kMax_codes> length{};
  std::array<uint32_t, kMax_codes> expanded{};

  const uint32_t* Expand(uint32_t code) {
    for (uint32_t i = length[code]; i-- > 0;) {
      expanded[i] = suffix[code];
      code = prefix[code];
    }
    return expanded.data();
  }
};

enum class TLzw { ended, over_budget };

// The work counted, and the part of it a valid frame needs.
struct TGif_work {
  uint64_t work = 0;
  uint64_t forecast = 0;
};

TLzw Decode_lzw(TGif_bytes& bytes, uint32_t minimum_size, TFrame_cursor& cursor, TGif_work& count) {
  auto table = std::make_unique<TString_table>();
  const uint32_t clear = 1u << minimum_size, end = clear + 1;
  for (uint32_t code = 0; code < clear; ++code) {
    table->suffix[code] = table->first[code] = uint8_t(code);
    table->length[code] = 1;
  }
  TCode_reader reader(bytes);
  uint32_t next = clear + 2;
  int size = int(minimum_size) + 1;
  // The previous code, or none right after a clear code.
  constexpr uint32_t kNone = kMax_codes;
  uint32_t previous = kNone;
  bool cleared = false;  // the last code was a clear code
  while (!cursor.Done()) {
    const std::optional<uint32_t> code = reader.Next(size);
    if (!code || *code == end) break;
    if (*code == clear) {
      // A clear right after a clear resets nothing: no valid frame needs it.
      ++count.work;
      if (!cleared) ++count.forecast;
      cleared = true;
      next = clear + 2;
      size = int(minimum_size) + 1;
      previous = kNone;
      if (count.work > Work_budget(count.forecast, kMax_gif_work)) return TLzw::over_budget;
      continue;
    }
    if (previous == kNone) {
      if (*code >= clear) break;  // the first code after a clear must be a colour
    } else if (*code <= next && next < kMax_codes) {
      // A new string: the previous one and the first byte of this one (of itself when the
      // code is the one being defined).
      table->prefix[next] = uint16_t(previous);
      table->first[next] = table->first[previous];
      table->suffix[next] = table->first[*code == next ? previous : *code];
      table->length[next] = uint16_t(table->length[previous] + 1);
      if (++next == 1u << size && size < 12) ++size;
    } else if (*code >= next) {
      break;  // a code not defined yet: the data is broken, the lines so far are shown
    }
    cleared = false;
    const uint64_t drawn = cursor.Put(table->length[*code], [&] { return table->Expand(*code); });
    count.work += drawn;
    count.forecast += drawn;
    if (count.work > Work_budget(count.forecast, kMax_gif_work)) return TLzw::over_budget;
    previous = *code;
  }
  return TLzw::ended;
}

std::array<QRgb, 256> Palette(TGif_bytes& bytes, uint32_t flags, bool& ok) {
  std::array<QRgb, 256> colours;
  colours.fill(qRgb(0, 0, 0));
  const uint32_t count = 2u << (flags & 7);
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<uint32_t> red = bytes.U8(), green = bytes.U8(), blue = bytes.U8();
    if (!red || !green || !blue) {
      ok = false;
      break;
    }
    colours[i] = qRgb(int(*red), int(*green), int(*blue));
  }
  return colours;
}

}  // namespace

TDecoded Decode_gif(std::span<const std::byte> data, const TPicture_limits& limits) {
  const TDecoded refused{{}, TDecode_failure::no_image};
  TGif_bytes bytes(data);
  if (!bytes.Skip(6)) return refused;
  const std::optional<uint32_t> screen_width = bytes.Le16(), screen_height = bytes.Le16();
  const std::optional<uint32_t> screen_flags = bytes.U8(), background = bytes.U8();
  if (!screen_width || !screen_height || !screen_flags || !background || !bytes.Skip(1)) {
    return refused;
  }
  bool ok = true;
  std::array<QRgb, 256> colours{};
  if (*screen_flags & 0x80) colours = Palette(bytes, *screen_flags, ok);
  std::optional<uint32_t> transparent;
  // Extensions up to the first image; only the graphic control's transparency matters.
  for (;;) {
    const std::optional<uint32_t> block = bytes.U8();
    if (!ok || !block) return refused;
    if (*block == 0x2C) break;
    if (*block != 0x21) return refused;  // the trailer or garbage: no frame
    const std::optional<uint32_t> label = bytes.U8();
    if (label == 0xF9u) {
      const std::optional<uint32_t> size = bytes.U8();
      if (size == 4u) {
        const std::optional<uint32_t> packed = bytes.U8();
        if (!packed || !bytes.Skip(2)) return refused;
        const std::optional<uint32_t> index = bytes.U8();
        if (!index) return refused;
        if (*packed & 1) transparent = *index;
      } else if (!size || !bytes.Skip(*size)) {
        return refused;
      }
    }
    if (!label || !bytes.Skip_sub_blocks()) return refused;
  }
  TFrame frame;
  const std::optional<uint32_t> left = bytes.Le16(), top = bytes.Le16();
  const std::optional<uint32_t> width = bytes.Le16(), height = bytes.Le16();
  const std::optional<uint32_t> frame_flags = bytes.U8();
  if (!left || !top || !width || !height || !frame_flags) return refused;
  frame = {*left, *top, *width, *height, (*frame_flags & 0x40) != 0};
  // What the frame does not cover shows the screen's background colour, as Qt shows it:
  // transparent wherever the frame has a transparent index (the background's or another) or
  // there is no global palette.
  const QRgb backdrop = (*screen_flags & 0x80) && !transparent ? colours[*background & 0xFF] : 0;
  if (*frame_flags & 0x80) colours = Palette(bytes, *frame_flags, ok);
  if (!ok) return refused;
  if (transparent) colours[*transparent & 0xFF] = 0;
  // The logical screen is the canvas; a screen of no size takes the frame's extent.
  uint64_t canvas_width = *screen_width, canvas_height = *screen_height;
  if (canvas_width == 0 || canvas_height == 0) {
    canvas_width = uint64_t(frame.left) + frame.width;
    canvas_height = uint64_t(frame.top) + frame.height;
  }
  if (canvas_width == 0 || canvas_height == 0) return refused;
  if (!limits.Fits(canvas_width, canvas_height, 32)) return {{}, TDecode_failure::no_memory};
  QImage canvas;
  try {
    canvas = QImage(int(canvas_width), int(canvas_height), QImage::Format_ARGB32);
  } catch (const std::bad_alloc&) {
    return {{}, TDecode_failure::no_memory};
  }
  if (canvas.isNull()) return {{}, TDecode_failure::no_memory};
  canvas.fill(backdrop);
  const std::optional<uint32_t> minimum_size = bytes.U8();
  if (!minimum_size || *minimum_size < 1 || *minimum_size > 8) return refused;
  TGif_work count;
  if (frame.width > 0 && frame.height > 0) {
    TFrame_cursor cursor(frame, canvas, colours);
    if (Decode_lzw(bytes, *minimum_size, cursor, count) == TLzw::over_budget) {
      return {{}, TDecode_failure::no_image, count.work, count.forecast};
    }
  }
  return {std::move(canvas), TDecode_failure::none, count.work, count.forecast};
}
