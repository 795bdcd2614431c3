#include <QDir>

#include "option_files.h"

// The client library's own list on Debian: the system's files, the server home's, the user's.
TOption_file_places Option_file_places() {
  TOption_file_places places;
  places.Files << QStringLiteral("/etc/my.cnf") << QStringLiteral("/etc/mysql/my.cnf");
  QString server_home = qEnvironmentVariable("MARIADB_HOME");
  if (server_home.isEmpty()) server_home = qEnvironmentVariable("MYSQL_HOME");
  if (!server_home.isEmpty()) places.Files << QDir(server_home).filePath(QStringLiteral("my.cnf"));
  places.User_file = QDir::home().filePath(QStringLiteral(".my.cnf"));
  places.Files << places.User_file;
  return places;
}
