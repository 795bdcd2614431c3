#pragma once
// The option files the client library reads for a connection, found as it finds them: the
// system's and the user's my.cnf, MARIADB_HOME's (else MYSQL_HOME's), and what they include.
// The library opens each with a blocking open(), which a FIFO or device would hold for ever,
// so they are checked before connecting.

#include <QString>
#include <optional>

namespace velm::option_files {

// The first option file the library would read that exists but is not a regular file (a
// symbolic link counts as what it points to), or nothing when all are regular or absent.
std::optional<QString> First_irregular();

}  // namespace velm::option_files
