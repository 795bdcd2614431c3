#include <QCoreApplication>
#include <QDir>

#include "option_files.h"

// The client library's own list on Windows: the Windows folder, C:\, the program's folder and
// the server home's, my.ini before my.cnf in each; a user writes the one beside the program.
TOption_file_places Option_file_places() {
  QStringList folders;
  const QString windows = qEnvironmentVariable("WINDIR");
  if (!windows.isEmpty()) folders << windows;
  folders << QStringLiteral("C:/") << QCoreApplication::applicationDirPath();
  QString server_home = qEnvironmentVariable("MARIADB_HOME");
  if (server_home.isEmpty()) server_home = qEnvironmentVariable("MYSQL_HOME");
  if (!server_home.isEmpty()) folders << server_home;
  TOption_file_places places;
  for (const QString& folder : folders)
    places.Files << QDir(folder).filePath(QStringLiteral("my.ini"))
                 << QDir(folder).filePath(QStringLiteral("my.cnf"));
  places.User_file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("my.ini"));
  return places;
}
