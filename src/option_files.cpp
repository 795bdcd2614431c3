/*
 * Goes through the option files in the order given and fills one report: whether a client group
 * gives a password, and the first fault met. The inherited walk drives the reader, handing file
 * trouble to Problem and text to Line, while Enter and Leave keep a stack with the current group
 * of each open file. A fault goes through Fail, which stores its text and returns false. Among the
 * options, only port and password are looked at.
 */
#include "option_files.h"

#include <QFileInfo>
#include <QVector>

namespace {

// The groups the client library reads for its "client" group.
bool Is_client_group(const QString& group) {
  return group == QLatin1String("client") || group == QLatin1String("client-server") ||
         group == QLatin1String("client-mariadb");
}

// An option's value as the library takes it: without a trailing comment and without quotes.
QString Option_value(QString value) {
  // A # counts only after white space, hence the start at 1: "ab #c" ends up as "ab", while "ab#c"
  // stays whole.
  for (qsizetype at = 1; at < value.size(); ++at) {
    if (value[at] == QLatin1Char('#') && value[at - 1].isSpace()) {
      value.truncate(at);
      break;
    }
  }
  value = value.trimmed();
  // The length test keeps a lone quote mark from matching itself as both ends.
  if (value.size() >= 2 &&
      (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  return value;
}

bool Is_port(const QString& value) {
  // At most five characters, so toInt cannot overflow: "65536" passes here and fails the range
  // test.
  if (value.isEmpty() || value.size() > 5) return false;
  for (const QChar c : value)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  const int port = value.toInt();
  return port >= 1 && port <= 65535;
}

// Reads the client group of every file the walk reaches; the first fault stops it.
class TOption_file_reader : public TOption_file_walk {
 public:
  explicit TOption_file_reader(TOption_files_report& report) : report_(report) {}

 protected:
  bool Problem(TProblem problem, const QString& path) override {
    switch (problem) {
      case TProblem::Irregular:
        return Fail(QStringLiteral("файл параметров %1 не является обычным файлом").arg(path));
      case TProblem::No_permission:
        return Fail(
            QStringLiteral("файл параметров %1 не читается: нет права на чтение").arg(path));
      case TProblem::Unreadable:
        return Fail(QStringLiteral("файл параметров %1 не читается: ошибка чтения").arg(path));
      case TProblem::Too_large:
        return Fail(QStringLiteral("файл параметров %1 больше %2 КиБ")
                        .arg(path)
                        .arg(TOption_file_content::Max_bytes / 1024));
      case TProblem::Too_many:
        return Fail(
            QStringLiteral("файл параметров %1: слишком много вложенных !include").arg(path));
    }
    return Fail(path);
  }

  bool Line(const QString& path, int number, const QString& text) override {
    const QString line = text.trimmed();
    const auto at_line = [&](const QString& what) {
      return Fail(
          QStringLiteral("файл параметров %1, строка %2: %3").arg(path).arg(number).arg(what));
    };
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
      return true;
    // A reference into the stack, so a header found here stays in force for the later lines of the
    // same file.
    QString& group = groups_.last();
    if (line.startsWith(QLatin1Char('['))) {
      const qsizetype end = line.indexOf(QLatin1Char(']'));
      if (end < 0) return at_line(QStringLiteral("заголовок группы без «]»"));
      group = line.mid(1, end - 1).trimmed().toLower();
      return true;
    }
    if (group.isEmpty())
      return at_line(QStringLiteral("параметр до первой группы, клиент не читает такой файл"));
    // Other groups are passed over unchecked, so a wrong port there is no fault.
    if (!Is_client_group(group)) return true;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Without "=" the index is -1 and left() returns the whole line, so a bare "port" gets an
    // empty value and is reported.
    const QString key =
        line.left(equals).trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString value = equals < 0 ? QString() : Option_value(line.mid(equals + 1));
    if (key == QLatin1String("port") && !Is_port(value))
      return at_line(QStringLiteral("порт «%1» вне 1–65535").arg(value));
    if (key == QLatin1String("password") && !value.isEmpty()) report_.Password_given = true;
    return true;
  }

  // An included file starts with no group, and its includer's group is in force again after Leave.
  void Enter(const QString&) override { groups_.append(QString()); }
  void Leave() override { groups_.removeLast(); }

 private:
  bool Fail(const QString& fault) {
    report_.Fault = fault;
    return false;
  }

  // Belongs to the caller and must outlive the reader.
  TOption_files_report& report_;
  QVector<QString> groups_;  // the group of each file being read, the innermost last
};

}  // namespace

TOption_files_report Read_option_files(const TOption_file_places& places) {
  TOption_files_report report;
  report.User_file_exists = QFileInfo::exists(places.User_file);
  TOption_file_reader reader(report);
  reader.Walk(places.Files);
  return report;
}
