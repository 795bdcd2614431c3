// The test server helper: stopping by a saved record signals only the server it names, and a
// test's own server does not outlive the test.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "mariadb_server.h"

namespace {

// Running and not a zombie.
bool Alive(qint64 pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype paren = text.lastIndexOf(')');
  return paren > 0 && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

}  // namespace

// A record left by an earlier run may name a process id that now belongs to someone else.
TEST(MariadbServer, StoppingByASavedRecordSignalsOnlyTheServerItNames) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TMariadb_server_info server =
      TMariadb_server::Start(folder.filePath(QStringLiteral("server")), QString()).Release();

  QProcess other;
  other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(other.waitForStarted());

  struct TCase {
    const char* name;
    TMariadb_server_info record;
    qint64 pid;
    bool stops;
  };
  TMariadb_server_info stale = server;
  stale.Pid = other.processId();
  TMariadb_server_info other_folder = server;
  other_folder.Folder += QStringLiteral("-elsewhere");
  const TCase cases[] = {
      {"a process that is no server", stale, other.processId(), false},
      {"the server, recorded with another folder", other_folder, server.Pid, false},
      {"the server's own record", server, server.Pid, true},
  };
  for (const TCase& test : cases) {
    TMariadb_server::Stop(test.record);
    EXPECT_EQ(Alive(test.pid), !test.stops) << test.name;
  }
  other.kill();
  other.waitForFinished();
  if (Alive(server.Pid)) ::kill(static_cast<pid_t>(server.Pid), SIGKILL);
}

namespace {

// Waits a bounded time for a process to end; one still there after it is killed here, not left
// behind. True when it ended by itself.
bool Ended_by_itself(qint64 pid) {
  for (int waited = 0; waited < 30000 && Alive(pid); waited += 50) QThread::msleep(50);
  const bool survived = Alive(pid);
  if (survived) ::kill(static_cast<pid_t>(pid), SIGKILL);
  return !survived;
}

// Runs the fixture's "orphan" command, through a shell command when one is given ("$0" is the
// fixture program, "$1" the folder); returns the orphaned server's process id.
qint64 Start_orphan(const QString& folder, const QString& shell_command = {}) {
  QProcess starter;
  const QString program = QStringLiteral(VELM_MARIADB_FIXTURE_PROGRAM);
  if (shell_command.isEmpty()) {
    starter.start(program, {QStringLiteral("orphan"), folder});
  } else {
    starter.start(QStringLiteral("sh"), {QStringLiteral("-c"), shell_command, program, folder});
  }
  EXPECT_TRUE(starter.waitForFinished(120000));
  EXPECT_EQ(starter.exitCode(), 3) << starter.readAllStandardError().toStdString();
  bool ok = false;
  const qint64 pid = starter.readAllStandardOutput().trimmed().toLongLong(&ok);
  EXPECT_TRUE(ok && pid > 0);
  return ok ? pid : 0;
}

}  // namespace

// A test that crashes never stops its own server; the server must go all the same.
TEST(MariadbServer, ATestsOwnServerEndsWhenTheProcessThatStartedItDies) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const qint64 pid = Start_orphan(folder.filePath(QStringLiteral("server")));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Ended_by_itself(pid)) << "the server outlived the process that started it";
}

// A bare root file system may have no /etc/hosts, so that the machine's own name resolves to
// nothing; the server still starts. The test hides /etc/hosts in a mount namespace of its own.
TEST(MariadbServer, StartsWhereTheMachinesNameDoesNotResolve) {
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")});
  if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  QProcess check;
  check.start(
      QStringLiteral("unshare"),
      {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
       QStringLiteral("mount --bind /dev/null /etc/hosts && getent hosts \"$(uname -n)\"")});
  ASSERT_TRUE(check.waitForFinished(10000));
  if (check.exitCode() == 0)
    GTEST_SKIP() << "the machine's name resolves without /etc/hosts too: "
                 << check.readAllStandardOutput().toStdString();

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const qint64 pid =
      Start_orphan(folder.filePath(QStringLiteral("server")),
                   QStringLiteral("exec unshare --mount sh -c 'mount --bind /dev/null /etc/hosts "
                                  "&& exec \"$0\" orphan \"$1\"' \"$0\" \"$1\""));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Ended_by_itself(pid));
}
