#include "picture_header.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

uint64_t Saturating_product(uint64_t a, uint64_t b) {
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

// Bounds-checked reads over the encoded bytes; a read past the end yields nothing.
class TBytes {
 public:
  explicit TBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

  uint64_t Size() const { return bytes_.size(); }
  bool Has(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  std::optional<uint32_t> U8(uint64_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return std::to_integer<uint32_t>(bytes_[offset]);
  }
  std::optional<uint32_t> Be16(uint64_t offset) const { return Big(offset, 2); }
  std::optional<uint32_t> Be32(uint64_t offset) const { return Big(offset, 4); }
  std::optional<uint32_t> Le16(uint64_t offset) const { return Little(offset, 2); }
  std::optional<uint32_t> Le32(uint64_t offset) const { return Little(offset, 4); }
  bool Starts_with(uint64_t offset, std::string_view text) const {
    if (!Has(offset, text.size())) return false;
    return std::memcmp(bytes_.data() + offset, text.data(), text.size()) == 0;
  }
  std::span<const std::byte> Sub(uint64_t offset, uint64_t size) const {
    return bytes_.subspan(offset, size);
  }
  // The offset of the next byte of that value from offset on, or the size when there is none.
  uint64_t Find(uint64_t offset, std::byte value) const {
    if (offset >= bytes_.size()) return bytes_.size();
    const void* found = std::memchr(bytes_.data() + offset, int(value), bytes_.size() - offset);
    return found ? uint64_t(static_cast<const std::byte*>(found) - bytes_.data()) : bytes_.size();
  }

 private:
  std::optional<uint32_t> Big(uint64_t offset, int size) const {
    if (!Has(offset, uint64_t(size))) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
      value = value << 8 | std::to_integer<uint32_t>(bytes_[offset + i]);
    return value;
  }
  std::optional<uint32_t> Little(uint64_t offset, int size) const {
    if (!Has(offset, uint64_t(size))) return std::nullopt;
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
      value = value << 8 | std::to_integer<uint32_t>(bytes_[offset + i]);
    }
    return value;
  }

  std::span<const std::byte> bytes_;
};

TPicture_cost Sized(uint64_t width, uint64_t height, uint32_t bits_per_pixel) {
  TPicture_cost cost;
  cost.known = true;
  cost.width = width;
  cost.height = height;
  cost.bits_per_pixel = bits_per_pixel;
  return cost;
}

// ---- JPEG: the frame header, then every scan's components ---------------------------------

struct TJpeg_component {
  uint32_t id = 0;
  uint64_t blocks = 0;  // blocks of this component in the frame, in whole MCUs
};

bool Is_frame_marker(uint32_t marker) {
  // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The offset just past a scan's entropy-coded data: the next marker other than a restart
// marker, a stuffed zero or fill bytes.
uint64_t Skip_entropy_data(const TBytes& bytes, uint64_t offset) {
  for (;;) {
    offset = bytes.Find(offset, std::byte{0xFF});
    const std::optional<uint32_t> next = bytes.U8(offset + 1);
    if (!next) return bytes.Size();
    if (*next == 0x00 || (*next >= 0xD0 && *next <= 0xD7)) {
      offset += 2;
    } else if (*next == 0xFF) {
      offset += 1;
    } else {
      return offset;
    }
  }
}

TPicture_cost Jpeg_cost(const TBytes& bytes) {
  TPicture_cost cost;
  if (bytes.Be16(0) != 0xFFD8u) return cost;
  std::array<TJpeg_component, 256> components{};
  size_t component_count = 0;
  // The bits of each coefficient of each component that scans so far have sent, as the
  // decoder counts them: a scan that sends nothing new is one no valid picture needs.
  std::array<std::array<uint16_t, 64>, 256> sent{};
  bool progressive = false;
  uint64_t offset = 2;
  while (bytes.U8(offset) == 0xFFu) {
    uint32_t marker = 0xFF;
    while (marker == 0xFF) {  // fill bytes before a marker
      const std::optional<uint32_t> next = bytes.U8(++offset);
      if (!next) return cost;
      marker = *next;
    }
    ++offset;
    if (marker == 0xD9) break;                                           // EOI
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    const std::optional<uint32_t> length = bytes.Be16(offset);
    if (!length || *length < 2 || !bytes.Has(offset, *length)) break;
    const uint64_t payload = offset + 2;
    if (Is_frame_marker(marker) && !cost.known) {
      const uint32_t height = bytes.Be16(payload + 1).value_or(0);
      const uint32_t width = bytes.Be16(payload + 3).value_or(0);
      const uint32_t count = bytes.U8(payload + 5).value_or(0);
      uint32_t h_max = 1, v_max = 1;
      for (uint32_t c = 0; c < count; ++c) {
        const uint32_t sampling = bytes.U8(payload + 7 + c * 3).value_or(0x11);
        h_max = std::max(h_max, sampling >> 4);
        v_max = std::max(v_max, sampling & 15);
      }
      // Blocks in whole MCUs: no scan can visit more than this of a component.
      const uint64_t mcu_columns = (uint64_t(width) + 8 * h_max - 1) / (8 * h_max);
      const uint64_t mcu_rows = (uint64_t(height) + 8 * v_max - 1) / (8 * v_max);
      for (uint32_t c = 0; c < count && bytes.Has(payload + 6 + c * 3, 3); ++c) {
        const uint32_t sampling = *bytes.U8(payload + 7 + c * 3);
        const uint64_t h = std::max(1u, sampling >> 4), v = std::max(1u, sampling & 15);
        components[component_count++] = {*bytes.U8(payload + 6 + c * 3),
                                         mcu_columns * h * (mcu_rows * v)};
      }
      cost = Sized(width, height, count == 1 ? 8 : 32);  // Grayscale8, else RGB32
      progressive = (marker & 3) == 2;                   // SOF2, SOF6, SOF10, SOF14
    }
    offset += *length;
    if (marker == 0xDA) {
      const uint32_t count = bytes.U8(payload).value_or(0);
      const uint32_t first = bytes.U8(payload + 1 + count * 2).value_or(0);
      const uint32_t last = std::min(63u, bytes.U8(payload + 2 + count * 2).value_or(63));
      const uint32_t approximation = bytes.U8(payload + 3 + count * 2).value_or(0);
      const uint32_t low_bit = std::min(15u, approximation & 15);
      const uint16_t bits =
          (approximation >> 4) == 0 ? uint16_t(0xFFFFu << low_bit) : uint16_t(1u << low_bit);
      uint64_t blocks = 0;
      bool adds = false;
      for (uint32_t s = 0; s < count; ++s) {
        const std::optional<uint32_t> id = bytes.U8(payload + 1 + s * 2);
        for (size_t c = 0; id && c < component_count; ++c) {
          if (components[c].id == *id) {
            blocks += components[c].blocks;
            for (uint32_t k = first; k <= last; ++k) {
              adds = adds || (bits & ~sent[c][k]) != 0;
              sent[c][k] = uint16_t(sent[c][k] | bits);
            }
            break;
          }
        }
      }
      const uint64_t work = std::max(blocks, kScan_overhead_blocks);
      cost.scan_work += work;
      if (adds) cost.useful_scan_work += work;
      ++cost.scans;
      offset = Skip_entropy_data(bytes, offset);
    }
  }
  if (progressive || cost.scans > 1) {
    uint64_t blocks = 0;
    for (size_t c = 0; c < component_count; ++c) blocks += components[c].blocks;
    cost.coefficient_bytes = Saturating_product(blocks, 128);
  }
  return cost;
}

// ---- PNG: the header chunk, then what the compressed metadata inflates to ------------------

// The bytes a zlib stream inflates to, counted no further than cap (then cap + 1).
uint64_t Inflated_size(std::span<const std::byte> compressed, uint64_t cap) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return cap + 1;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(compressed.data()));
  stream.avail_in = uInt(std::min<uint64_t>(compressed.size(), std::numeric_limits<uInt>::max()));
  std::array<Bytef, 16384> sink;
  uint64_t total = 0;
  int status = Z_OK;
  while (status == Z_OK && total <= cap) {
    stream.next_out = sink.data();
    stream.avail_out = uInt(sink.size());
    status = inflate(&stream, Z_NO_FLUSH);
    total += sink.size() - stream.avail_out;
  }
  inflateEnd(&stream);
  return std::min(total, cap + 1);
}

