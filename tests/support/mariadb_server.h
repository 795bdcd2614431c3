#pragma once
// A private MariaDB server for the tests: its own data folder, a free loopback port, a Unix
// socket, a root password made up at start. The CTest fixture starts one for all suites and
// saves its connection values; a test that must stop a server mid-session starts its own.

#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <optional>

class TUniConnection;

struct TMariadb_server_info {
  QString Folder;
  int Port = 0;
  QString Socket;
  QString Password;
  qint64 Pid = 0;

  void Save(const QString& file) const;
  static std::optional<TMariadb_server_info> Load(const QString& file);
};

class TMariadb_server {
 public:
  // A test's own server ends with the process that started it, also when that process crashes;
  // the fixture's server outlives its start command.
  enum class TLifetime { Ends_with_starter, Outlives_starter };
  // Creates the data folder anew, starts the server, waits until it answers, sets the root
  // password and loads the schema file (none when empty). Server options are added to its
  // command line, for settings that only a start can give. Throws std::runtime_error.
  static TMariadb_server Start(const QString& folder, const QString& schema_file,
                               TLifetime lifetime = TLifetime::Ends_with_starter,
                               const QStringList& server_options = {});
  // Stops the running server a saved record names; waits until it has gone.
  static void Stop(const TMariadb_server_info& server);

  TMariadb_server(TMariadb_server&& other) noexcept;
  TMariadb_server& operator=(TMariadb_server&&) = delete;
  ~TMariadb_server();  // stops the server if still running

  const TMariadb_server_info& Info() const { return info_; }
  // SIGSTOP and SIGCONT: a server that is there, its sockets open, but answers nothing.
  void Freeze();
  void Thaw();
  void Stop();
  // Leaves the server running beyond this object (the fixture's server outlives its start).
  TMariadb_server_info Release();

 private:
  static void Stop_process(qint64 pid);
  explicit TMariadb_server(TMariadb_server_info info) : info_(std::move(info)) {}
  TMariadb_server_info info_;
};

// The fixture's server: the values the CTest fixture saved, nothing when it did not run.
std::optional<TMariadb_server_info> Fixture_server();
QString Fixture_info_file();
// Points a connection at a server: loopback TCP, user root, the server's password, no prompt.
void Point_at(TUniConnection& connection, const TMariadb_server_info& server);

// A loopback socket of the test: listening (the kernel completes connects, nobody ever answers)
// or bound only, a port where connecting is refused. The bound socket holds its port: once free,
// the port could go to another process's socket, or be the client's own ephemeral port, and a
// connect to it would reach that socket or the client itself and hang.
class TLoopback_socket {
 public:
  explicit TLoopback_socket(bool listen);
  ~TLoopback_socket();
  TLoopback_socket(const TLoopback_socket&) = delete;
  TLoopback_socket& operator=(const TLoopback_socket&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};
