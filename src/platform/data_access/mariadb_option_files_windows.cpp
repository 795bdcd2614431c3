#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "mariadb_option_files.h"

// The client library's own list on Windows: the Windows folder, C:\, the program's folder and
// the server home's, my.ini before my.cnf in each; a user writes the one beside the program.
TOption_file_places Option_file_places() {
  QStringList folders;
  const QString windows = qEnvironmentVariable("WINDIR");
  if (!windows.isEmpty()) folders << windows;
  folders << QStringLiteral("C:/") << QCoreApplication::applicationDirPath();
  if (const std::optional<QString> server_home = Server_home()) folders << *server_home;
  TOption_file_places places;
  for (const QString& folder : folders)
    places.Files << QDir(folder).filePath(QStringLiteral("my.ini"))
                 << QDir(folder).filePath(QStringLiteral("my.cnf"));
  places.User_file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("my.ini"));
  return places;
}

// Windows has no FIFOs or devices among ordinary paths: a file that blocks open() lives only
// under \\.\, which none of the library's option-file folders names.
TOption_file_content Read_option_file(const QString& path, qint64 offset) {
  using TKind = TOption_file_content::TKind;
  TOption_file_content content;
  const QFileInfo info(path);
  if (!info.exists()) return content;
  if (info.isDir()) {
    content.Kind = TKind::Folder;
    return content;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    content.Kind = info.isReadable() ? TKind::Unreadable : TKind::No_permission;
    return content;
  }
  if (!file.seek(offset)) {
    content.Kind = TKind::Unreadable;
    return content;
  }
  content.Kind = TKind::Regular;
  content.Text = file.read(TOption_file_content::Max_bytes + 1);
  return content;
}

// Who reads a file is its access list's business on Windows, which the mode bits Qt reports
// there do not show.
TRead_by_others Read_by_others(const QString&) { return {}; }