TPicture_cost Png_cost(const TBytes& bytes, uint64_t metadata_cap) {
  TPicture_cost cost;
  if (!bytes.Starts_with(0, "\x89PNG\r\n\x1a\n") || !bytes.Starts_with(12, "IHDR")) return cost;
  const std::optional<uint32_t> width = bytes.Be32(16), height = bytes.Be32(20);
  const std::optional<uint32_t> depth = bytes.U8(24), colour = bytes.U8(25);
  if (!width || !height || !depth || !colour) return cost;
  const bool grey_or_palette = *colour == 0 || *colour == 3;
  // 16-bit samples come out as Grayscale16 or RGBA64; fewer bits as 8-bit grey or palette,
  // or 32-bit RGB.
  uint32_t bits = *depth == 16 ? (*colour == 0 ? 16 : 64) : (grey_or_palette ? 8 : 32);
  bool overlong = false;
  uint64_t offset = 8;
  while (bytes.Has(offset, 12)) {
    const uint64_t length = *bytes.Be32(offset);
    const uint64_t data = offset + 8;
    if (!bytes.Has(data, length)) {
      overlong = !bytes.Starts_with(offset + 4, "IDAT");
      break;
    }
    const std::span<const std::byte> chunk = bytes.Sub(data, length);
    const TBytes body(chunk);
    // Where the compressed part starts after the keyword's zero, and whether there is one.
    std::optional<uint64_t> compressed;
    const uint64_t keyword_end = body.Find(0, std::byte{0});
    if (bytes.Starts_with(offset + 4, "zTXt") || bytes.Starts_with(offset + 4, "iCCP")) {
      compressed = keyword_end + 2;
    } else if (bytes.Starts_with(offset + 4, "iTXt") && body.U8(keyword_end + 1) == 1u) {
      const uint64_t language_end = body.Find(keyword_end + 3, std::byte{0});
      compressed = body.Find(language_end + 1, std::byte{0}) + 1;
    } else if (bytes.Starts_with(offset + 4, "tRNS") && grey_or_palette && *depth != 16) {
      bits = 32;  // transparency makes an 8-bit picture ARGB32
    } else if (bytes.Starts_with(offset + 4, "IEND")) {
      break;
    }
    if (compressed && *compressed <= length && cost.inflated_metadata <= metadata_cap) {
      cost.inflated_metadata += Inflated_size(body.Sub(*compressed, length - *compressed),
                                              metadata_cap - cost.inflated_metadata);
    }
    offset = data + length + 4;
  }
  const uint64_t metadata = cost.inflated_metadata;
  cost = Sized(*width, *height, bits);
  cost.inflated_metadata = metadata;
  cost.overlong_chunk = overlong;
  return cost;
}

