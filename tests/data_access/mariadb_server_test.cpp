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

// A test that crashes never stops its own server; the server must go all the same.
TEST(MariadbServer, ATestsOwnServerEndsWhenTheProcessThatStartedItDies) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess starter;
  starter.start(QStringLiteral(VELM_MARIADB_FIXTURE_PROGRAM),
                {QStringLiteral("orphan"), folder.filePath(QStringLiteral("server"))});
  ASSERT_TRUE(starter.waitForFinished(120000));
  ASSERT_EQ(starter.exitCode(), 3) << starter.readAllStandardError().toStdString();
  bool ok = false;
  const qint64 pid = starter.readAllStandardOutput().trimmed().toLongLong(&ok);
  ASSERT_TRUE(ok && pid > 0);

  // Bounded wait for the end; a server still there after it is killed here, not left behind.
  for (int waited = 0; waited < 30000 && Alive(pid); waited += 50) QThread::msleep(50);
  const bool survived = Alive(pid);
  if (survived) ::kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_FALSE(survived) << "the server outlived the process that started it";
}
