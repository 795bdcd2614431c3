#include "option_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Option files are a few lines long; these bound what a hostile or looping set of files costs.
constexpr qint64 kMax_file_bytes = 1 << 20;
constexpr int kMax_include_depth = 10;
constexpr int kMax_files = 100;

// The groups the client library reads for its "client" group.
bool Is_client_group(const QString& group) {
  return group == QLatin1String("client") || group == QLatin1String("client-server") ||
         group == QLatin1String("client-mariadb");
}

// An option's value as the library takes it: without a trailing comment and without quotes.
QString Option_value(QString value) {
  for (qsizetype at = 1; at < value.size(); ++at) {
    if (value[at] == QLatin1Char('#') && value[at - 1].isSpace()) {
      value.truncate(at);
      break;
    }
  }
  value = value.trimmed();
  if (value.size() >= 2 &&
      (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  return value;
}

bool Is_port(const QString& value) {
  if (value.isEmpty() || value.size() > 5) return false;
  for (const QChar c : value)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  const int port = value.toInt();
  return port >= 1 && port <= 65535;
}

class TOption_file_reader {
 public:
  explicit TOption_file_reader(TOption_files_report& report) : report_(report) {}

  // False once a fault is found: the report then names it and reading stops.
  bool Read(const QString& path, int depth) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) return true;
    if (depth > kMax_include_depth || ++files_ > kMax_files)
      return Fail(QStringLiteral("файл параметров %1: слишком много вложенных !include").arg(path));
    if (info.size() > kMax_file_bytes)
      return Fail(
          QStringLiteral("файл параметров %1 больше %2 КиБ").arg(path).arg(kMax_file_bytes / 1024));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return Fail(QStringLiteral("файл параметров %1 не читается: %2")
                      .arg(path, info.isReadable() ? QStringLiteral("ошибка чтения")
                                                   : QStringLiteral("нет права на чтение")));
    const QByteArray bytes = file.read(kMax_file_bytes + 1);
    if (bytes.size() > kMax_file_bytes)
      return Fail(
          QStringLiteral("файл параметров %1 больше %2 КиБ").arg(path).arg(kMax_file_bytes / 1024));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    QString group;
    for (qsizetype index = 0; index < lines.size(); ++index) {
      const QString line = lines[index].trimmed();
      const auto at_line = [&](const QString& what) {
        return Fail(
            QStringLiteral("файл параметров %1, строка %2: %3").arg(path).arg(index + 1).arg(what));
      };
      if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
        continue;
      if (line.startsWith(QLatin1String("!includedir"))) {
        if (!Read_folder(line.mid(11).trimmed(), depth + 1)) return false;
        continue;
      }
      if (line.startsWith(QLatin1String("!include"))) {
        if (!Read(line.mid(8).trimmed(), depth + 1)) return false;
        continue;
      }
      if (line.startsWith(QLatin1Char('['))) {
        const qsizetype end = line.indexOf(QLatin1Char(']'));
        if (end < 0) return at_line(QStringLiteral("заголовок группы без «]»"));
        group = line.mid(1, end - 1).trimmed().toLower();
        continue;
      }
      if (group.isEmpty())
        return at_line(QStringLiteral("параметр до первой группы, клиент не читает такой файл"));
      if (!Is_client_group(group)) continue;
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      const QString key =
          line.left(equals).trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
      const QString value = equals < 0 ? QString() : Option_value(line.mid(equals + 1));
      if (key == QLatin1String("port") && !Is_port(value))
        return at_line(QStringLiteral("порт «%1» вне 1–65535").arg(value));
      if (key == QLatin1String("password") && !value.isEmpty()) report_.Password_given = true;
    }
    return true;
  }

 private:
  bool Read_folder(const QString& path, int depth) {
    const QDir folder(path);
    const QStringList names = folder.entryList({QStringLiteral("*.cnf")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
      if (!Read(folder.filePath(name), depth)) return false;
    return true;
  }

  bool Fail(const QString& fault) {
    report_.Fault = fault;
    return false;
  }

  TOption_files_report& report_;
  int files_ = 0;
};

}  // namespace

TOption_files_report Read_option_files(const TOption_file_places& places) {
  TOption_files_report report;
  report.User_file_exists = QFileInfo::exists(places.User_file);
  TOption_file_reader reader(report);
  for (const QString& file : places.Files)
    if (!reader.Read(file, 0)) break;
  return report;
}
