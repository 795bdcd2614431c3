#pragma once
// What the picture decoders share: the outcome a decoder reports, the bound on the image it may
// allocate, and the rule its work budget follows. Each decoder counts its own work as it runs
// and forecasts, from the picture's own declared shape, what a valid picture of that shape
// costs; it gives up once the count leaves that forecast by the multiple below, or passes its
// overall cap, so that one picture cannot hold the GUI thread.

#include <QImage>
#include <cstdint>

enum class TDecode_failure { none, no_memory, no_image };

struct TDecoded {
  QImage image;
  TDecode_failure failure = TDecode_failure::none;
  // The work the decoder counted and what it forecast for a valid picture of the same shape,
  // in the decoder's own units: for the tests and the benchmark.
  uint64_t work = 0;
  uint64_t forecast = 0;
};

// The largest image a decoder may allocate, in bytes; 0 means no limit.
struct TPicture_limits {
  uint64_t pixel_bytes = 0;
  // Whether an image of that size and depth fits (counted as the reader counts, at least 32
  // bits a pixel).
  bool Fits(uint64_t width, uint64_t height, uint32_t bits_per_pixel) const;
};

// How far the counted work may leave the forecast. Valid pictures count at most 1.0 times
// their forecast (measured on every picture of the valid-picture table: the forecast is the
// same count restricted to work a valid picture needs), so any multiple above 1 shows them all;
// what the multiple bounds is the worst a hostile picture can add, so it is small. 2 leaves an
// encoder room for redundant passes as long as the needed ones, and ends a flood of empty JPEG
// scans (the hostile table's: up to a million) within 35 ms, after no more work than a valid
// frame of that shape.
inline constexpr uint64_t kWork_multiple = 2;

// Below this much counted work (about a millisecond here) no picture is refused for leaving its
// forecast: a tiny picture's fixed costs are all the forecast there is.
inline constexpr uint64_t kWork_floor = 1'000'000;

// The budget a decoder applies: the multiple of what it forecast so far, within its cap.
uint64_t Work_budget(uint64_t forecast, uint64_t cap);
