#include "mariadb_option_files.h"

#include <QDir>

namespace {

// Option files are a few lines long, and anyone with write access to one shapes what it
// includes: the files looked at in all and the bytes read of one bound what a hostile or looping
// set of files costs. The first pass stops at Max_opens + 1 of the files the library opens, so
// the second never reaches more of them (unless they change meanwhile: then the same cap
// holds); beyond those, it looks at this many of the folder entries the library never opens.
constexpr int kMax_files = 100;

class TFirst_refusal : public TOption_file_walk {
 public:
  TFirst_refusal() : TOption_file_walk(TRepeat::Once_per_level) {}
  std::optional<TRefusal> Found;

 protected:
  bool Problem(TProblem problem, const QString& path, int line) override {
    // The library skips what it cannot read and reads a long file whole; only an irregular
    // file or an endless reading holds it.
    if (problem != TProblem::Irregular && problem != TProblem::Endless) return true;
    Found = TRefusal{problem, path, line};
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
  for (const bool counting : {true, false}) {
    counting_ = counting;
    walked_.clear();
    for (const QString& file : files) {
      files_ = 0;  // per file of the places, whatever the system's files hold
      if (!Visit(file, 0, TRead::Lines, {})) {
        counting_ = false;
        return false;
      }
    }
  }
  return true;
}

std::optional<TOption_file_walk::TRefusal> TOption_file_walk::First_refusal() {
  TFirst_refusal walk;
  walk.Walk(Option_file_places().Files);
  return walk.Found;
}

bool TOption_file_walk::Line(const QString&, int, const TOption_line&) { return true; }
void TOption_file_walk::Enter(const QString&) {}
void TOption_file_walk::Leave() {}

bool TOption_file_walk::Visit(const QString& path, int depth, TRead read, TFrom from) {
  using TKind = TOption_file_content::TKind;
  if (counting_) {
    // The library opens every file it reaches down to Max_depth, again each time, and no entry
    // of a folder but my.cnf.
    if (depth > Max_depth || read == TRead::Kind_only) return true;
    if (++files_ > Max_opens)
      return Problem(TProblem::Endless, from.Path ? *from.Path : path, from.Line);
  } else if (repeat_ == TRepeat::Once_per_level) {
    // From no shallower a level than before, it leads to no file it did not lead to then.
    const auto walked = walked_.constFind(path);
    if (walked != walked_.cend() && *walked <= depth) return true;
    walked_.insert(path, depth);
  }
  TOption_file_content file = Read_option_file(path);
  if (file.Kind == TKind::Absent || file.Kind == TKind::Folder) return true;
  if (counting_ && file.Kind != TKind::Regular) return true;  // the second pass tells
  const bool capped = repeat_ == TRepeat::Every_include || read == TRead::Kind_only;
  if (!counting_) {
    const int cap = read == TRead::Kind_only ? kMax_files : Max_opens;
    if (depth > Max_depth || (capped && files_ >= cap)) return Problem(TProblem::Too_many, path, 0);
    if (read == TRead::Kind_only) {
      ++files_;
      return file.Kind == TKind::Irregular ? Problem(TProblem::Irregular, path, 0) : true;
    }
    switch (file.Kind) {
      case TKind::Absent:
      case TKind::Folder:
        return true;
      case TKind::Irregular:
        return Problem(TProblem::Irregular, path, 0);
      case TKind::No_permission:
        return Problem(TProblem::No_permission, path, 0);
      case TKind::Unreadable:
        return Problem(TProblem::Unreadable, path, 0);
      case TKind::Regular:
        break;
    }
    ++files_;
  }
  // Moved, not shared: truncating a shared part would copy it.
  QByteArray part = std::move(file.Text);
  if (!counting_ && part.size() > TOption_file_content::Max_bytes &&
      !Problem(TProblem::Too_large, path, 0))
    return false;
  if (!counting_) Enter(path);
  bool go_on = true;
  int number = 0;
  qint64 offset = 0;
  while (go_on) {
    // The library reads a file whole, so the walk for the files it opens reads on, a part at a
    // time: complete lines, or a line longer than a part in pieces (which may then look at a
    // file more, never one less). One part per level is held, undecoded: for a hostile chain
    // Max_depth + 1 parts of a MiB, some 64 MiB, and one decoded line.
    const bool more = part.size() > TOption_file_content::Max_bytes &&
                      (counting_ || repeat_ == TRepeat::Once_per_level);
    part.truncate(TOption_file_content::Max_bytes);
    const qsizetype line_end = more ? part.lastIndexOf('\n') : -1;
    if (line_end >= 0) part.truncate(line_end + 1);
    go_on = Visit_lines(path, depth, part, number);
    if (!more) break;
    offset += part.size();
    const TOption_file_content next = Read_option_file(path, offset);
    if (next.Kind != TOption_file_content::TKind::Regular) break;  // changed meanwhile
    part = std::move(next.Text);
  }
  if (!counting_) Leave();
  return go_on;
}

bool TOption_file_walk::Visit_lines(const QString& path, int depth, const QByteArray& text,
                                    int& number) {
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) end = text.size();  // a line end starts no line
    const QString text_line = QString::fromUtf8(text.constData() + start, end - start);
    start = end + 1;
    ++number;
    // The library takes the name after exactly one space: a second one, a tab or a quote is
    // part of the name, and a directive it does not know is no option.
    const QString line = Without_blanks(text_line);
    const TFrom from{&path, number};
    const QString include_folder = QStringLiteral("!includedir ");
    const QString include_file = QStringLiteral("!include ");
    bool go_on = true;
    if (line.startsWith(include_folder)) {
      go_on = Visit_folder(line.mid(include_folder.size()), depth + 1, from);
    } else if (line.startsWith(include_file)) {
      go_on = Visit(line.mid(include_file.size()), depth + 1, TRead::Lines, from);
    } else if (!counting_) {
      go_on = Line(path, number, Parse_option_line(line));
    }
    if (!go_on) return false;
  }
  return true;
}

bool TOption_file_walk::Visit_folder(const QString& path, int depth, TFrom from) {
  // This library reads only my.cnf of the folder, others every *.cnf in it: the other entries
  // are looked at only for a FIFO among them.
  const QString first = QStringLiteral("my.cnf");
  if (!Visit(QDir(path).filePath(first), depth, TRead::Lines, from)) return false;
  if (counting_) return true;
  const QStringList cnf =
      QDir(path).entryList({QStringLiteral("*.cnf")}, QDir::AllEntries | QDir::System, QDir::Name);
  for (const QString& name : cnf)
    if (name != first && !Visit(QDir(path).filePath(name), depth, TRead::Kind_only, from))
      return false;
  return true;
}
