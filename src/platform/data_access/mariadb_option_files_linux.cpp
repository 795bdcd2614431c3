#include "mariadb_option_files.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringList>

namespace velm::option_files {
namespace {

// Bounds on following includes, which come from files anyone with write access may shape: the
// depth of nesting and the files looked at in all (the library's own nesting is far shallower),
// and the bytes read of one file (option files are a few kilobytes).
constexpr int kMax_depth = 10;
constexpr int kMax_files = 256;
constexpr qint64 kMax_file_bytes = 1024 * 1024;

enum class TKind { Absent, Regular, Other };

TKind Kind_of(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return TKind::Absent;
  return S_ISREG(info.st_mode) ? TKind::Regular : TKind::Other;
}

class TWalk {
 public:
  std::optional<QString> Check(const QString& path, int depth) {
    if (depth > kMax_depth || ++files_ > kMax_files) return std::nullopt;
    const TKind kind = Kind_of(path);
    if (kind == TKind::Absent) return std::nullopt;
    if (kind == TKind::Other) return path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;  // the library skips it too
    const QByteArray text = file.read(kMax_file_bytes);
    for (const QByteArray& raw : text.split('\n')) {
      const QByteArray line = raw.trimmed();
      if (line.startsWith("!includedir")) {
        const QString folder = QFile::decodeName(line.mid(11).trimmed());
        if (folder.isEmpty()) continue;
        // This library reads my.cnf of the folder; others read every *.cnf in it.
        QStringList names{QStringLiteral("my.cnf")};
        const QStringList cnf = QDir(folder).entryList({QStringLiteral("*.cnf")},
                                                       QDir::AllEntries | QDir::System, QDir::Name);
        for (const QString& name : cnf) {
          if (name != names.first()) names.append(name);
        }
        for (const QString& name : names) {
          if (auto found = Check(folder + QLatin1Char('/') + name, depth + 1)) return found;
        }
      } else if (line.startsWith("!include")) {
        const QString included = QFile::decodeName(line.mid(8).trimmed());
        if (included.isEmpty()) continue;
        if (auto found = Check(included, depth + 1)) return found;
      }
    }
    return std::nullopt;
  }

 private:
  int files_ = 0;
};

}  // namespace

std::optional<QString> First_irregular() {
  QStringList roots{QStringLiteral("/etc/my.cnf"), QStringLiteral("/etc/mysql/my.cnf")};
  QString home = qEnvironmentVariable("MARIADB_HOME");
  if (home.isEmpty()) home = qEnvironmentVariable("MYSQL_HOME");
  if (!home.isEmpty()) roots.append(home + QStringLiteral("/my.cnf"));
  const QString user_home = qEnvironmentVariable("HOME");
  if (!user_home.isEmpty()) roots.append(user_home + QStringLiteral("/.my.cnf"));
  TWalk walk;
  for (const QString& root : roots) {
    if (auto found = walk.Check(root, 0)) return found;
  }
  return std::nullopt;
}

}  // namespace velm::option_files
