#pragma once
// Contract checks: every check of the model goes through VELM_ASSERT, which throws
// EAssertionFailed with "message (file, line N)", file being the source's base name.

#include <QString>

namespace velm {
[[noreturn]] void Assertion_failed(const QString& message, const char* file, int line);
QString Source_base_name(const char* file);
}  // namespace velm

#define VELM_ASSERT(condition, message)                                        \
  do {                                                                         \
    if (!(condition)) ::velm::Assertion_failed((message), __FILE__, __LINE__); \
  } while (false)
