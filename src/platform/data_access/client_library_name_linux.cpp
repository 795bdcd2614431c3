#include "client_library_name.h"

// The soname of Connector/C 3, the ABI we build for.
QString Client_library_file_name() { return QStringLiteral("libmariadb.so.3"); }
