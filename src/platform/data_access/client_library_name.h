#pragma once
// The file name of the MariaDB client library (Connector/C 3) on this platform, which the
// data-access layer loads when the first connection opens: through the platform's own search,
// so on Windows beside the program or on the search path.

#include <QString>

QString Client_library_file_name();
