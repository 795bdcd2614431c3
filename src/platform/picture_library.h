#pragma once
// Opens the picture library the way the picture holder needs it, and when it cannot, says why
// in the log (category velm.pictures): the folders searched and what was wrong with the file.
// The window says nothing; a missing picture library is no error of the user's.

#include <QLoggingCategory>
#include <string_view>

#include "resource_library.h"

Q_DECLARE_LOGGING_CATEGORY(lcPictures)

// nullptr, after a warning, when the library is missing or is not one.
TModule_handle Open_picture_library(std::u16string_view file_name);
