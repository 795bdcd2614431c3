#include "mariadb_option_files.h"

namespace velm::option_files {

// Windows has no FIFOs or devices among ordinary paths: a file that blocks open() lives only
// under \\.\, which none of the library's option-file folders names.
std::optional<QString> First_irregular() { return std::nullopt; }

}  // namespace velm::option_files
