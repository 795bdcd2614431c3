// velm-testbench-dbcheck, run as a user would: its own process, its settings from the option
// files (the user's ~/.my.cnf, the server home's my.cnf), one line and the exit status. The
// success line goes to standard output, every failure to standard error, and so does a warning
// before either.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "child_process.h"
#include "mariadb_server.h"
#include "qt_printers.h"

namespace {

// Stands for the home folder in the option files of a case.
const QString kHome = QStringLiteral("%HOME%");

const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Where and as whom the check runs: a home folder, the option files in it, and the user.
struct TCheck_setup {
  std::optional<QString> user_file;  // ~/.my.cnf; none when not set
  QString server_home_file = {};     // $MARIADB_HOME/my.cnf; none when empty
  QString included_file = {};        // ~/included.cnf, for !include; none when empty
  bool unreadable_user_file = false;
  // As a user other than the one who runs the test (and the test server): unix_socket then
  // refuses root.
  bool as_other_user = false;
  QString fifo = {};             // a FIFO made at this path under the home folder; none when empty
  QString mysql_home_file = {};  // $MYSQL_HOME/my.cnf; none when empty
  bool empty_mariadb_home = false;  // MARIADB_HOME set to nothing
  QFileDevice::Permissions user_file_mode = kPrivate;
  QFileDevice::Permissions included_file_mode = kPrivate;
  // More files under the home folder: its relative path, then its text (kHome as above).
  std::vector<std::pair<QString, QString>> home_files = {};
};

bool Write_file(const QString& path, const QString& text,
                QFileDevice::Permissions mode = kPrivate) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode)) return false;
  file.write(text.toUtf8());
  return true;
}

// Lets another user into a folder of the test and read its files.
void Open_to_others(const QString& path) {
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther |
                                  QFile::ReadGroup | QFile::ExeGroup);
}

// The user the check runs as when it must not be the test's own: nobody.
constexpr uid_t kOther_user = 65534;

// Writes a server home's my.cnf, adding both to what the check's user owns; its folder, nothing
// when it fails.
std::optional<QString> Server_home(const QTemporaryDir& home, const QString& name,
                                   const QString& text, QStringList& owned) {
  const QString folder = home.filePath(name);
  if (!QDir().mkpath(folder) || !Write_file(folder + QStringLiteral("/my.cnf"), text))
    return std::nullopt;
  owned << folder << folder + QStringLiteral("/my.cnf");
  return folder;
}

TChild_result Run_check(const TCheck_setup& setup, const QStringList& arguments = {}) {
  QTemporaryDir home;
  if (!home.isValid()) return {};
  const auto in_home = [&](const QString& text) {
    return QString(text).replace(kHome, home.path());
  };
  // As root, the file permissions do not hold and unix_socket lets root in: run as nobody, who
  // then owns the home folder and the user's files.
  const bool as_nobody = (setup.as_other_user || setup.unreadable_user_file) && ::geteuid() == 0;
  QStringList owned = {home.path()};
  const QString user_file = home.filePath(QStringLiteral(".my.cnf"));
  if (setup.user_file) {
    if (!Write_file(user_file, in_home(*setup.user_file), setup.user_file_mode)) return {};
    owned << user_file;
  }
  if (!setup.included_file.isEmpty()) {
    const QString included = home.filePath(QStringLiteral("included.cnf"));
    if (!Write_file(included, in_home(setup.included_file), setup.included_file_mode)) return {};
    owned << included;
  }
  for (const auto& [name, text] : setup.home_files) {
    const QString path = home.filePath(name);
    if (!QDir().mkpath(QFileInfo(path).path()) || !Write_file(path, in_home(text))) return {};
    owned << QFileInfo(path).path() << path;
  }
  if (!setup.fifo.isEmpty()) {
    const QString fifo = home.filePath(setup.fifo);
    if (!QDir().mkpath(QFileInfo(fifo).path()) ||
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
      return {};
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Only the option files of the case speak for the user here.
  for (const char* name : {"MYSQL_PWD", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_UNIX_PORT",
                           "MYSQL_HOME", "MARIADB_HOME", "XDG_RUNTIME_DIR"})
    environment.remove(QLatin1String(name));
  environment.insert(QStringLiteral("HOME"), home.path());
  if (!setup.server_home_file.isEmpty()) {
    const std::optional<QString> folder =
        Server_home(home, QStringLiteral("server-home"), setup.server_home_file, owned);
    if (!folder) return {};
    environment.insert(QStringLiteral("MARIADB_HOME"), *folder);
  }
  if (setup.empty_mariadb_home) environment.insert(QStringLiteral("MARIADB_HOME"), QString());
  if (!setup.mysql_home_file.isEmpty()) {
    const std::optional<QString> folder =
        Server_home(home, QStringLiteral("mysql-home"), setup.mysql_home_file, owned);
    if (!folder) return {};
    environment.insert(QStringLiteral("MYSQL_HOME"), *folder);
  }
  if (setup.unreadable_user_file) QFile::setPermissions(user_file, QFileDevice::Permissions());

  QString program = QStringLiteral(VELM_DBCHECK_PROGRAM);
  QStringList all_arguments = arguments;
  if (as_nobody) {
    for (const QString& path : owned)
      if (::chown(QFile::encodeName(path).constData(), kOther_user, kOther_user) != 0) return {};
    all_arguments = QStringList{QStringLiteral("--reuid=%1").arg(kOther_user),
                                QStringLiteral("--regid=%1").arg(kOther_user),
                                QStringLiteral("--clear-groups"), program} +
                    arguments;
    program = QStringLiteral("setpriv");
  }
  // The check bounds itself to 30 s; a minute means it does not.
  return Run_child(program, all_arguments, 60'000, environment);
}

// Listens on a Unix socket at path: the kernel takes every connection and nobody ever answers.
// The descriptor, -1 on failure; the test closes it (a failed test's process ends anyway).
int Listen_silently(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path)) return -1;
  std::copy(name.begin(), name.end(), address.sun_path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd, 8) == 0)
    return fd;
  ::close(fd);
  return -1;
}

