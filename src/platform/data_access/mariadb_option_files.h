#pragma once
// The MariaDB client library's option files: where it looks for them on this platform, in its
// order, and one walk over them and the files they include. The library opens each file with a
// blocking open(), which a FIFO or device would hold for ever; the walk never opens such a file,
// so the connection can refuse one by name and the database check can read the rest.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Where the client library looks for option files, in its order, and the one a user writes.
struct TOption_file_places {
  QStringList Files;
  QString User_file;
};
TOption_file_places Option_file_places();
// The server home's folder the library reads my.cnf from: MARIADB_HOME whenever it is set (even
// empty), else MYSQL_HOME; nothing when neither is set.
std::optional<QString> Server_home();

// One line of an option file as the client library reads it (no include directive: the walk
// follows those itself). Group names and keys are matched letter by letter, with '_' as '-'.
struct TOption_line {
  enum class TKind {
    Nothing,    // empty, a comment, or a directive the library ignores
    Group,      // a group header: Name
    Bad_group,  // "[" without "]"
    Option,     // Name, and Value when the line has "="
  };
  TKind Kind = TKind::Nothing;
  QString Name;
  std::optional<QString> Value;
};
TOption_line Parse_option_line(const QString& line);
// A value as the library takes it: blanks at both ends dropped, a quote at its start dropped and
// then one at its end, the escapes \n \t \r \b \s \" \' \\ decoded; a '#' is part of it.
QString Option_value(const QString& text);

// One file as the walk finds it: what it is and, for a regular file, its first bytes.
struct TOption_file_content {
  enum class TKind { Absent, Folder, Regular, Irregular, No_permission, Unreadable };
  TKind Kind = TKind::Absent;
  QByteArray Text;  // at most Max_bytes + 1, so that a longer file shows
  static constexpr qint64 Max_bytes = 1 << 20;
};
// Opens only a regular file, and without waiting, should it have become something else; its
// Text starts at offset.
TOption_file_content Read_option_file(const QString& path, qint64 offset = 0);

// Whether users other than a file's owner may read it, by its mode's group and world bits; a
// password belongs in a file that only its owner reads. Windows keeps no such bits: nothing.
struct TRead_by_others {
  bool Group = false;
  bool World = false;
};
TRead_by_others Read_by_others(const QString& path);

// Walks the files of the places in the library's order, each include where its directive
// stands, a folder's my.cnf first and then every other *.cnf entry in it, which the library does
// not read: of those only an irregular one is a problem. A subclass sees each line and each
// problem, and stops the walk by returning false.
class TOption_file_walk {
 public:
  enum class TProblem {
    Irregular,      // exists but is no regular file (nor folder): the library would block on it
    No_permission,  // the library skips it without a word
    Unreadable,
    // longer than TOption_file_content::Max_bytes: Every_include walks its first bytes,
    // Once_per_level the whole file, a part at a time
    Too_large,
    Too_many,  // an include deeper than Max_depth, or too many files: not entered
    // the include line at which the library would open more than Max_opens files (an include
    // cycle with two branches, or a file included twice over down the levels): it would not end
    Endless,
  };

  // The deepest include the walk follows: the files of the places are level 0, and Debian 12's
  // libmariadb3 opens an include down to level 63 and skips one deeper without a word. Any less
  // and a FIFO the library opens would go unseen; any more and the check would read what the
  // library never does.
  static constexpr int Max_depth = 63;

  // The most files the library may open for one file of the places, that file and all it
  // includes (so that what is refused in one depends on nothing in the others). Debian 12's
  // libmariadb3 remembers no file it has read: a file that includes itself once is opened at
  // every level (64 opens) and then left, but one that includes itself twice, two files that
  // include each other twice, or a chain whose files each include the next twice make it open
  // some 2^63 files, so that it never connects. A cycle is no sound rule (the chain has none,
  // and a single self-include ends), so a first pass of the walk follows the includes as the
  // library does and counts its opens, stopping at the bound: it reads at most Max_opens + 1
  // files per place. Real sets open a handful; 256 leaves room for many includes while the
  // library's own reading stays short.
  static constexpr int Max_opens = 256;

  // What the walk does with a file it reaches again.
  enum class TRepeat {
    Every_include,  // walks it again, lines in the library's order
    // walks it again only from a shallower level than before, and a file of any length whole:
    // it then finds every file the library opens, however many
    Once_per_level,
  };

  explicit TOption_file_walk(TRepeat repeat = TRepeat::Every_include) : repeat_(repeat) {}
  virtual ~TOption_file_walk() = default;
  // False when the walk was stopped.
  bool Walk(const QStringList& files);

  // What stops the library before it connects: a file it would open that exists but is no
  // regular file (Irregular, Path), or the include line past which its reading would not end
  // (Endless, Path and Line; Line 0 when the file is one of the places).
  struct TRefusal {
    TProblem Problem = TProblem::Irregular;
    QString Path;
    int Line = 0;
  };
  static std::optional<TRefusal> First_refusal();

 protected:
  // line: the line of path the problem stands at, for Endless; else 0.
  virtual bool Problem(TProblem problem, const QString& path, int line) = 0;
  // Every line that is no include directive, numbered from 1, read from UTF-8 text.
  virtual bool Line(const QString& path, int number, const TOption_line& line);
  // Around each file's lines, so that a group header holds only in its own file.
  virtual void Enter(const QString& path);
  virtual void Leave();

 private:
  enum class TRead { Lines, Kind_only };  // Kind_only: a file only other libraries read
  // The include line a file is reached from; none for the files of the places.
  struct TFrom {
    const QString* Path = nullptr;
    int Line = 0;
  };
  bool Visit(const QString& path, int depth, TRead read, TFrom from);
  bool Visit_folder(const QString& path, int depth, TFrom from);
  bool Visit_lines(const QString& path, int depth, const QByteArray& text, int& number);
  const TRepeat repeat_;
  int files_ = 0;
  // The first pass over the files only counts the library's opens, up to Max_opens + 1.
  bool counting_ = false;
  QHash<QString, int> walked_;  // Once_per_level: each file's shallowest level so far
};
