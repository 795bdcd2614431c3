#include "client_library_name.h"

// The soname of Connector/C 3, the ABI we build for.
QString Client_library_file_name() { return QStringLiteral("libmariadb.so.3"); }

QString Client_library_remedy() {
  return QStringLiteral("её устанавливает пакет libmariadb3 (apt install libmariadb3)");
}
