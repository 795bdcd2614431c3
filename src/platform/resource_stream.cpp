#include "resource_stream.h"

#include "velm_errors.h"

namespace {

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

TResourceStream::TResourceStream(TModule_handle module, const QString& name, const QString& type) {
  const std::optional<std::vector<std::byte>> bytes = Find_resource(module, View(type), View(name));
  if (!bytes) throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
  data_ = QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
}
