#include "client_library_name.h"

// The name MariaDB Connector/C 3 gives its DLL.
QString Client_library_file_name() { return QStringLiteral("libmariadb.dll"); }