QString Client_options(const QString& socket, const QString& password) {
  QString text = QStringLiteral("[client]\nsocket=%1\n").arg(socket);
  if (!password.isEmpty()) text += QStringLiteral("password=%1\n").arg(password);
  return text;
}

const QString kUnreachable = QStringLiteral("База данных velm недоступна: ");
const QString kNo_connection = kUnreachable + QStringLiteral("Нет соединения с базой данных: ");

struct TCase {
  const char* name;
  TCheck_setup setup;
  int exit_code;
  QString line;           // the whole line when `contains` is empty, else its start
  QString contains;       // the cause and the hint
  qint64 bound_ms;        // the longest the check may take
  QString argument = {};  // none when empty
  QString warning = {};   // in a line on standard error before the answer; none when empty
};

const QString kWarning = QStringLiteral("Предупреждение: файл параметров ");

// One line, on standard output when the database is reachable, else on standard error; a
// warning before it on standard error.
void Expect_check(const TCase& test) {
  const TChild_result result =
      Run_check(test.setup, test.argument.isEmpty() ? QStringList() : QStringList{test.argument});
  EXPECT_EQ(result.exit_code, test.exit_code) << test.name << ": " << result.err.toStdString();
  QString err = result.err;
  if (!test.warning.isEmpty()) {
    const QString warning = err.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(warning.startsWith(kWarning) && warning.contains(test.warning))
        << test.name << ": " << err.toStdString();
    err.remove(0, warning.size() + 1);
  }
  const QString& said = test.exit_code == 0 ? result.out : err;
  const QString& silent = test.exit_code == 0 ? err : result.out;
  EXPECT_TRUE(said.endsWith(QLatin1Char('\n')) && said.count(QLatin1Char('\n')) == 1)
      << test.name << ": one line, got " << said.toStdString();
  EXPECT_EQ(silent, QString()) << test.name << ": the other stream stays empty";
  const QString line = said.trimmed();
  if (test.contains.isEmpty()) {
    EXPECT_EQ(line, test.line) << test.name;
  } else {
    EXPECT_TRUE(line.startsWith(test.line)) << test.name << ": " << line.toStdString();
    EXPECT_TRUE(line.contains(test.contains)) << test.name << ": " << line.toStdString();
  }
  EXPECT_LE(result.milliseconds, test.bound_ms) << test.name;
}

