// The connection's walk over the client library's option files finds a FIFO (which the library
// would wait on for ever) only where the library opens one: the include lines it follows and
// the server home it reads. Real files and FIFOs in a folder of the test.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <optional>

#include "fifo_unblocker.h"
#include "mariadb_option_files.h"
#include "qt_printers.h"
#include "uni_connection.h"
#include "uni_error.h"

namespace {

// Sets an environment variable for a scope (or unsets it: nothing), and puts it back after.
class TEnvironment_variable {
 public:
  TEnvironment_variable(const char* name, const std::optional<QString>& value)
      : name_(name),
        old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
    if (value)
      qputenv(name, QFile::encodeName(*value));
    else
      qunsetenv(name);
  }
  ~TEnvironment_variable() {
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
  }
  TEnvironment_variable(const TEnvironment_variable&) = delete;
  TEnvironment_variable& operator=(const TEnvironment_variable&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

bool Write_file(const QString& path, const QString& text) {
  QFile file(path);
  return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
         file.write(text.toUtf8()) == text.toUtf8().size();
}

// How deep Debian 12's libmariadb3 follows includes, as seen with strace: it opens a file at
// level 63 (~/.my.cnf being level 0) and skips one at level 64 without opening it.
constexpr int kLibrary_depth = 63;

}  // namespace

TEST(OptionFileWalk, FindsAFifoWhereTheClientLibraryWouldOpenIt) {
  enum class THome { Unset, Empty, Folder };
  const struct {
    const char* name;
    QString user_file;  // ~/.my.cnf; %1 stands for the test's folder
    QString fifo;       // made under the test's folder
    THome mariadb_home;
    bool mysql_home;  // MYSQL_HOME set to the folder mysql-home
    bool found;
    // When set, ~/.my.cnf includes chain/1.cnf, which includes the next, down to the FIFO
    // chain/<chain>.cnf: an include that many levels deep.
    int chain = 0;
    QString regular = {};  // a regular file made under the test's folder; none when empty
  } cases[] = {
      {"an include", QStringLiteral("[client]\n!include %1/fifo.cnf\n"), QStringLiteral("fifo.cnf"),
       THome::Unset, false, true},
      {"an include with blanks around its line",
       QStringLiteral("[client]\n \t!include %1/fifo.cnf \t\n"), QStringLiteral("fifo.cnf"),
       THome::Unset, false, true},
      {"an include after two spaces, which names another file",
       QStringLiteral("[client]\n!include  %1/fifo.cnf\n"), QStringLiteral("fifo.cnf"),
       THome::Unset, false, false},
      {"an include after a tab, which the library does not take",
       QStringLiteral("[client]\n!include\t%1/fifo.cnf\n"), QStringLiteral("fifo.cnf"),
       THome::Unset, false, false},
      {"an include with a comment, which is part of the name",
       QStringLiteral("[client]\n!include %1/fifo.cnf # mine\n"), QStringLiteral("fifo.cnf"),
       THome::Unset, false, false},
      {"another entry of an included folder, which other libraries read",
       QStringLiteral("[client]\n!includedir %1/conf.d\n"), QStringLiteral("conf.d/extra.cnf"),
       THome::Unset, false, true},
      {"MYSQL_HOME's file alone", QString(), QStringLiteral("mysql-home/my.cnf"), THome::Unset,
       true, true},
      {"MYSQL_HOME's file while MARIADB_HOME names another folder", QString(),
       QStringLiteral("mysql-home/my.cnf"), THome::Folder, true, false},
      {"MYSQL_HOME's file while MARIADB_HOME is set to nothing", QString(),
       QStringLiteral("mysql-home/my.cnf"), THome::Empty, true, false},
      {"MARIADB_HOME's file", QString(), QStringLiteral("mariadb-home/my.cnf"), THome::Folder, true,
       true},
      {"an include forty deep", QString(), QStringLiteral("chain/40.cnf"), THome::Unset, false,
       true, 40},
      {"an include as deep as the library opens one", QString(),
       QStringLiteral("chain/%1.cnf").arg(kLibrary_depth), THome::Unset, false, true,
       kLibrary_depth},
      {"an include one deeper, which the library skips", QString(),
       QStringLiteral("chain/%1.cnf").arg(kLibrary_depth + 1), THome::Unset, false, false,
       kLibrary_depth + 1},
      {"an include after a hundred of one file, each of which the library opens",
       QStringLiteral("[client]\n") + QStringLiteral("!include %1/regular.cnf\n").repeated(100) +
           QStringLiteral("!include %1/fifo.cnf\n"),
       QStringLiteral("fifo.cnf"), THome::Unset, false, true, 0, QStringLiteral("regular.cnf")},
      // The library reads a file of any length; the walk reads a megabyte at a time.
      {"an include after three megabytes of comments",
       QStringLiteral("[client]\n") +
           QStringLiteral("# %1\n").arg(QString(97, u'x')).repeated(30'000) +
           QStringLiteral("!include %1/fifo.cnf\n"),
       QStringLiteral("fifo.cnf"), THome::Unset, false, true},
      {"an include across the end of the first megabyte",
       QStringLiteral("[client]\n#") + QString(1048560, u'x') +
           QStringLiteral("\n!include %1/fifo.cnf\n"),
       QStringLiteral("fifo.cnf"), THome::Unset, false, true},
  };
  for (const auto& test : cases) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString home = folder.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(folder.filePath("conf.d")) &&
                QDir().mkpath(folder.filePath("mysql-home")) &&
                QDir().mkpath(folder.filePath("mariadb-home")));
    if (!test.user_file.isEmpty()) {
      ASSERT_TRUE(Write_file(home + QStringLiteral("/.my.cnf"), test.user_file.arg(folder.path())));
    }
    const auto include = [&](int file) {
      return QStringLiteral("[client]\n!include %1/chain/%2.cnf\n").arg(folder.path()).arg(file);
    };
    if (test.chain > 0) {
      ASSERT_TRUE(Write_file(home + QStringLiteral("/.my.cnf"), include(1)));
    }
    for (int file = 1; file < test.chain; ++file) {
      ASSERT_TRUE(
          Write_file(folder.filePath(QStringLiteral("chain/%1.cnf").arg(file)), include(file + 1)));
    }
    if (!test.regular.isEmpty()) {
      ASSERT_TRUE(Write_file(folder.filePath(test.regular), QStringLiteral("[client]\n")));
    }
    const QString fifo = folder.filePath(test.fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << test.name;
    const std::optional<QString> mariadb_home =
        test.mariadb_home == THome::Unset   ? std::nullopt
        : test.mariadb_home == THome::Empty ? std::optional(QString())
                                            : std::optional(folder.filePath("mariadb-home"));
    const TEnvironment_variable set_home("HOME", home);
    const TEnvironment_variable set_mariadb_home("MARIADB_HOME", mariadb_home);
    const TEnvironment_variable set_mysql_home(
        "MYSQL_HOME",
        test.mysql_home ? std::optional(folder.filePath("mysql-home")) : std::nullopt);

    QElapsedTimer clock;
    clock.start();
    const std::optional<TOption_file_walk::TRefusal> refusal = TOption_file_walk::First_refusal();
    const std::optional<QString> found =
        refusal ? std::optional(refusal->Path) : std::optional<QString>();
    const QString nothing = QStringLiteral("(nothing)");
    EXPECT_EQ(found.value_or(nothing).toStdString(), (test.found ? fifo : nothing).toStdString())
        << test.name;
    EXPECT_LT(clock.elapsed(), 1000) << test.name << ": the walk never waits on a FIFO";
  }
}

// A file first reached too deep for the library to follow all its includes is followed again
// when reached from a shallower level, as the library follows it: ~/.my.cnf includes a chain
// whose last file, at level 62, includes x.cnf (level 63), whose FIFO (level 64) the library
// skips; then ~/.my.cnf includes x.cnf itself, and the library opens its FIFO at level 2.
TEST(OptionFileWalk, FollowsAFileAgainWhenReachedFromAShallowerLevel) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString home = folder.filePath(QStringLiteral("home"));
  const auto include = [&](const QString& name) {
    return QStringLiteral("!include %1/%2\n").arg(folder.path(), name);
  };
  const auto chain = [](int file) { return QStringLiteral("chain/%1.cnf").arg(file); };
  ASSERT_TRUE(Write_file(
      home + QStringLiteral("/.my.cnf"),
      QStringLiteral("[client]\n") + include(chain(1)) + include(QStringLiteral("x.cnf"))));
  for (int file = 1; file < kLibrary_depth - 1; ++file)
    ASSERT_TRUE(Write_file(folder.filePath(chain(file)), include(chain(file + 1))));
  ASSERT_TRUE(
      Write_file(folder.filePath(chain(kLibrary_depth - 1)), include(QStringLiteral("x.cnf"))));
  ASSERT_TRUE(Write_file(folder.filePath(QStringLiteral("x.cnf")),
                         QStringLiteral("[client]\n") + include(QStringLiteral("fifo.cnf"))));
  const QString fifo = folder.filePath(QStringLiteral("fifo.cnf"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const TEnvironment_variable set_home("HOME", home);
  const TEnvironment_variable set_mariadb_home("MARIADB_HOME", std::nullopt);
  const TEnvironment_variable set_mysql_home("MYSQL_HOME", std::nullopt);

  const std::optional<TOption_file_walk::TRefusal> refusal = TOption_file_walk::First_refusal();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Path.toStdString(), fifo.toStdString());
}

// The connection refuses a FIFO forty includes deep before the client library opens it, as it
// refuses one in ~/.my.cnf itself. Bound: at once, well under the 5 s after which the test's own
// writer frees an open that blocked, and without reaching the port (bound, not listening).
TEST(OptionFileWalk, TheConnectionRefusesAFifoFortyIncludesDeepAtOnce) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString home = folder.filePath(QStringLiteral("home"));
  const auto name = [&](int file) { return folder.filePath(QStringLiteral("%1.cnf").arg(file)); };
  const auto include = [&](int file) {
    return QStringLiteral("[client]\n!include %1\n").arg(name(file));
  };
  ASSERT_TRUE(Write_file(home + QStringLiteral("/.my.cnf"), include(1)));
  for (int file = 1; file < 40; ++file) ASSERT_TRUE(Write_file(name(file), include(file + 1)));
  const QString fifo = name(40);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const TEnvironment_variable set_home("HOME", home);
  const TEnvironment_variable set_mariadb_home("MARIADB_HOME", std::nullopt);
  const TEnvironment_variable set_mysql_home("MYSQL_HOME", std::nullopt);

