#include "mariadb_option_files.h"

#include <QDir>

namespace {

// Option files are a few lines long, and anyone with write access to one shapes what it
// includes: the files looked at in all and the bytes read of one bound what a hostile or looping
// set of files costs (a chain as deep as the library follows is Max_depth + 1 files). Walked
// Once_per_level, each file the walk reads is one the library opens before it reaches a FIFO,
// so the walk costs no more than the library's own reading right after; there the cap holds
// only the entries the library never opens, lest a FIFO it opens go unseen.
constexpr int kMax_files = 100;

class TFirst_irregular : public TOption_file_walk {
 public:
  TFirst_irregular() : TOption_file_walk(TRepeat::Once_per_level) {}
  std::optional<QString> Found;

 protected:
  bool Problem(TProblem problem, const QString& path) override {
    // The library skips what it cannot read and reads a long file whole; only an irregular
    // one holds it.
    if (problem != TProblem::Irregular) return true;
    Found = path;
    return false;
  }
};

// The library's blanks are C's isspace() in the C locale, not Unicode's spaces.
bool Is_blank(QChar c) {
  return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

QString Without_blanks(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && Is_blank(text[from])) ++from;
  while (to > from && Is_blank(text[to - 1])) --to;
  return text.mid(from, to - from);
}

// What a backslash before c stands for; nothing where the library keeps the backslash.
QChar Escaped(QChar c) {
  switch (c.unicode()) {
    case u'n':
      return QLatin1Char('\n');
    case u't':
      return QLatin1Char('\t');
    case u'r':
      return QLatin1Char('\r');
    case u'b':
      return QLatin1Char('\b');
    case u's':
      return QLatin1Char(' ');
    case u'"':
    case u'\'':
    case u'\\':
      return c;
    default:
      return {};
  }
}

bool Is_quote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

}  // namespace

std::optional<QString> Server_home() {
  if (qEnvironmentVariableIsSet("MARIADB_HOME")) return qEnvironmentVariable("MARIADB_HOME");
  if (qEnvironmentVariableIsSet("MYSQL_HOME")) return qEnvironmentVariable("MYSQL_HOME");
  return std::nullopt;
}

TOption_line Parse_option_line(const QString& text) {
  using TKind = TOption_line::TKind;
  TOption_line parsed;
  const QString line = Without_blanks(text);
  if (line.isEmpty() || line.front() == QLatin1Char('#') || line.front() == QLatin1Char(';') ||
      line.front() == QLatin1Char('!'))
    return parsed;
  if (line.front() == QLatin1Char('[')) {
    const qsizetype end = line.indexOf(QLatin1Char(']'));
    if (end < 0) {
      parsed.Kind = TKind::Bad_group;
      return parsed;
    }
    // Blanks after "[" are part of the name; those before "]" are not.
    qsizetype name_end = end;
    while (name_end > 1 && Is_blank(line[name_end - 1])) --name_end;
    parsed.Kind = TKind::Group;
    parsed.Name = line.mid(1, name_end - 1);
    return parsed;
  }
  parsed.Kind = TKind::Option;
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  parsed.Name = Without_blanks(line.left(equals)).replace(QLatin1Char('_'), QLatin1Char('-'));
  if (equals >= 0) parsed.Value = Option_value(line.mid(equals + 1));
  return parsed;
}

QString Option_value(const QString& text) {
  QString value = Without_blanks(text);
  if (!value.isEmpty() && Is_quote(value.front())) {
    value.remove(0, 1);
    if (!value.isEmpty() && Is_quote(value.back())) value.chop(1);
  }
  QString decoded;
  decoded.reserve(value.size());
  for (qsizetype at = 0; at < value.size(); ++at) {
    const QChar escaped =
        value[at] == QLatin1Char('\\') && at + 1 < value.size() ? Escaped(value[at + 1]) : QChar();
    if (escaped.isNull()) {
      decoded += value[at];
    } else {
      decoded += escaped;
      ++at;
    }
  }
  return decoded;
}

bool TOption_file_walk::Walk(const QStringList& files) {
  files_ = 0;
  walked_.clear();
  for (const QString& file : files)
    if (!Visit(file, 0, TRead::Lines)) return false;
  return true;
}

std::optional<QString> TOption_file_walk::First_irregular() {
  TFirst_irregular walk;
  walk.Walk(Option_file_places().Files);
  return walk.Found;
}