// ---- GIF, BMP and icons ------------------------------------------------------------------

// The first frame is drawn on a canvas of the logical screen, clipped to it; a screen of no
// size takes the frame's extent.
TPicture_cost Gif_cost(const TBytes& bytes) {
  if (!bytes.Starts_with(0, "GIF8")) return {};
  const std::optional<uint32_t> screen_width = bytes.Le16(6), screen_height = bytes.Le16(8);
  const std::optional<uint32_t> flags = bytes.U8(10);
  if (!screen_width || !screen_height || !flags) return {};
  if (*screen_width != 0 && *screen_height != 0) return Sized(*screen_width, *screen_height, 32);
  uint64_t offset = 13 + ((*flags & 0x80) ? 3u << ((*flags & 7) + 1) : 0);
  for (;;) {
    const std::optional<uint32_t> block = bytes.U8(offset);
    if (block == 0x21u) {  // extension: label, then sub-blocks up to an empty one
      offset += 2;
      while (const std::optional<uint32_t> size = bytes.U8(offset)) {
        offset += 1 + *size;
        if (*size == 0) break;
      }
      if (!bytes.Has(offset, 1)) break;
    } else if (block == 0x2Cu && bytes.Has(offset, 9)) {
      return Sized(uint64_t(*bytes.Le16(offset + 1)) + *bytes.Le16(offset + 5),
                   uint64_t(*bytes.Le16(offset + 3)) + *bytes.Le16(offset + 7), 32);
    } else {
      break;
    }
  }
  return {};
}

uint32_t Dib_bits(uint32_t bits) { return bits == 1 ? 1 : bits <= 8 ? 8 : 32; }