  const int port_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(port_socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(port_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(port_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);

  // A connect that read the FIFO fails the test instead of hanging it.
  TFifo_unblocker unblocker(fifo);
  TUniConnection connection;
  connection.Provider_name = QStringLiteral("MySQL");
  connection.Server = QStringLiteral("127.0.0.1");
  connection.Port = ntohs(address.sin_port);
  connection.Username = QStringLiteral("root");
  connection.Login_prompt = false;
  QElapsedTimer clock;
  clock.start();
  QString message = QStringLiteral("(connected)");
  try {
    connection.Connect();
  } catch (const EUniError& error) {
    message = error.Message();
  }
  const qint64 elapsed = clock.elapsed();
  unblocker.Stop();
  ::close(port_socket);
  EXPECT_TRUE(message.contains(QStringLiteral("«%1» не является обычным файлом").arg(fifo)))
      << message.toStdString();
  EXPECT_LT(elapsed, 2000);
  EXPECT_FALSE(connection.Connected());
}

namespace {

// What Connect said, run in a child process so that a connect that never ends fails the test
// instead of hanging it: the message, or why there is none.
struct TConnect_result {
  QString message;
  qint64 milliseconds = 0;
};
TConnect_result Connect_in_child(quint16 port, int bound_ms) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {QStringLiteral("(no pipe)")};
  QElapsedTimer clock;
  clock.start();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    TUniConnection connection;
    connection.Provider_name = QStringLiteral("MySQL");
    connection.Server = QStringLiteral("127.0.0.1");
    connection.Port = port;
    connection.Username = QStringLiteral("root");
    connection.Login_prompt = false;
    QByteArray said = "(connected)";
    try {
      connection.Connect();
    } catch (const EUniError& error) {
      said = error.Message().toUtf8();
    }
    const bool written = ::write(pipe_ends[1], said.constData(), said.size()) == said.size();
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  TConnect_result result;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (clock.elapsed() > bound_ms) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(pipe_ends[0]);
      return {QStringLiteral("(did not end within %1 ms)").arg(bound_ms), clock.elapsed()};
    }
    QThread::msleep(5);
  }
  result.milliseconds = clock.elapsed();
  QByteArray said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, got);
  ::close(pipe_ends[0]);
  result.message = WIFSIGNALED(status)
                       ? QStringLiteral("(ended by signal %1)").arg(WTERMSIG(status))
                       : QString::fromUtf8(said);
  return result;
}

}  // namespace

