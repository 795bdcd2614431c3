#include "mariadb_option_files.h"

#include <QDir>

namespace {

// Option files are a few lines long, and anyone with write access to one shapes what it
// includes: the nesting (the library's own is far shallower), the files looked at in all and
// the bytes read of one bound what a hostile or looping set of files costs.
constexpr int kMax_depth = 10;
constexpr int kMax_files = 100;

class TFirst_irregular : public TOption_file_walk {
 public:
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

}  // namespace

bool TOption_file_walk::Walk(const QStringList& files) {
  files_ = 0;
  for (const QString& file : files)
    if (!Visit(file, 0)) return false;
  return true;
}

std::optional<QString> TOption_file_walk::First_irregular() {
  TFirst_irregular walk;
  walk.Walk(Option_file_places().Files);
  return walk.Found;
}

bool TOption_file_walk::Line(const QString&, int, const QString&) { return true; }
void TOption_file_walk::Enter(const QString&) {}
void TOption_file_walk::Leave() {}

bool TOption_file_walk::Visit(const QString& path, int depth) {
  using TKind = TOption_file_content::TKind;
  const TOption_file_content file = Read_option_file(path);
  if (file.Kind == TKind::Absent || file.Kind == TKind::Folder) return true;
  if (depth > kMax_depth || files_ >= kMax_files) return Problem(TProblem::Too_many, path);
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
  QByteArray text = file.Text;
  if (text.size() > TOption_file_content::Max_bytes) {
    if (!Problem(TProblem::Too_large, path)) return false;
    text.truncate(TOption_file_content::Max_bytes);
  }
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  Enter(path);
  bool go_on = true;
  for (qsizetype index = 0; go_on && index < lines.size(); ++index) {
    const QString line = lines[index].trimmed();
    if (line.startsWith(QLatin1String("!includedir"))) {
      const QString folder = line.mid(11).trimmed();
      if (!folder.isEmpty()) go_on = Visit_folder(folder, depth + 1);
    } else if (line.startsWith(QLatin1String("!include"))) {
      const QString included = line.mid(8).trimmed();
      if (!included.isEmpty()) go_on = Visit(included, depth + 1);
    } else {
      go_on = Line(path, static_cast<int>(index + 1), lines[index]);
    }
  }
  Leave();
  return go_on;
}

bool TOption_file_walk::Visit_folder(const QString& path, int depth) {
  // This library reads my.cnf of the folder, others every *.cnf in it; every entry counts, so
  // that a FIFO among them is found too.
  const QString first = QStringLiteral("my.cnf");
  QStringList names{first};
  const QStringList cnf =
      QDir(path).entryList({QStringLiteral("*.cnf")}, QDir::AllEntries | QDir::System, QDir::Name);
  for (const QString& name : cnf)
    if (name != first) names.append(name);
  for (const QString& name : names)
    if (!Visit(QDir(path).filePath(name), depth)) return false;
  return true;
}
