#include "class_velm_image.h"

#include <optional>
#include <string_view>

#include "picture_library.h"
#include "resource_stream.h"
#include "velm_errors.h"

TVelmPointImage::TVelmPointImage(const char16_t* lib_name, const QString& point_name) {
  if (lib_name != nullptr && lib_name[0] != u'\0' && !point_name.isEmpty()) {
    Lib_name = lib_name;
    Point_name = point_name;
  }
}

TVelmPointImage::~TVelmPointImage() {
  Point_name.clear();
  Lib_name = nullptr;
  // A picture still held goes with its holder rather than being lost.
  Picture.reset();
}

TIPicture* TVelmPointImage::Get_picture() {
  // A holder without texts has nothing to ask the library for.
  if (Lib_name == nullptr) return nullptr;
  const TModule_handle library = Open_picture_library(std::u16string_view(Lib_name));
  if (library == nullptr) return nullptr;
  // On failure the new picture is dropped and the held one stays.
  std::unique_ptr<TIPicture> loaded = Load_from_resource(Point_name, library);
  Picture = std::move(loaded);  // an earlier picture not yet freed is released here
  return Picture.get();
}

std::unique_ptr<TIPicture> TVelmPointImage::Load_from_resource(const QString& resource_name,
                                                               TModule_handle library) {
  auto picture = std::make_unique<TIPicture>();
  std::optional<TResourceStream> stream;
  try {
    stream.emplace(library, resource_name, QStringLiteral("JPEG"));
  } catch (const EResNotFound&) {
    return picture;  // no picture for this point: an empty one, without a message
  }
  picture->Load_from_data(stream->Data());
  return picture;
}

bool TVelmPointImage::Free_picture() {
  Picture.reset();
  return true;
}
