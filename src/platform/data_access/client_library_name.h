#pragma once
// The file name of the MariaDB client library (Connector/C 3) on this platform, which the
// data-access layer loads when the first connection opens: through the platform's own search,
// so on Windows beside the program or on the search path.

#include <QString>

QString Client_library_file_name();

// What the user does when the library cannot be loaded, in the words of the error line: on
// Linux the package that brings it, on Windows where to put its DLL.
QString Client_library_remedy();