bool TOption_file_walk::Line(const QString&, int, const TOption_line&) { return true; }
void TOption_file_walk::Enter(const QString&) {}
void TOption_file_walk::Leave() {}

bool TOption_file_walk::Visit(const QString& path, int depth, TRead read) {
  using TKind = TOption_file_content::TKind;
  if (repeat_ == TRepeat::Once_per_level) {
    // From no shallower a level than before, it leads to no file it did not lead to then.
    const auto walked = walked_.constFind(path);
    if (walked != walked_.cend() && *walked <= depth) return true;
    walked_.insert(path, depth);
  }
  const TOption_file_content file = Read_option_file(path);
  if (file.Kind == TKind::Absent || file.Kind == TKind::Folder) return true;
  const bool capped = repeat_ == TRepeat::Every_include || read == TRead::Kind_only;
  if (depth > Max_depth || (capped && files_ >= kMax_files))
    return Problem(TProblem::Too_many, path);
  if (read == TRead::Kind_only) {
    ++files_;
    return file.Kind == TKind::Irregular ? Problem(TProblem::Irregular, path) : true;
  }
  switch (file.Kind) {
    case TKind::Absent:
    case TKind::Folder:
      return true;
    case TKind::Irregular:
      return Problem(TProblem::Irregular, path);
    case TKind::No_permission:
      return Problem(TProblem::No_permission, path);
    case TKind::Unreadable:
      return Problem(TProblem::Unreadable, path);
    case TKind::Regular:
      break;
  }
  ++files_;
  QByteArray part = file.Text;
  if (part.size() > TOption_file_content::Max_bytes && !Problem(TProblem::Too_large, path))
    return false;
  Enter(path);
  bool go_on = true;
  int number = 0;
  qint64 offset = 0;
  while (go_on) {
    // The library reads a file whole, so the walk for the files it opens reads on, a part at a
    // time: complete lines, or a line longer than a part in pieces (which may then look at a
    // file more, never one less). One part per level is held: Max_depth + 1 at most.
    const bool more =
        part.size() > TOption_file_content::Max_bytes && repeat_ == TRepeat::Once_per_level;
    part.truncate(TOption_file_content::Max_bytes);
    const qsizetype line_end = more ? part.lastIndexOf('\n') : -1;
    if (line_end >= 0) part.truncate(line_end + 1);
    go_on = Visit_lines(path, depth, part, number);
    if (!more) break;
    offset += part.size();
    const TOption_file_content next = Read_option_file(path, offset);
    if (next.Kind != TOption_file_content::TKind::Regular) break;  // changed meanwhile
    part = next.Text;
  }
  Leave();
  return go_on;
}

bool TOption_file_walk::Visit_lines(const QString& path, int depth, const QByteArray& text,
                                    int& number) {
  QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  if (text.endsWith('\n')) lines.removeLast();  // a line end starts no line
  for (const QString& text_line : lines) {
    ++number;
    // The library takes the name after exactly one space: a second one, a tab or a quote is
    // part of the name, and a directive it does not know is no option.
    const QString line = Without_blanks(text_line);
    const QString include_folder = QStringLiteral("!includedir ");
    const QString include_file = QStringLiteral("!include ");
    bool go_on = true;
    if (line.startsWith(include_folder)) {
      go_on = Visit_folder(line.mid(include_folder.size()), depth + 1);
    } else if (line.startsWith(include_file)) {
      go_on = Visit(line.mid(include_file.size()), depth + 1, TRead::Lines);
    } else {
      go_on = Line(path, number, Parse_option_line(line));
    }
    if (!go_on) return false;
  }
  return true;
}

bool TOption_file_walk::Visit_folder(const QString& path, int depth) {
  // This library reads only my.cnf of the folder, others every *.cnf in it: the other entries
  // are looked at only for a FIFO among them.
  const QString first = QStringLiteral("my.cnf");
  if (!Visit(QDir(path).filePath(first), depth, TRead::Lines)) return false;
  const QStringList cnf =
      QDir(path).entryList({QStringLiteral("*.cnf")}, QDir::AllEntries | QDir::System, QDir::Name);
  for (const QString& name : cnf)
    if (name != first && !Visit(QDir(path).filePath(name), depth, TRead::Kind_only)) return false;
  return true;
}
