#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "mariadb_option_files.h"

// The client library's own list on Debian: the system's files, the server home's, the user's.
TOption_file_places Option_file_places() {
  TOption_file_places places;
  places.Files << QStringLiteral("/etc/my.cnf") << QStringLiteral("/etc/mysql/my.cnf");
  // Joined as the library joins it: an empty home gives /my.cnf.
  if (const std::optional<QString> server_home = Server_home())
    places.Files << *server_home + QStringLiteral("/my.cnf");
  places.User_file = QDir::home().filePath(QStringLiteral(".my.cnf"));
  places.Files << places.User_file;
  return places;
}

TOption_file_content Read_option_file(const QString& path, qint64 offset) {
  using TKind = TOption_file_content::TKind;
  TOption_file_content content;
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::stat(name.constData(), &info) != 0) return content;  // the library cannot open it either
  if (S_ISDIR(info.st_mode)) {
    content.Kind = TKind::Folder;
    return content;
  }
  if (!S_ISREG(info.st_mode)) {
    content.Kind = TKind::Irregular;
    return content;
  }
  // Without waiting, and checked again once open: the file may have been swapped for a FIFO.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    content.Kind = errno == EACCES ? TKind::No_permission : TKind::Unreadable;
    return content;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    content.Kind = TKind::Irregular;
    return content;
  }
  if (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != offset) {
    ::close(fd);
    content.Kind = TKind::Unreadable;
    return content;
  }
  content.Kind = TKind::Regular;
  const qint64 wanted = TOption_file_content::Max_bytes + 1;
  content.Text.resize(static_cast<qsizetype>(wanted));
  qint64 got = 0;
  while (got < wanted) {
    const ssize_t read = ::read(fd, content.Text.data() + got, static_cast<size_t>(wanted - got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      content.Kind = TKind::Unreadable;
      break;
    }
    if (read == 0) break;
    got += read;
  }
  ::close(fd);
  content.Text.truncate(static_cast<qsizetype>(got));
  return content;
}

TRead_by_others Read_by_others(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {(info.st_mode & S_IRGRP) != 0, (info.st_mode & S_IROTH) != 0};
}
