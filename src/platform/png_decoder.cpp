#include "png_decoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace {

// A line call that is not in the current interlace pass costs libpng little: counted as
// this many bytes.
constexpr uint64_t kSkipped_line = 16;

// Memory libpng may take for one chunk's data: the chunks still read (palette,
// transparency, header) are far smaller; image data is read in pieces, not whole.
constexpr png_alloc_size_t kMax_chunk_bytes = 1024 * 1024;

// The ancillary chunks skipped unread: texts and profiles inflate, the rest are unused.
const png_byte kSkipped_chunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0hIST\0pCAL\0sCAL\0";
constexpr int kSkipped_chunk_count = 9;

// Encoded bytes cost libpng far less than the lines it makes (inflating and checking them):
// one unit of work for this many.
constexpr uint64_t kInput_bytes_a_unit = 8;

// Encoded bytes a valid picture holds besides its image data: headers, palette, the chunks
// skipped unread (texts and profiles, which the header check bounds at 4 MiB inflated).
constexpr uint64_t kInput_allowance_bytes = 5 * 1024 * 1024;

// The bytes and the work so far: the Read callback checks the budget too, since libpng may
// read much data for one line.
struct TPng_source {
  const unsigned char* data;
  size_t size;
  size_t offset;
  uint64_t line_work;        // image line bytes made, also what a valid picture needs
  uint64_t input_allowance;  // encoded bytes a valid picture of this shape can hold
  bool over_budget;
};

uint64_t Work_of(const TPng_source& source) {
  return source.line_work + source.offset / kInput_bytes_a_unit;
}

uint64_t Forecast_of(const TPng_source& source) {
  return source.line_work +
         std::min<uint64_t>(source.offset, source.input_allowance) / kInput_bytes_a_unit;
}

bool Over_budget(TPng_source& source) {
  source.over_budget = Work_of(source) > Work_budget(Forecast_of(source), kMax_png_work);
  return source.over_budget;
}

struct TPng_image {
  const TPicture_limits* limits;
  QImage image;
};

[[noreturn]] void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warning(png_structp, png_const_charp) {}

void Read(png_structp png, png_bytep out, size_t length) {
  auto* source = static_cast<TPng_source*>(png_get_io_ptr(png));
  if (length > source->size - source->offset) png_error(png, "cut short");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
  if (Over_budget(*source)) png_error(png, "too much work");
}

bool In_pass(int pass, png_uint_32 line) {
  static const png_uint_32 start[7] = {0, 0, 4, 0, 2, 0, 1};
  static const png_uint_32 step[7] = {8, 8, 8, 4, 4, 2, 2};
  return line >= start[pass] && (line - start[pass]) % step[pass] == 0;
}

// The image's layout after libpng's transformations, and the QImage format that holds it.
QImage::Format Set_transformations(png_structp png, png_infop info) {
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_GRAY && !transparency) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_swap(png);
    return depth == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
  }
  png_set_expand(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  if (!alpha) png_set_filler(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  if (depth == 16) {
    png_set_swap(png);
    return alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
  }
  return alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
}

bool Make_image(TPng_image& target, png_uint_32 width, png_uint_32 height, QImage::Format format) {
  try {
    target.image = QImage(int(width), int(height), format);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return !target.image.isNull();
}

enum class TOutcome { shown, refused_size, too_much_work, failed };

// The whole decode, C-style: nothing with a destructor is created between png_create and
// the last call that may jump, apart from the image, which lives in the caller's frame.
TOutcome Run(png_structp png, png_infop info, TPng_image& target, TPng_source& source) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return source.over_budget ? TOutcome::too_much_work : TOutcome::failed;
  }
  // Until the header is read, only its allowance.
  source.input_allowance = kInput_allowance_bytes;
  png_set_chunk_malloc_max(png, kMax_chunk_bytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped_chunks, kSkipped_chunk_count);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // The image data a valid picture holds: its lines with their filter bytes, stored
  // uncompressed at worst; twice that leaves room for the filter bytes of an interlaced
  // picture's seven passes and for an encoder's chunk and zlib framing.
  const uint64_t file_line_bytes = png_get_rowbytes(png, info);
  source.input_allowance += (file_line_bytes + 8) * uint64_t(height) * 2;
  const QImage::Format format = Set_transformations(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t bits = uint32_t(QImage::toPixelFormat(format).bitsPerPixel());
  if (!target.limits->Fits(width, height, bits)) return TOutcome::refused_size;
  if (!Make_image(target, width, height, format)) return TOutcome::refused_size;
  const size_t line_bytes = png_get_rowbytes(png, info);
  if (line_bytes > size_t(target.image.bytesPerLine())) return TOutcome::failed;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 line = 0; line < height; ++line) {
      source.line_work += passes == 1 || In_pass(pass, line) ? line_bytes : kSkipped_line;
      if (Over_budget(source)) return TOutcome::too_much_work;
      png_read_row(png, target.image.scanLine(int(line)), nullptr);
    }
  }
  return TOutcome::shown;
}

}  // namespace

TDecoded Decode_png(std::span<const std::byte> bytes, const TPicture_limits& limits) {
  TPng_source source{
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, 0, 0, false};
  TPng_image target{&limits, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (png == nullptr) return {{}, TDecode_failure::no_memory};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {{}, TDecode_failure::no_memory};
  }
  png_set_read_fn(png, &source, Read);
  const TOutcome outcome = Run(png, info, target, source);
  png_destroy_read_struct(&png, &info, nullptr);
  const uint64_t work = Work_of(source), forecast = Forecast_of(source);
  switch (outcome) {
    case TOutcome::shown:
      return {std::move(target.image), TDecode_failure::none, work, forecast};
    case TOutcome::refused_size:
      return {{}, TDecode_failure::no_memory, work, forecast};
    default:
      return {{}, TDecode_failure::no_image, work, forecast};
  }
}