// Runs one statement on a test server as its root, over its socket.
void Run_sql(const QString& socket, const QString& password, const QString& sql) {
  const TChild_result result =
      Run_child(QStringLiteral("mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                 QStringLiteral("--user=root"), QStringLiteral("--password=") + password,
                 QStringLiteral("-e"), sql},
                30'000);
  ASSERT_EQ(result.exit_code, 0) << sql.toStdString() << ": " << result.err.toStdString();
}
void Run_sql(const TMariadb_server_info& server, const QString& sql) {
  Run_sql(server.Socket, server.Password, sql);
}

// How the check ends when it reaches a server whose root logs in with a password only.
enum class TLogin { Reachable, Wrong_password, No_password };

TCase Login_case(const char* name, const TCheck_setup& setup, TLogin login) {
  const QString denied =
      kNo_connection + QStringLiteral("Access denied for user 'root'@'localhost' ");
  switch (login) {
    case TLogin::Reachable:
      return {name, setup, 0, QStringLiteral("База данных velm доступна."), {}, 5'000};
    case TLogin::Wrong_password:
      return {name,
              setup,
              1,
              denied + QStringLiteral("(using password: YES)"),
              QStringLiteral("(пароль root берётся из /"),
              5'000};
    case TLogin::No_password:
      return {
          name,
          setup,
          1,
          denied + QStringLiteral("(using password: NO) (в файле параметров /"),
          QStringLiteral("/.my.cnf нет пароля root: добавьте в группу [client] строку password="),
          5'000};
  }
  return {};
}

}  // namespace

TEST(DbCheck, SaysInOneLineWhetherTheVelmDatabaseIsReachableAndWhatIsWrong) {
  const std::optional<TMariadb_server_info> fixture = Fixture_server();
  ASSERT_TRUE(fixture.has_value()) << "the test server is not running: run this through ctest";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A server of its own without the velm database.
  const TMariadb_server empty_server =
      TMariadb_server::Start(folder.filePath(QStringLiteral("empty")), QString());
  const QString fixture_options = Client_options(fixture->Socket, fixture->Password);
  const TLoopback_socket closed(false);

  const TCase cases[] = {
      {"reachable", {fixture_options}, 0, QStringLiteral("База данных velm доступна."), {}, 5'000},
      {"wrong password",
       {Client_options(fixture->Socket, QStringLiteral("not-the-password"))},
       1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("(пароль root берётся из /"),
       5'000},
      {"no password in the option file",
       {Client_options(fixture->Socket, QString())},
       1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("(using password: NO) (в файле параметров "),
       5'000},
      // The connection then tries TCP on the loopback too: at a port where nobody listens.
      {"no server at the socket",
       {Client_options(folder.filePath(QStringLiteral("none.sock")), QStringLiteral("x")) +
        QStringLiteral("port=%1\n").arg(closed.Port())},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       QStringLiteral("(сервер MariaDB не запущен или слушает другой сокет или порт)"),
       5'000},
      {"a server without the velm database",
       {Client_options(empty_server.Info().Socket, empty_server.Info().Password)},
       1,
       kNo_connection + QStringLiteral("Unknown database 'velm'"),
       QStringLiteral("(загрузите на сервер схему базы velm)"),
       5'000},
      {"a wrong call",
       {fixture_options},
       2,
       QStringLiteral("Вызов: "),
       QStringLiteral("(без параметров)"),
       5'000,
       QStringLiteral("--verbose")},
  };
  for (const TCase& test : cases) Expect_check(test);
}

// The connection's own time-out is 15 s.
TEST(DbCheck, AServerThatNeverAnswersIsReportedAfterTheConnectionTimeOut) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const int silent = Listen_silently(folder.filePath(QStringLiteral("silent.sock")));
  ASSERT_GE(silent, 0);
  Expect_check(
      {"a server that never answers",
       {Client_options(folder.filePath(QStringLiteral("silent.sock")), QStringLiteral("x"))},
       1,
       kNo_connection + QStringLiteral("Lost connection"),
       QStringLiteral("(сервер не ответил вовремя)"),
       20'000});
  ::close(silent);
}

// An option file may lengthen the connection's time-out; the check's own 30 s bound holds.
TEST(DbCheck, TheWholeCheckEndsAfter30sWhateverTheOptionFileSays) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const int silent = Listen_silently(folder.filePath(QStringLiteral("silent.sock")));
  ASSERT_GE(silent, 0);
  const QString option_file =
      Client_options(folder.filePath(QStringLiteral("silent.sock")), QStringLiteral("x")) +
      QStringLiteral("connect-timeout=100\n");
  Expect_check({"a server that never answers, with a long time-out in the option file",
                {option_file},
                1,
                kUnreachable + QStringLiteral("сервер не ответил за 30 с"),
                QString(),
                35'000});
  ::close(silent);
}

// The client library skips an unreadable or broken option file, and wraps a port out of range
// to another one, without a word; the check refuses them before connecting, naming the file.
TEST(DbCheck, RefusesAnOptionFileTheClientWouldMisreadNamingTheFileAndLine) {
  const QString socket = QStringLiteral("socket=/nonexistent/mariadbd.sock\n");
  // Where the check must reach nothing: no socket, and a loopback port of the test's own.
  const TLoopback_socket closed(false);
  const QString nowhere = QStringLiteral("[client]\n%1port=%2\n").arg(socket).arg(closed.Port());
  const QString cannot_connect = QStringLiteral("(сервер MariaDB не запущен");
  const QString in_file = kUnreachable + QStringLiteral("файл параметров ");
  const TCase cases[] = {
      {"a port above 65535",
       {QStringLiteral("[client]\n") + socket + QStringLiteral("port=88837\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 3: порт «88837» вне 1–65535"),
       5'000},
      {"a negative port",
       {QStringLiteral("[client]\nport = -1  # the default\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 2: порт «-1  # the default» вне 1–65535"),
       5'000},
      {"port 0",
       {QStringLiteral("[client-server]\nport=0\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 2: порт «0» вне 1–65535"),
       5'000},
      {"a port that is no number",
       {QStringLiteral("[client]\nport=\"33o6\"\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 2: порт «33o6» вне 1–65535"),
       5'000},
      {"a group header without its bracket",
       {QStringLiteral("# mine\n[client\npassword=x\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 2: заголовок группы без «]»"),
       5'000},
      {"an option before the first group",
       {QStringLiteral("password=x\n[client]\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 1: параметр до первой группы"),
       5'000},
      {"an unreadable option file",
       {Client_options(QStringLiteral("/nonexistent/mariadbd.sock"), QStringLiteral("x")),
        {},
        {},
        true},
       1,
       in_file,
       QStringLiteral("/.my.cnf не читается: нет права на чтение"),
       5'000},
      {"a port out of range in the server home's file",
       {std::nullopt, QStringLiteral("[client]\n\nport=70000\n")},
       1,
       in_file,
       QStringLiteral("/server-home/my.cnf, строка 3: порт «70000» вне 1–65535"),
       5'000},
      {"a port out of range in an included file",
       {QStringLiteral("[client]\n!include %HOME%/included.cnf\n"),
        {},
        QStringLiteral("[client]\nport=65536\n")},
       1,
       in_file,
       QStringLiteral("/included.cnf, строка 2: порт «65536» вне 1–65535"),
       5'000},
      {"a port out of range in a group the client does not read is left alone",
       {QStringLiteral("[mysqld]\nport=88837\n") + nowhere},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      // The library matches group names and keys letter by letter.
      {"a port out of range in [Client] is left alone",
       {nowhere + QStringLiteral("[Client]\nport=88837\n")},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      {"a port out of range in [ client] is left alone",
       {nowhere + QStringLiteral("[ client]\nport=88837\n")},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      {"Port= out of range is left alone",
       {nowhere + QStringLiteral("Port=88837\n")},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      {"a port out of range in [client-mariadb]",
       {nowhere + QStringLiteral("[client-mariadb]\nport=88837\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 5: порт «88837» вне 1–65535"),
       5'000},
      {"a port out of range in [client ]",
       {nowhere + QStringLiteral("[client ]  # mine\nport_=88837\nport=88837\n")},
       1,
       in_file,
       QStringLiteral("/.my.cnf, строка 6: порт «88837» вне 1–65535"),
       5'000},
      {"a port with a comment after it is the port before it",
       {nowhere + QStringLiteral("port = %1  # mine\nport=%1#mine\n").arg(closed.Port())},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      {"a directive the library does not know, before the first group, is left alone",
       {QStringLiteral("!mine\n") + nowhere},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      // The library takes the name after exactly one space.
      {"an include the library does not follow is left alone",
       {nowhere + QStringLiteral("!include  %HOME%/included.cnf\n!include %HOME%/included.cnf "
                                 "# mine\n!include\t%HOME%/included.cnf\n!INCLUDE "
                                 "%HOME%/included.cnf\n!include\"%HOME%/included.cnf\"\n"),
        {},
        QStringLiteral("[client]\nport=65536\n")},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      // Of an included folder the library reads my.cnf alone.
      {"a port out of range in an included folder's my.cnf",
       {.user_file = nowhere + QStringLiteral("!includedir %HOME%/conf.d\n"),
        .home_files = {{QStringLiteral("conf.d/my.cnf"),
                        QStringLiteral("[client]\nport=65536\n")}}},
       1,
       in_file,
       QStringLiteral("/conf.d/my.cnf, строка 2: порт «65536» вне 1–65535"),
       5'000},
      {"a port out of range in another file of an included folder is left alone",
       {.user_file = nowhere + QStringLiteral("!includedir %HOME%/conf.d\n"),
        .home_files = {{QStringLiteral("conf.d/extra.cnf"),
                        QStringLiteral("[client]\nport=65536\n")}}},
       1,
       kNo_connection + QStringLiteral("Can't connect"),
       cannot_connect,
       5'000},
      {"an include with blanks around the line",
       {nowhere + QStringLiteral("  !include %HOME%/included.cnf  \n"),
        {},
        QStringLiteral("[client]\nport=65536\n")},
       1,
       in_file,
       QStringLiteral("/included.cnf, строка 2: порт «65536» вне 1–65535"),
       5'000},
  };
  for (const TCase& test : cases) Expect_check(test);
}

namespace {

// ~/.my.cnf includes chain/1.cnf, which includes chain/2.cnf, and so on down to
// chain/<depth>.cnf, which holds `last`, or is a FIFO when `last` is empty.
TCheck_setup Include_chain(int depth, const QString& last) {
  const auto name = [](int file) { return QStringLiteral("chain/%1.cnf").arg(file); };
  const auto include = [&](int file) {
    return QStringLiteral("[client]\n!include %1/%2\n").arg(kHome, name(file));
  };
  TCheck_setup setup{include(1)};
  for (int file = 1; file < depth; ++file)
    setup.home_files.emplace_back(name(file), include(file + 1));
  if (last.isEmpty())
    setup.fifo = name(depth);
  else
    setup.home_files.emplace_back(name(depth), last);
  return setup;
}

}  // namespace

// The client library would wait on a FIFO among its option files for ever; the check names it
// at once, without opening it. Bound: 5 s, far below the check's own 30 s.
TEST(DbCheck, RefusesAnOptionFileThatIsNoRegularFileWithoutWaitingOnIt) {
  const QString in_file = kUnreachable + QStringLiteral("файл параметров ");
  const QString not_regular = QStringLiteral(" не является обычным файлом");
  const TCase cases[] = {
      {"the user's file",
       {std::nullopt, {}, {}, false, false, QStringLiteral(".my.cnf")},
       1,
       in_file,
       QStringLiteral("/.my.cnf") + not_regular,
       5'000},
      {"an included file",
       {QStringLiteral("[client]\n!include %HOME%/fifo.cnf\n"),
        {},
        {},
        false,
        false,
        QStringLiteral("fifo.cnf")},
       1,
       in_file,
       QStringLiteral("/fifo.cnf") + not_regular,
       5'000},
      {"my.cnf of an included folder",
       {QStringLiteral("[client]\n!includedir %HOME%/conf.d\n"),
        {},
        {},
        false,
        false,
        QStringLiteral("conf.d/my.cnf")},
       1,
       in_file,
       QStringLiteral("/conf.d/my.cnf") + not_regular,
       5'000},
      {"another entry of an included folder",
       {QStringLiteral("[client]\n!includedir %HOME%/conf.d\n"),
        {},
        {},
        false,
        false,
        QStringLiteral("conf.d/extra.cnf")},
       1,
       in_file,
       QStringLiteral("/conf.d/extra.cnf") + not_regular,
       5'000},
      {"a file included forty deep", Include_chain(40, QString()), 1, in_file,
       QStringLiteral("/chain/40.cnf") + not_regular, 5'000},
  };
  for (const TCase& test : cases) Expect_check(test);
}

// The README's set-up: root logs in through unix_socket or with a password, which the user
// keeps in ~/.my.cnf. Run as another user than the server's, whom unix_socket refuses.
TEST(DbCheck, HintsAtWhatTheOptionFilesShowWhenRootIsRefused) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Open_to_others(folder.path());  // the other user reaches the server's socket
  const TMariadb_server server =
      TMariadb_server::Start(folder.filePath(QStringLiteral("own")), QString());
  Open_to_others(folder.filePath(QStringLiteral("own")));
  const QString password = QStringLiteral("Velm-test_pw.42");
  Run_sql(server.Info(), QStringLiteral("CREATE DATABASE velm; ALTER USER root@localhost "
                                        "IDENTIFIED VIA unix_socket OR mysql_native_password "
                                        "USING PASSWORD('%1')")
                             .arg(password));
  const QString socket_only = QStringLiteral("[client]\nsocket=%1\n").arg(server.Info().Socket);
  const QString with_password = Client_options(server.Info().Socket, password);
  const TCase password_or_socket[] = {
      {"no ~/.my.cnf",
       {std::nullopt, socket_only, {}, false, true},
       1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("/.my.cnf не найден: запишите в него пароль root, группа [client]"),
       5'000},
      {"~/.my.cnf without a password",
       {socket_only, {}, {}, false, true},
       1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("/.my.cnf нет пароля root: добавьте в группу [client] строку password="),
       5'000},
      {"the password in ~/.my.cnf",
       {with_password, {}, {}, false, true},
       0,
       QStringLiteral("База данных velm доступна."),
       {},
       5'000},
  };
  for (const TCase& test : password_or_socket) Expect_check(test);

  Run_sql(server.Info(), QStringLiteral("ALTER USER root@localhost IDENTIFIED VIA unix_socket"));
  Expect_check({"root only through unix_socket",
                {with_password, {}, {}, false, true},
                1,
                kNo_connection + QStringLiteral("Access denied"),
                QStringLiteral("(root входит только через unix_socket; дайте ему вход по паролю)"),
                5'000});
}

// The password as the client library reads it from the file, against a server of the test's own
// (root with a password login only); the check's own reading gives the same hint.
TEST(DbCheck, TakesThePasswordLineAsTheClientLibraryDoes) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const TMariadb_server server =
      TMariadb_server::Start(folder.filePath(QStringLiteral("own")), QString());
  QString password = server.Info().Password;
  Run_sql(server.Info().Socket, password, QStringLiteral("CREATE DATABASE velm"));
  const QString socket = QStringLiteral("[client]\nsocket=%1\n").arg(server.Info().Socket);
  const QString secret = QStringLiteral("secret");
  struct TPassword_case {
    const char* name;
    QString server_password;  // root's, never empty
    TCheck_setup setup;
    TLogin login;
  };
  const TPassword_case cases[] = {
      {"a # and what follows it belong to the value",
       QStringLiteral("secret # root"),
       {socket + QStringLiteral("password=secret # root\n")},
       TLogin::Reachable},
      {"a # right after other characters too",
       QStringLiteral("secret#root"),
       {socket + QStringLiteral("password=secret#root\n")},
       TLogin::Reachable},
      {"a # right after = starts a password",
       secret,
       {socket + QStringLiteral("password= # root\n")},
       TLogin::Wrong_password},
      {"blanks at both ends are dropped",
       secret,
       {socket + QStringLiteral("password = \t secret \t \n")},
       TLogin::Reachable},
      {"double quotes keep the blanks and the # inside",
       QStringLiteral(" secret # root "),
       {socket + QStringLiteral("password=\" secret # root \"\n")},
       TLogin::Reachable},
      {"single quotes are dropped too",
       secret,
       {socket + QStringLiteral("password='secret'\n")},
       TLogin::Reachable},
      {"a quote at the start alone is dropped",
       secret,
       {socket + QStringLiteral("password=\"secret\n")},
       TLogin::Reachable},
      {"a comment after the closing quote keeps that quote",
       QStringLiteral("secret\" # root"),
       {socket + QStringLiteral("password=\"secret\" # root\n")},
       TLogin::Reachable},
      {"backslash escapes",
       QStringLiteral("a\"b\\c d\\x"),
       {socket + QStringLiteral("password=a\\\"b\\\\c\\sd\\x\n")},
       TLogin::Reachable},
      {"an empty password= is no password",
       secret,
       {socket + QStringLiteral("password=\n")},
       TLogin::No_password},
      {"nor are empty quotes",
       secret,
       {socket + QStringLiteral("password=\"\"\n")},
       TLogin::No_password},
      {"a later empty password= takes an earlier one back",
       secret,
       {socket + QStringLiteral("password=secret\n[client-server]\npassword=\n")},
       TLogin::No_password},
      {"password without = changes nothing",
       secret,
       {socket + QStringLiteral("password=secret\npassword\n")},
       TLogin::Reachable},
      // Keys and group names are matched letter by letter; [client-mariadb] is a client group.
      {"Password= is no password",
       secret,
       {socket + QStringLiteral("Password=secret\n")},
       TLogin::No_password},
      {"[Client] is no client group",
       secret,
       {socket + QStringLiteral("[Client]\npassword=secret\n")},
       TLogin::No_password},
      {"[CLIENT] is none either",
       secret,
       {socket + QStringLiteral("[CLIENT]\npassword=secret\n")},
       TLogin::No_password},
      {"[ client] is none either",
       secret,
       {socket + QStringLiteral("[ client]\npassword=secret\n")},
       TLogin::No_password},
      {"[client-mariadb] is one",
       secret,
       {socket + QStringLiteral("[client-mariadb]\npassword=secret\n")},
       TLogin::Reachable},
      {"[client-server] is one",
       secret,
       {socket + QStringLiteral("[client-server]\npassword=secret\n")},
       TLogin::Reachable},
      {"[client ] with a comment after it is [client]",
       secret,
       {socket + QStringLiteral("[mysqld]\n[client ] # mine\npassword=secret\n")},
       TLogin::Reachable},
      // The library takes the file name after exactly one space.
      {"the password in a file included after two spaces is not read",
       secret,
       {socket + QStringLiteral("!include  %HOME%/included.cnf\n"),
        {},
        QStringLiteral("[client]\npassword=secret\n")},
       TLogin::No_password},
      {"the password in an included folder's my.cnf",
       secret,
       {.user_file = socket + QStringLiteral("!includedir %HOME%/conf.d\n"),
        .home_files = {{QStringLiteral("conf.d/my.cnf"),
                        QStringLiteral("[client]\npassword=secret\n")}}},
       TLogin::Reachable},
      {"the password in another file of an included folder is not read",
       secret,
       {.user_file = socket + QStringLiteral("!includedir %HOME%/conf.d\n"),
        .home_files = {{QStringLiteral("conf.d/extra.cnf"),
                        QStringLiteral("[client]\npassword=secret\n")}}},
       TLogin::No_password},
      {"the password in a file included on a line with blanks around it",
       secret,
       {socket + QStringLiteral("  !include %HOME%/included.cnf\t\n"),
        {},
        QStringLiteral("[client]\npassword=secret\n")},
       TLogin::Reachable},
  };
  for (const TPassword_case& test : cases) {
    Run_sql(
        server.Info().Socket, password,
        QStringLiteral("ALTER USER root@localhost IDENTIFIED BY '%1'")
            .arg(QString(test.server_password).replace(QLatin1Char('\\'), QLatin1String("\\\\"))));
    password = test.server_password;
    Expect_check(Login_case(test.name, test.setup, test.login));
  }
}

// The library reads the server home's my.cnf from MARIADB_HOME whenever that is set, even to
// nothing, and from MYSQL_HOME only when it is not; the check reads the same file.
TEST(DbCheck, ReadsTheServerHomeTheClientLibraryReads) {
  const std::optional<TMariadb_server_info> fixture = Fixture_server();
  ASSERT_TRUE(fixture.has_value()) << "the test server is not running: run this through ctest";
  const QString socket = QStringLiteral("[client]\nsocket=%1\n").arg(fixture->Socket);
  const QString right = QStringLiteral("[client]\npassword=%1\n").arg(fixture->Password);
  const QString wrong = QStringLiteral("[client]\npassword=not-the-password\n");
  const TCase cases[] = {
      Login_case("MARIADB_HOME's file, not MYSQL_HOME's",
                 {.user_file = socket, .server_home_file = right, .mysql_home_file = wrong},
                 TLogin::Reachable),
      Login_case("no password in MARIADB_HOME's file, one in MYSQL_HOME's",
                 {.user_file = socket,
                  .server_home_file = QStringLiteral("[client]\n"),
                  .mysql_home_file = right},
                 TLogin::No_password),
      Login_case("MARIADB_HOME set to nothing, a password in MYSQL_HOME's file",
                 {.user_file = socket, .mysql_home_file = right, .empty_mariadb_home = true},
                 TLogin::No_password),
      Login_case("MYSQL_HOME's file alone", {.user_file = socket, .mysql_home_file = right},
                 TLogin::Reachable),
  };
  for (const TCase& test : cases) Expect_check(test);
}

// How deep Debian 12's libmariadb3 follows includes, as seen with strace: it opens a file at
// level 63 (~/.my.cnf being level 0) and skips one at level 64.
constexpr int kLibrary_depth = 63;

// A chain of includes as deep as the client library follows them is read to its end; one deeper
// is refused, naming the file the library would skip.
TEST(DbCheck, ReadsIncludesToTheBoundAndRefusesOneDeeper) {
  const QString in_file = kUnreachable + QStringLiteral("файл параметров ");
  const QString bad_port = QStringLiteral("[client]\nport=70000\n");
  const TCase cases[] = {
      {"as deep as the library reads", Include_chain(kLibrary_depth, bad_port), 1, in_file,
       QStringLiteral("/chain/%1.cnf, строка 2: порт «70000» вне 1–65535").arg(kLibrary_depth),
       5'000},
      {"one deeper", Include_chain(kLibrary_depth + 1, bad_port), 1, in_file,
       QStringLiteral("/chain/%1.cnf: слишком много вложенных !include").arg(kLibrary_depth + 1),
       5'000},
  };
  for (const TCase& test : cases) Expect_check(test);
}

// The client library remembers no file it has read: on some include sets it would open files
// without end before it connects. The check refuses them as the connection does, naming the
// include line at which the library would pass 256 opens; sets on which the library ends are
// read, and the check goes on to connect (to nothing: no socket, a port of the test's own).
// Bound: 1 s, where the library itself would not end (the check's own 30 s would end it).
TEST(DbCheck, RefusesIncludesOnWhichTheClientWouldReadWithoutEnd) {
  const TLoopback_socket closed(false);
  const QString nowhere =
      QStringLiteral("[client]\nsocket=/nonexistent/mariadbd.sock\nport=%1\n").arg(closed.Port());
  const auto include = [](const QString& name, int times = 1) {
    return QStringLiteral("!include %1/%2\n").arg(kHome, name).repeated(times);
  };
  const QString client = QStringLiteral("[client]\n");
  TCheck_setup chain{nowhere + include(QStringLiteral("c1.cnf"), 2)};
  TCheck_setup deep{nowhere + include(QStringLiteral("d1.cnf"))};
  for (int file = 1; file < kLibrary_depth; ++file) {
    chain.home_files.emplace_back(QStringLiteral("c%1.cnf").arg(file),
                                  client + include(QStringLiteral("c%1.cnf").arg(file + 1), 2));
    deep.home_files.emplace_back(QStringLiteral("d%1.cnf").arg(file),
                                 client + include(QStringLiteral("d%1.cnf").arg(file + 1)));
  }
  const auto many = [&](int times) {
    return TCheck_setup{.user_file = nowhere + include(QStringLiteral("x.cnf"), times),
                        .home_files = {{QStringLiteral("x.cnf"), client}}};
  };
  const QString in_file = kUnreachable + QStringLiteral("файл параметров ");
  const QString cannot_connect = QStringLiteral("(сервер MariaDB не запущен");
  const auto endless = [](const QString& file, int line) {
    return QStringLiteral(
               "/%1, строка %2: !include ведёт к чтению без конца, клиент открыл бы "
               "больше 256 файлов")
        .arg(file)
        .arg(line);
  };
  const TCase cases[] = {
      // Opened once per level, 64 times, and then left: the library ends, but skips the include
      // of level 64 without a word, which the check names.
      {"a file that includes itself once",
       {nowhere + include(QStringLiteral(".my.cnf"))},
       1,
       in_file,
       QStringLiteral("/.my.cnf: слишком много вложенных !include"),
       1'000},
      {"a file that includes itself twice",
       {nowhere + include(QStringLiteral(".my.cnf"), 2)},
       1,
       in_file,
       endless(QStringLiteral(".my.cnf"), 4),
       1'000},
      {"two files that include each other, one of them twice",
       {.user_file = nowhere + include(QStringLiteral("a.cnf")),
        .home_files = {{QStringLiteral("a.cnf"), client + include(QStringLiteral("b.cnf"))},
                       {QStringLiteral("b.cnf"), client + include(QStringLiteral("a.cnf"), 2)}}},
       1,
       in_file,
       endless(QStringLiteral("a.cnf"), 2),
       1'000},
      // No cycle, yet 2^63 opens.
      {"a chain whose files each include the next twice", chain, 1, in_file,
       endless(QStringLiteral("c%1.cnf").arg(kLibrary_depth - 1), 2), 1'000},
      {"one file included from two places", many(2), 1, kNo_connection, cannot_connect, 1'000},
      {"a chain as deep as the library follows", deep, 1, kNo_connection, cannot_connect, 1'000},
      {"as many opens as the bound", many(255), 1, kNo_connection, cannot_connect, 1'000},
      {"one open more", many(256), 1, in_file, endless(QStringLiteral(".my.cnf"), 3 + 256), 1'000},
  };
  for (const TCase& test : cases) Expect_check(test);
}

// The check warns when others may read the file that gives the password, naming the bits, and
// still checks.
TEST(DbCheck, WarnsWhenOthersMayReadThePasswordFileAndStillChecks) {
  const std::optional<TMariadb_server_info> fixture = Fixture_server();
  ASSERT_TRUE(fixture.has_value()) << "the test server is not running: run this through ctest";
  const QString options = Client_options(fixture->Socket, fixture->Password);
  const QString socket = QStringLiteral("[client]\nsocket=%1\n").arg(fixture->Socket);
  const QString include = socket + QStringLiteral("!include %HOME%/included.cnf\n");
  const QString password = QStringLiteral("[client]\npassword=%1\n").arg(fixture->Password);
  const QFileDevice::Permissions group = QFileDevice::ReadGroup;
  const QFileDevice::Permissions world = QFileDevice::ReadOther;
  const QString reachable = QStringLiteral("База данных velm доступна.");
  const auto warning = [](const QString& file, const QString& bits) {
    return QStringLiteral(
               "%1 с паролем могут читать другие (право чтения для %2); оставьте его "
               "только себе: chmod 600 /")
        .arg(file, bits);
  };
  const TCase cases[] = {
      {"only its owner reads it", {options}, 0, reachable, {}, 5'000},
      {"its group reads it",
       {.user_file = options, .user_file_mode = kPrivate | group},
       0,
       reachable,
       {},
       5'000,
       {},
       warning(QStringLiteral("/.my.cnf"), QStringLiteral("группы"))},
      {"everybody reads it",
       {.user_file = options, .user_file_mode = kPrivate | world},
       0,
       reachable,
       {},
       5'000,
       {},
       warning(QStringLiteral("/.my.cnf"), QStringLiteral("всех"))},
      {"both read it, 0644",
       {.user_file = options, .user_file_mode = kPrivate | group | world},
       0,
       reachable,
       {},
       5'000,
       {},
       warning(QStringLiteral("/.my.cnf"), QStringLiteral("группы и для всех"))},
      {"both may write it too, 0666",
       {.user_file = options,
        .user_file_mode =
            kPrivate | group | world | QFileDevice::WriteGroup | QFileDevice::WriteOther},
       0,
       reachable,
       {},
       5'000,
       {},
       warning(QStringLiteral("/.my.cnf"), QStringLiteral("группы и для всех"))},
      {"a wrong password in a file everybody reads: the warning, then the failure",
       {.user_file = Client_options(fixture->Socket, QStringLiteral("not-the-password")),
        .user_file_mode = kPrivate | world},
       1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("(пароль root берётся из /"),
       5'000,
       {},
       warning(QStringLiteral("/.my.cnf"), QStringLiteral("всех"))},
      {"the password in an included file everybody reads",
       {.user_file = include, .included_file = password, .included_file_mode = kPrivate | world},
       0,
       reachable,
       {},
       5'000,
       {},
       warning(QStringLiteral("/included.cnf"), QStringLiteral("всех"))},
      {"a file everybody reads without the password, the password in a private one",
       {.user_file = include,
        .included_file = password,
        .user_file_mode = kPrivate | group | world},
       0,
       reachable,
       {},
       5'000},
  };
  for (const TCase& test : cases) Expect_check(test);
}
