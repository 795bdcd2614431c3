/*
 * Builds the error's two texts; message_ comes first, since utf8_ is converted from it.
 */
#include "velm_errors.h"

#include <utility>

EVelmError::EVelmError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
