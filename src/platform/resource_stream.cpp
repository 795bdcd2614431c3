#include "resource_stream.h"

#include "ipicture.h"
#include "velm_errors.h"

namespace {

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

TResourceStream::TResourceStream(TModule_handle module, const QString& name, const QString& type) {
  const std::optional<TResource_range> range = Find_resource_range(module, View(type), View(name));
  const auto not_found = [&] {
    return EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
  };
  if (!range) throw not_found();
  // A stream's resource is a picture's bytes: one larger than any picture is refused as the
  // picture refuses it, before a byte of it is read.
  if (range->size > uint64_t(TIPicture::Max_encoded_bytes())) {
    throw EInvalidGraphic(QStringLiteral("Could not allocate memory for image"));
  }
  data_.resize(qsizetype(range->size));
  if (!Read_resource(module, View(type), View(name), *range,
                     std::span(reinterpret_cast<std::byte*>(data_.data()), size_t(data_.size())))) {
    data_.clear();
    throw not_found();
  }
}
