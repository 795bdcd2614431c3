#include "png_decoder.h"

#include <png.h>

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

struct TPng_source {
  const unsigned char* data;
  size_t size;
  size_t offset;
};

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
TOutcome Run(png_structp png, png_infop info, TPng_image& target) {
  if (setjmp(png_jmpbuf(png)) != 0) return TOutcome::failed;
  png_set_chunk_malloc_max(png, kMax_chunk_bytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped_chunks, kSkipped_chunk_count);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const QImage::Format format = Set_transformations(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t bits = uint32_t(QImage::toPixelFormat(format).bitsPerPixel());
  if (!target.limits->Fits(width, height, bits)) return TOutcome::refused_size;
  if (!Make_image(target, width, height, format)) return TOutcome::refused_size;
  const size_t line_bytes = png_get_rowbytes(png, info);
  if (line_bytes > size_t(target.image.bytesPerLine())) return TOutcome::failed;
  uint64_t work = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 line = 0; line < height; ++line) {
      work += passes == 1 || In_pass(pass, line) ? line_bytes : kSkipped_line;
      if (work > kMax_png_work) return TOutcome::too_much_work;
      png_read_row(png, target.image.scanLine(int(line)), nullptr);
    }
  }
  return TOutcome::shown;
}

}  // namespace

TDecoded Decode_png(std::span<const std::byte> bytes, const TPicture_limits& limits) {
  TPng_source source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  TPng_image target{&limits, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (png == nullptr) return {{}, TDecode_failure::no_memory};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {{}, TDecode_failure::no_memory};
  }
  png_set_read_fn(png, &source, Read);
  const TOutcome outcome = Run(png, info, target);
  png_destroy_read_struct(&png, &info, nullptr);
  switch (outcome) {
    case TOutcome::shown:
      return {std::move(target.image), TDecode_failure::none};
    case TOutcome::refused_size:
      return {{}, TDecode_failure::no_memory};
    default:
      return {{}, TDecode_failure::no_image};
  }
}
