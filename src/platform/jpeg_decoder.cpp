#include "jpeg_decoder.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// ---- Work weights, in about a nanosecond each, measured on a release build here ----------
// A block visit of a Huffman-coded scan costs about 9 ns even when the scan holds no data
// (a frame of empty scans); the same visit of an arithmetic-coded scan up to 220 ns (a
// refinement scan of one coefficient a block). A byte of entropy-coded data costs up to 45 ns
// in a progressive Huffman-coded scan (a progressive photograph), a fifth of that in a
// sequential one (a 24-megapixel baseline photograph of 12.9 MB decodes whole in 0.13 s),
// 200 ns arithmetic-coded (noise). Starting a scan costs about 380 ns (a million scans of an
// 8 x 8 frame), and the output pass (inverse transform, upsampling, colour) up to 260 ns a
// block (a CMYK frame, converted to RGB). They are upper bounds: a valid photograph counts 1.7
// to 3 units for each nanosecond it takes, which the cap in the header allows for.
constexpr uint64_t kHuffman_block = 9;
constexpr uint64_t kArithmetic_block = 220;
constexpr uint64_t kSequential_byte = 9;
constexpr uint64_t kProgressive_byte = 45;
constexpr uint64_t kArithmetic_byte = 200;
constexpr uint64_t kScan_start = 384;
constexpr uint64_t kOutput_block = 260;

// Bytes ahead of the first scan (tables, comments, profiles, camera data) that a valid picture
// may hold; beyond them, reading markers earns no allowance.
constexpr uint64_t kMarker_allowance_bytes = 4 * 1024 * 1024;

// libjpeg's own tables and line buffers, beside the coefficients of a multi-scan frame.
constexpr uint64_t kDecoder_memory = 16 * 1024 * 1024;

// Where the C++ side gets the image's lines; returns nullptr when the image is refused.
using TLines_of = unsigned char* (*)(void* context, int width, int height, bool grey,
                                     size_t* stride);

// Everything the decode touches between setjmp and longjmp: plain data only, so that the
// jump skips no destructor.
struct TJpeg_job {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf exit;
  const unsigned char* data;
  size_t size;
  uint64_t cap;
  uint64_t memory_limit;
  uint64_t work;
  uint64_t forecast;
  uint64_t counted_bytes;  // consumed bytes already counted
  uint64_t frame_blocks;
  // The bits of each coefficient of each component that scans so far have sent: a scan that
  // sends none that is new is one no valid picture needs.
  uint16_t sent[MAX_COMPONENTS][DCTSIZE2];
  int scan;
  bool useful_scan;
  bool output_phase;
  bool single_scan;
  bool over_budget;
  bool refused_size;
  int message_code;
  TLines_of lines_of;
  void* context;
};

TJpeg_job* Job_of(j_common_ptr info) { return static_cast<TJpeg_job*>(info->client_data); }

[[noreturn]] void Error_exit(j_common_ptr info) {
  TJpeg_job* job = Job_of(info);
  job->message_code = info->err->msg_code;
  std::longjmp(job->exit, 1);
}

// Warnings (corrupt data, empty scans, stray bytes before a marker) are not shown; their
// cost is in the work count.
void Emit_message(j_common_ptr, int) {}
void Output_message(j_common_ptr) {}

uint64_t Blocks_in_scan_row(const jpeg_decompress_struct& info) {
  uint64_t blocks = 0;
  for (int c = 0; c < info.comps_in_scan; ++c) {
    const jpeg_component_info* component = info.cur_comp_info[c];
    blocks += uint64_t(component->width_in_blocks) * uint64_t(component->v_samp_factor);
  }
  return blocks;
}

uint64_t Consumed_bytes(const TJpeg_job& job) {
  return job.size - (job.info.src ? job.info.src->bytes_in_buffer : 0);
}

uint64_t Byte_weight(const jpeg_decompress_struct& info) {
  if (info.arith_code) return kArithmetic_byte;
  return info.progressive_mode ? kProgressive_byte : kSequential_byte;
}

