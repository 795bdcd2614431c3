/*
 * Turns the search report that Load_library fills into one warning, worded by whether a file was
 * located at all.
 */
#include "picture_library.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcPictures, "velm.pictures")

namespace {

QString Text(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

// Called only once a file was located, so the last text is just a fallback.
const char* Reason(TLibrary_failure failure) {
  if (failure == TLibrary_failure::Unreadable) return "cannot be read";
  if (failure == TLibrary_failure::Too_large) {
    return "is larger than any picture library (256 MiB)";
  }
  if (failure == TLibrary_failure::Not_a_library) {
    return "is not a PE library (its headers are not those of one)";
  }
  return "was not found";
}

}  // namespace

TModule_handle Open_picture_library(std::u16string_view file_name) {
  TLibrary_search search;
  // Load_library's own table keeps the library open; callers must not free the handle.
  const TModule_handle library = Load_library(file_name, &search);
  if (library != nullptr) return library;
  QStringList folders;
  for (const std::filesystem::path& folder : search.folders) folders << Text(folder);
  const QString name = QString::fromStdU16String(std::u16string(file_name));
  // An empty name also ends here, with no folders listed.
  if (search.failure == TLibrary_failure::Not_found) {
    qCWarning(lcPictures).noquote()
        << QStringLiteral("Picture library \"%1\" not found; searched: %2")
               .arg(name, folders.join(QStringLiteral(", ")));
  } else {
    // Other failures arise after search.file is set. One arg call fills all places, so a "%1"
    // inside a path stays literal.
    qCWarning(lcPictures).noquote()
        << QStringLiteral("Picture library \"%1\" found as %2 %3; searched: %4")
               .arg(name, Text(search.file), QString::fromLatin1(Reason(search.failure)),
                    folders.join(QStringLiteral(", ")));
  }
  return nullptr;
}