// The client library remembers no file it has read: on some include sets it would open files
// without end before it connects, and the connection refuses them, naming the include line at
// which it would pass 256 opens; on sets where the library ends, the connection goes on to
// connect (here to a port of the test's own that nobody listens on). Bound: 1 s, in a child
// process that is killed past it.
TEST(OptionFileWalk, TheConnectionRefusesIncludesOnWhichTheLibraryWouldNotEnd) {
  // Files under the test's folder, ~/.my.cnf first: its name, then the names it includes.
  using TFiles = std::vector<std::pair<QString, QStringList>>;
  const QString user = QStringLiteral("home/.my.cnf");
  TFiles chain = {{user, {"c1.cnf", "c1.cnf"}}};
  for (int file = 1; file < kLibrary_depth; ++file) {
    const QString next = QStringLiteral("c%1.cnf").arg(file + 1);
    chain.push_back({QStringLiteral("c%1.cnf").arg(file), {next, next}});
  }
  TFiles deep = {{user, {"d1.cnf"}}};
  for (int file = 1; file < kLibrary_depth; ++file)
    deep.push_back(
        {QStringLiteral("d%1.cnf").arg(file), {QStringLiteral("d%1.cnf").arg(file + 1)}});
  const auto many = [&](int count) {
    return TFiles{{user, QStringList(count, QStringLiteral("x.cnf"))}, {"x.cnf", {}}};
  };
  const struct {
    const char* name;
    TFiles files;
    QString refused_file = {};  // the file named; the set is read to its end when empty
    int refused_line = 0;       // each file's line 1 is "[client]", then one include a line
  } cases[] = {
      // Opened once per level, 64 times, and then left: the library ends.
      {"a file that includes itself once", {{user, {user}}}},
      {"a file that includes itself twice", {{user, {user, user}}}, user, 2},
      {"two files that include each other, one of them twice",
       {{user, {"a.cnf"}}, {"a.cnf", {"b.cnf"}}, {"b.cnf", {"a.cnf", "a.cnf"}}},
       "a.cnf",
       2},
      // No cycle, yet 2^63 opens.
      {"a chain whose files each include the next twice", chain,
       QStringLiteral("c%1.cnf").arg(kLibrary_depth - 1), 2},
      {"one file included from two places", many(2)},
      {"a chain as deep as the library follows", deep},
      {"as many opens as the bound", many(TOption_file_walk::Max_opens - 1)},
      {"one open more", many(TOption_file_walk::Max_opens), user, 1 + TOption_file_walk::Max_opens},
  };
  const int port_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(port_socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(port_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(port_socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  for (const auto& test : cases) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& [name, included] : test.files) {
      QString text = QStringLiteral("[client]\n");
      for (const QString& file : included)
        text += QStringLiteral("!include %1\n").arg(folder.filePath(file));
      ASSERT_TRUE(Write_file(folder.filePath(name), text)) << test.name;
    }
    const TEnvironment_variable set_home("HOME", folder.filePath(QStringLiteral("home")));
    const TEnvironment_variable set_mariadb_home("MARIADB_HOME", std::nullopt);
    const TEnvironment_variable set_mysql_home("MYSQL_HOME", std::nullopt);

    const TConnect_result result = Connect_in_child(ntohs(address.sin_port), 1000);
    if (test.refused_file.isEmpty()) {
      EXPECT_TRUE(result.message.startsWith(QStringLiteral("Нет соединения с базой данных")) &&
                  !result.message.contains(QStringLiteral("файл параметров")))
          << test.name << ": " << result.message.toStdString();
    } else {
      EXPECT_EQ(result.message.toStdString(),
                QStringLiteral("Нет соединения с базой данных: файл параметров клиента «%1», "
                               "строка %2: !include ведёт к чтению без конца (клиент открыл бы "
                               "больше 256 файлов), соединение не открывалось")
                    .arg(folder.filePath(test.refused_file))
                    .arg(test.refused_line)
                    .toStdString())
          << test.name;
    }
    EXPECT_LT(result.milliseconds, 1000) << test.name;
  }
  ::close(port_socket);
}
