#include "client_library_name.h"

// The name MariaDB Connector/C 3 gives its DLL.
QString Client_library_file_name() { return QStringLiteral("libmariadb.dll"); }

QString Client_library_remedy() {
  return QStringLiteral(
      "установите MariaDB Connector/C для 64-разрядной Windows или положите libmariadb.dll рядом "
      "с программой");
}
