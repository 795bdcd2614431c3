#pragma once
// What a picture's own header says its decoding will cost, read from the encoded bytes before
// any decoder runs: the image the reader will make (size and depth, as the reader lays it out),
// the passes a JPEG's scans make over its frame, and what a PNG's compressed metadata inflates
// to. Plain C++ (zlib for the inflating), so that it can be fuzzed and tested on its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct TPicture_cost {
  bool known = false;  // the header was read as far as the image's size
  uint64_t width = 0;
  uint64_t height = 0;
  uint32_t bits_per_pixel = 0;  // of the image the reader makes, not of the file
  // JPEG: the blocks all scans visit together, each scan counted as at least
  // kScan_overhead_blocks, for the fixed cost of starting a scan.
  uint64_t scan_work = 0;
  // The same for the scans that send a coefficient's bit no earlier scan sent: what a valid
  // picture of this shape can need.
  uint64_t useful_scan_work = 0;
  uint32_t scans = 0;
  // JPEG of more than one scan: the decoder keeps every block's coefficients of the whole
  // frame (128 bytes a block) until the last scan.
  uint64_t coefficient_bytes = 0;
  // PNG (and a PNG inside an icon): the bytes the compressed text and colour-profile chunks
  // inflate to, counted up to the cap given (a count above the cap means "more").
  uint64_t inflated_metadata = 0;
  // PNG: a chunk other than image data claims more bytes than there are. The decoder
  // allocates what a chunk claims before reading it: up to 2 GiB for a few bytes of file.
  bool overlong_chunk = false;
  // Icon: its image is neither a PNG nor a bitmap (a JPEG, a GIF), which no reader shows.
  bool unknown_icon_image = false;
};

// A scan costs the decoder about as much as visiting this many blocks before it reads any.
inline constexpr uint64_t kScan_overhead_blocks = 64;

// format: "jpeg", "png", "gif", "bmp" or "ico"; other names are not known (known false).
TPicture_cost Read_picture_cost(std::string_view format, std::span<const std::byte> bytes,
                                uint64_t metadata_cap);

// The bytes the reader's image takes: lines padded to 32 bits, as QImage lays them out;
// saturates instead of wrapping.
uint64_t Image_bytes(uint64_t width, uint64_t height, uint32_t bits_per_pixel);