uint64_t Block_weight(const jpeg_decompress_struct& info) {
  return info.arith_code ? kArithmetic_block : kHuffman_block;
}

// Marks what the current scan sends: a first scan every bit from Al up of its band, a
// refinement scan bit Al alone. Returns whether any of it is new.
bool Marks_new_bits(TJpeg_job& job) {
  const jpeg_decompress_struct& info = job.info;
  if (info.Al < 0 || info.Al > 15 || info.Ss < 0 || info.Se >= DCTSIZE2 || info.Ss > info.Se) {
    return false;  // the library refuses such a scan itself
  }
  const uint16_t bits = info.Ah == 0 ? uint16_t(0xFFFFu << info.Al) : uint16_t(1u << info.Al);
  bool added = false;
  for (int c = 0; c < info.comps_in_scan; ++c) {
    const int index = info.cur_comp_info[c]->component_index;
    if (index < 0 || index >= MAX_COMPONENTS) continue;
    for (int k = info.Ss; k <= info.Se; ++k) {
      uint16_t& sent = job.sent[index][k];
      added = added || (bits & ~sent) != 0;
      sent = uint16_t(sent | bits);
    }
  }
  return added;
}

// Counts work; what a valid picture needs also counts toward the forecast.
void Charge(TJpeg_job& job, uint64_t work, bool needed) {
  job.work += work;
  if (needed) job.forecast += work;
}

void Check_budget(TJpeg_job& job) {
  if (job.work > Work_budget(job.forecast, job.cap)) {
    job.over_budget = true;
    Error_exit(reinterpret_cast<j_common_ptr>(&job.info));
  }
}

// Called before each row of each input scan and before each call for output lines.
void Monitor(j_common_ptr common) {
  TJpeg_job* job = Job_of(common);
  const jpeg_decompress_struct& info = job->info;
  const uint64_t consumed = Consumed_bytes(*job);
  if (job->scan < 0) {
    // The markers ahead of the first scan, read before any call: a valid picture's fill an
    // allowance, the rest count as work alone.
    const uint64_t weight = Byte_weight(info);
    Charge(*job, weight * std::min(consumed, kMarker_allowance_bytes), true);
    Charge(*job, weight * (consumed - std::min(consumed, kMarker_allowance_bytes)), false);
    job->counted_bytes = consumed;
  }
  if (info.input_scan_number != job->scan) {
    job->scan = info.input_scan_number;
    job->useful_scan = Marks_new_bits(*job);
    Charge(*job, kScan_start, job->useful_scan);
  }
  if (consumed > job->counted_bytes) {
    Charge(*job, Byte_weight(info) * (consumed - job->counted_bytes), job->useful_scan);
    job->counted_bytes = consumed;
  }
  if (!job->output_phase) {
    Charge(*job, Block_weight(info) * Blocks_in_scan_row(info), job->useful_scan);
  }
  Check_budget(*job);
}

// A single scan is decoded as the lines are asked for: its block visits count here.
void Count_output_lines(TJpeg_job& job, JDIMENSION lines) {
  if (job.info.output_height == 0) return;
  const uint64_t weight = kOutput_block + (job.single_scan ? Block_weight(job.info) : 0);
  Charge(job, weight * job.frame_blocks * lines / job.info.output_height, true);
}

// x / 255 for x up to 255 * 255, without a division.
unsigned Over_255(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }

// Adobe's CMYK is stored inverted; as Qt does, a pixel's colour is each ink times black.
void Cmyk_to_rgb32(unsigned char* line, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned char* pixel = line + 4 * x;
    const unsigned k = pixel[3];
    const unsigned red = Over_255(pixel[0] * k), green = Over_255(pixel[1] * k);
    const unsigned blue = Over_255(pixel[2] * k);
    pixel[0] = static_cast<unsigned char>(blue);
    pixel[1] = static_cast<unsigned char>(green);
    pixel[2] = static_cast<unsigned char>(red);
    pixel[3] = 0xFF;
  }
}

