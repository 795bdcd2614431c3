// The test server helper: stopping by a saved record signals only the server it names.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
  TMariadb_server_info server = TMariadb_server::Start(folder.filePath(QStringLiteral("server")), QString()).Release();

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
