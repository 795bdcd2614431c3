#include "option_files.h"

#include <QFileInfo>
#include <QVector>
#include <optional>

namespace {

// The groups the client library reads for its "client" group, matched letter by letter.
bool Is_client_group(const QString& group) {
  return group == QLatin1String("client") || group == QLatin1String("client-server") ||
         group == QLatin1String("client-mariadb");
}

// The library reads a number's leading digits, so a comment after them does no harm; anything
// else in a port gives it another port than the one written.
bool Is_port(const QString& value) {
  qsizetype digits = 0;
  while (digits < value.size() && value[digits] >= QLatin1Char('0') &&
         value[digits] <= QLatin1Char('9'))
    ++digits;
  const QString rest = value.mid(digits).trimmed();
  if (digits == 0 || digits > 5 || !(rest.isEmpty() || rest.startsWith(QLatin1Char('#'))))
    return false;
  const int port = value.left(digits).toInt();
  return port >= 1 && port <= 65535;
}

// Why the library would never end reading, at the include line the walk names.
QString Endless_reading(const QString& path, int line) {
  const QString at = line > 0 ? QStringLiteral("%1, строка %2").arg(path).arg(line) : path;
  return QStringLiteral(
             "файл параметров %1: !include ведёт к чтению без конца, клиент открыл бы больше "
             "%2 файлов")
      .arg(at)
      .arg(TOption_file_walk::Max_opens);
}

// Reads the client group of every file the walk reaches; the first fault stops it.
class TOption_file_reader : public TOption_file_walk {
 public:
  explicit TOption_file_reader(TOption_files_report& report) : report_(report) {}

 protected:
  bool Problem(TProblem problem, const QString& path, int line) override {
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
      case TProblem::Endless:
        return Fail(Endless_reading(path, line));
    }
    return Fail(path);
  }

  bool Line(const QString& path, int number, const TOption_line& line) override {
    using TKind = TOption_line::TKind;
    const auto at_line = [&](const QString& what) {
      return Fail(
          QStringLiteral("файл параметров %1, строка %2: %3").arg(path).arg(number).arg(what));
    };
    std::optional<QString>& group = groups_.last();
    switch (line.Kind) {
      case TKind::Nothing:
        return true;
      case TKind::Bad_group:
        return at_line(QStringLiteral("заголовок группы без «]»"));
      case TKind::Group:
        group = line.Name;
        return true;
      case TKind::Option:
        break;
    }
    if (!group)
      return at_line(QStringLiteral("параметр до первой группы, клиент не читает такой файл"));
    if (!Is_client_group(*group) || !line.Value) return true;
    const QString& value = *line.Value;
    if (line.Name == QLatin1String("port") && !Is_port(value))
      return at_line(QStringLiteral("порт «%1» вне 1–65535").arg(value));
    if (line.Name == QLatin1String("password"))
      report_.Password_file = value.isEmpty() ? QString() : path;
    return true;
  }

  void Enter(const QString&) override { groups_.append(std::nullopt); }
  void Leave() override { groups_.removeLast(); }

 private:
  bool Fail(const QString& fault) {
    report_.Fault = fault;
    return false;
  }

  TOption_files_report& report_;
  // The group of each file being read, the innermost last; none before its first header.
  QVector<std::optional<QString>> groups_;
};

}  // namespace

TOption_files_report Read_option_files(const TOption_file_places& places) {
  TOption_files_report report;
  report.User_file_exists = QFileInfo::exists(places.User_file);
  TOption_file_reader reader(report);
  reader.Walk(places.Files);
  return report;
}
