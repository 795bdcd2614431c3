#pragma once
// The MariaDB client library (Connector/C), loaded when the first connection opens and not at
// program start, so that a run that never connects does not load it nor the TLS libraries it
// needs. mariadb_client_library.cpp defines the Connector/C entry points the data-access layer
// calls; each forwards to the loaded library. The library stays loaded until the process ends.

#include <QString>

class TMariadb_client_library {
 public:
  // Loads the library and resolves every forwarded entry point; later calls return at once.
  // Throws EUniError naming the library when it cannot be loaded or lacks an entry point;
  // a later call tries again.
  static void Load();
  static bool Loaded();

  // The file name or path handed to the loader; only before the library is loaded.
  static QString File_name();
  static void Set_file_name(const QString& file_name);
};