// A device-independent bitmap's header at offset: width, height (its sign says top-down or
// bottom-up) and bits; stored_height_factor 2 for an icon's image and mask.
TPicture_cost Dib_cost(const TBytes& bytes, uint64_t offset, uint32_t stored_height_factor) {
  const std::optional<uint32_t> header_size = bytes.Le32(offset);
  if (!header_size) return {};
  if (*header_size == 12) {  // OS/2 core header: 16-bit sizes
    const std::optional<uint32_t> width = bytes.Le16(offset + 4), height = bytes.Le16(offset + 6);
    const std::optional<uint32_t> bits = bytes.Le16(offset + 10);
    if (!width || !height || !bits) return {};
    // Signed, as in the longer header: below zero for a picture stored top-down.
    const uint64_t rows = uint64_t(std::abs(int32_t(int16_t(uint16_t(*height)))));
    return Sized(*width, rows / stored_height_factor, Dib_bits(*bits));
  }
  const std::optional<uint32_t> width = bytes.Le32(offset + 4), height = bytes.Le32(offset + 8);
  const std::optional<uint32_t> bits = bytes.Le16(offset + 14);
  if (!width || !height || !bits) return {};
  const auto magnitude = [](uint32_t value) { return uint64_t(std::abs(int64_t(int32_t(value)))); };
  return Sized(magnitude(*width), magnitude(*height) / stored_height_factor, Dib_bits(*bits));
}

TPicture_cost Bmp_cost(const TBytes& bytes) {
  if (!bytes.Starts_with(0, "BM")) return {};
  return Dib_cost(bytes, 14, 1);
}

// The sizes of the bitmap headers there are: OS/2's, Windows' and its later versions.
bool Is_dib_header_size(uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
         size == 124;
}

// The reader reads an icon's first image: a PNG, or a bitmap with its mask.
TPicture_cost Icon_cost(const TBytes& bytes, uint64_t metadata_cap) {
  const std::optional<uint32_t> count = bytes.Le16(4);
  const std::optional<uint32_t> entry_width = bytes.U8(6), entry_height = bytes.U8(7);
  const std::optional<uint32_t> size = bytes.Le32(14), offset = bytes.Le32(18);
  if (!count || *count == 0 || !entry_width || !entry_height || !size || !offset) return {};
  if (!bytes.Has(*offset, 0)) return {};
  const uint64_t available = std::min<uint64_t>(*size, bytes.Size() - *offset);
  const TBytes image(bytes.Sub(*offset, available));
  if (!image.Starts_with(0, "\x89PNG") && !Is_dib_header_size(image.Le32(0).value_or(0))) {
    // A JPEG, a GIF or anything else: no icon reader reads it as a bitmap.
    TPicture_cost cost;
    cost.known = true;
    cost.unknown_icon_image = true;
    return cost;
  }
  TPicture_cost cost =
      image.Starts_with(0, "\x89PNG") ? Png_cost(image, metadata_cap) : Dib_cost(image, 0, 2);
  if (!cost.known) return cost;
  cost.width = std::max<uint64_t>(cost.width, *entry_width ? *entry_width : 256);
  cost.height = std::max<uint64_t>(cost.height, *entry_height ? *entry_height : 256);
  // A bitmap comes out as 32-bit ARGB; a PNG as it would on its own (16-bit samples: 64).
  cost.bits_per_pixel = std::max(32u, cost.bits_per_pixel);
  return cost;
}

}  // namespace

TPicture_cost Read_picture_cost(std::string_view format, std::span<const std::byte> data,
                                uint64_t metadata_cap) {
  const TBytes bytes(data);
  if (format == "jpeg") return Jpeg_cost(bytes);
  if (format == "png") return Png_cost(bytes, metadata_cap);
  if (format == "gif") return Gif_cost(bytes);
  if (format == "bmp") return Bmp_cost(bytes);
  if (format == "ico") return Icon_cost(bytes, metadata_cap);
  return {};
}

uint64_t Image_bytes(uint64_t width, uint64_t height, uint32_t bits_per_pixel) {
  const uint64_t line_bits = Saturating_product(width, bits_per_pixel);
  const uint64_t line_bytes = line_bits >= kSaturated - 31 ? kSaturated : (line_bits + 31) / 32 * 4;
  return Saturating_product(line_bytes, height);
}
