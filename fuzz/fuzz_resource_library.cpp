// Arbitrary bytes as a picture library: opened from memory, then a few lookups. The reader
// must refuse or answer; it may never read outside the bytes (ASan watches).

#include <cstdint>
#include <vector>

#include "resource_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::byte> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = std::byte(data[i]);
  const TResource_library_ptr library = Open_image(std::move(image));
  if (!library) return 0;
  static const std::u16string_view kNames[] = {u"PL1_r", u"point_bane", u"#1", u"#32512", u"X"};
  size_t total = 0;
  for (std::u16string_view type : {std::u16string_view(u"JPEG"), std::u16string_view(u"#10")}) {
    for (std::u16string_view name : kNames) {
      if (const auto bytes = Find_resource(library.get(), type, name)) {
        for (std::byte b : *bytes) total += size_t(b);  // touch every byte handed out
      }
    }
  }
  static volatile size_t sink = 0;
  sink = sink + total;
  return 0;
}