// The whole decode, C-style: no object with a destructor is alive while libjpeg may jump.
// Returns false when the decode ended through the error exit.
bool Run(TJpeg_job& job) {
  if (setjmp(job.exit) != 0) {
    jpeg_destroy_decompress(&job.info);
    return false;
  }
  jpeg_create_decompress(&job.info);
  job.info.progress = &job.progress;
  job.info.mem->max_memory_to_use = long(job.memory_limit);
  jpeg_mem_src(&job.info, job.data, static_cast<unsigned long>(job.size));
  // No markers are saved: the program uses none, and a long saved list costs time.
  jpeg_read_header(&job.info, TRUE);
  const bool grey = job.info.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
  job.info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_calc_output_dimensions(&job.info);
  for (int c = 0; c < job.info.num_components; ++c) {
    const jpeg_component_info& component = job.info.comp_info[c];
    job.frame_blocks += uint64_t(component.width_in_blocks) * component.height_in_blocks;
  }
  size_t stride = 0;
  unsigned char* lines = job.lines_of(job.context, int(job.info.output_width),
                                      int(job.info.output_height), grey, &stride);
  if (lines == nullptr) {
    job.refused_size = true;
    jpeg_destroy_decompress(&job.info);
    return false;
  }
  job.single_scan = !jpeg_has_multiple_scans(&job.info);
  jpeg_start_decompress(&job.info);
  job.output_phase = true;
  while (job.info.output_scanline < job.info.output_height) {
    JSAMPROW row = lines + stride * job.info.output_scanline;
    const JDIMENSION read = jpeg_read_scanlines(&job.info, &row, 1);
    if (read == 0) break;  // cannot happen with a memory source: it never suspends
    if (cmyk) Cmyk_to_rgb32(row, job.info.output_width);
    Count_output_lines(job, read);
  }
  // What follows the last line (trailing markers) is of no use to the picture.
  jpeg_destroy_decompress(&job.info);
  return true;
}

struct TImage_context {
  const TPicture_limits* limits;
  QImage image;
};

unsigned char* Lines_of(void* context, int width, int height, bool grey, size_t* stride) {
  auto* target = static_cast<TImage_context*>(context);
  if (!target->limits->Fits(uint64_t(width), uint64_t(height), grey ? 8 : 32)) return nullptr;
  try {
    target->image = QImage(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (target->image.isNull()) return nullptr;
  *stride = size_t(target->image.bytesPerLine());
  return target->image.bits();
}

}  // namespace

TDecoded Decode_jpeg(std::span<const std::byte> bytes, const TPicture_limits& limits,
                     uint64_t coefficient_limit) {
  TImage_context context{&limits, {}};
  TJpeg_job job;
  std::memset(static_cast<void*>(&job), 0, sizeof job);
  job.info.err = jpeg_std_error(&job.error);
  job.error.error_exit = Error_exit;
  job.error.emit_message = Emit_message;
  job.error.output_message = Output_message;
  job.progress.progress_monitor = Monitor;
  job.data = reinterpret_cast<const unsigned char*>(bytes.data());
  job.size = bytes.size();
  job.cap = kMax_jpeg_work;
  job.scan = -1;
  job.memory_limit = coefficient_limit == 0
                         ? 0
                         : std::min<uint64_t>(coefficient_limit + kDecoder_memory, LONG_MAX);
  job.info.client_data = &job;  // kept by jpeg_create_decompress, used by its error exit
  job.lines_of = Lines_of;
  job.context = &context;
  if (!Run(job) || job.over_budget) {
    const bool memory = job.refused_size || job.message_code == JERR_OUT_OF_MEMORY ||
                        job.message_code == JERR_NO_BACKING_STORE;
    return {{},
            memory && !job.over_budget ? TDecode_failure::no_memory : TDecode_failure::no_image,
            job.work,
            job.forecast};
  }
  return {std::move(context.image), TDecode_failure::none, job.work, job.forecast};
}
