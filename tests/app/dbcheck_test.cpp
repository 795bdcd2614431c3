// velm-testbench-dbcheck, run as a user would: its own process, its settings from the option
// file in the user's home folder, one line on standard output and the exit status.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "child_process.h"
#include "mariadb_server.h"
#include "qt_printers.h"

namespace {

// Runs the check with HOME set to a folder whose ~/.my.cnf holds option_file.
TChild_result Run_check(const QString& option_file, const QStringList& arguments = {}) {
  QTemporaryDir home;
  QFile file(home.filePath(QStringLiteral(".my.cnf")));
  if (!home.isValid() || !file.open(QIODevice::WriteOnly)) return {};
  file.write(option_file.toUtf8());
  file.close();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  // Only the option file speaks for the user here.
  for (const char* name : {"MYSQL_PWD", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_UNIX_PORT",
                           "MYSQL_HOME", "MARIADB_HOME"})
    environment.remove(QLatin1String(name));
  // The check bounds itself to 30 s; a minute means it does not.
  return Run_child(QStringLiteral(VELM_DBCHECK_PROGRAM), arguments, 60'000, environment);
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
  QString option_file;
  int exit_code;
  QString line;           // the whole line when `contains` is empty, else its start
  QString contains;       // the cause and the hint
  qint64 bound_ms;        // the longest the check may take
  QString argument = {};  // none when empty
};

void Expect_check(const TCase& test) {
  const TChild_result result = Run_check(
      test.option_file, test.argument.isEmpty() ? QStringList() : QStringList{test.argument});
  EXPECT_EQ(result.exit_code, test.exit_code) << test.name << ": " << result.out.toStdString();
  EXPECT_TRUE(result.out.endsWith(QLatin1Char('\n')) && result.out.count(QLatin1Char('\n')) == 1)
      << test.name << ": one line, got " << result.out.toStdString();
  const QString line = result.out.trimmed();
  if (test.contains.isEmpty()) {
    EXPECT_EQ(line, test.line) << test.name;
  } else {
    EXPECT_TRUE(line.startsWith(test.line)) << test.name << ": " << line.toStdString();
    EXPECT_TRUE(line.contains(test.contains)) << test.name << ": " << line.toStdString();
  }
  EXPECT_EQ(result.err, QString()) << test.name;
  EXPECT_LE(result.milliseconds, test.bound_ms) << test.name;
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
      {"reachable", fixture_options, 0, QStringLiteral("База данных velm доступна."), {}, 5'000},
      {"wrong password", Client_options(fixture->Socket, QStringLiteral("not-the-password")), 1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("(пароль root берётся из ~/.my.cnf, группа [client])"), 5'000},
      {"no password in the option file", Client_options(fixture->Socket, QString()), 1,
       kNo_connection + QStringLiteral("Access denied"),
       QStringLiteral("(using password: NO) (пароль root берётся из ~/.my.cnf"), 5'000},
      // The connection then tries TCP on the loopback too: at a port where nobody listens.
      {"no server at the socket",
       Client_options(folder.filePath(QStringLiteral("none.sock")), QStringLiteral("x")) +
           QStringLiteral("port=%1\n").arg(closed.Port()),
       1, kNo_connection + QStringLiteral("Can't connect"),
       QStringLiteral("(сервер MariaDB не запущен или слушает другой сокет или порт)"), 5'000},
      {"a server without the velm database",
       Client_options(empty_server.Info().Socket, empty_server.Info().Password), 1,
       kNo_connection + QStringLiteral("Unknown database 'velm'"),
       QStringLiteral("(загрузите на сервер схему базы velm)"), 5'000},
      {"a wrong call", fixture_options, 2, QStringLiteral("Вызов: "),
       QStringLiteral("(без параметров)"), 5'000, QStringLiteral("--verbose")},
  };
  for (const TCase& test : cases) Expect_check(test);
}

// The connection's own time-out is 15 s.
TEST(DbCheck, AServerThatNeverAnswersIsReportedAfterTheConnectionTimeOut) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const int silent = Listen_silently(folder.filePath(QStringLiteral("silent.sock")));
  ASSERT_GE(silent, 0);
  Expect_check({"a server that never answers",
                Client_options(folder.filePath(QStringLiteral("silent.sock")), QStringLiteral("x")),
                1, kNo_connection + QStringLiteral("Lost connection"),
                QStringLiteral("(сервер не ответил вовремя)"), 20'000});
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
  Expect_check({"a server that never answers, with a long time-out in the option file", option_file,
                1, kUnreachable + QStringLiteral("сервер не ответил за 30 с"), QString(), 35'000});
  ::close(silent);
}
