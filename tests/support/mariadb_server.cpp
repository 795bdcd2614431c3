/*
 * Sets up a private MariaDB server in a folder of its own, waits until it answers, loads a schema
 * if given and sets a random root password. The server object owns the process and stops it on
 * destruction, unless Release() hands the record to the caller. A record can be saved, loaded by
 * another process and used there to connect or to stop the server. Before stopping from a record,
 * the process is checked against its command line, since only the id was kept. Liveness, freezing
 * and stopping all work through signals and /proc.
 */
#include "mariadb_server.h"

#include <mysql.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <random>
#include <stdexcept>
#include <vector>

#include "uni_connection.h"

namespace {

constexpr int kStart_attempts = 3;
constexpr int kReady_wait_ms = 60000;
constexpr int kStop_wait_ms = 60000;

// Being noreturn lets Start() end in a call to it without a return value.
[[noreturn]] void Fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// A loopback port nobody listens on right now; the server binds it a moment later.
int Free_loopback_port() { return TLoopback_socket(false).Port(); }

// Gives 24 hexadecimal digits. With only 0-9 and a-f, the text can go between quotes in SQL or
// into a file name without escaping.
QString Random_password() {
  std::random_device device;
  QString password;
  for (int i = 0; i < 24; ++i) password.append(QString::number(device() % 16, 16));
  return password;
}

// Returns at most the last 2000 bytes, and an empty text when the file cannot be opened, so
// building an error message does not itself fail.
QString Tail(const QString& file) {
  QFile log(file);
  if (!log.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = log.readAll();
  return QString::fromUtf8(text.right(2000));
}

void Run_tool(const QString& program, const QStringList& arguments, const QString& input_file,
              const QString& log_file) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardOutputFile(log_file, QIODevice::Append);
  if (!input_file.isEmpty()) process.setStandardInputFile(input_file);
  process.start(program, arguments);
  // waitForFinished() also returns false when the program could not be started, so a missing tool
  // ends here too, as does one still running after two minutes.
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    Fail(QStringLiteral("%1 failed:\n%2").arg(program, Tail(log_file)));
  }
}

// Starts the server detached from our output, so that CTest does not wait for its pipes.
pid_t Spawn(const QStringList& arguments, const QString& log_file, bool ends_with_starter) {
  // argv points into storage, so storage must stay unchanged until execv(). Both are built before
  // fork(), because the child of a process with several threads should not allocate memory before
  // it executes the new program.
  std::vector<QByteArray> storage;
  for (const QString& argument : arguments) storage.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const QByteArray log = QFile::encodeName(log_file);

  // Taken before the fork so that the child can compare it with its parent. If the starter has
  // already ended, getppid() names another process and the death signal would never come, so the
  // child exits by itself.
  const pid_t starter = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) Fail(QStringLiteral("fork() failed"));
  if (pid == 0) {
    ::setsid();
    // Killed when the starter ends, however it ends; it may have ended before this line.
    if (ends_with_starter && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != starter))
      ::_exit(126);
    // The server reads nothing and appends both output streams to the log, which Tail() quotes
    // when a start fails.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    const int log_fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
    if (log_fd >= 0) {
      ::dup2(log_fd, STDOUT_FILENO);
      ::dup2(log_fd, STDERR_FILENO);
    }
    // One call: a loop up to the descriptor limit takes minutes where that limit is huge.
    if (::close_range(3, ~0U, 0) != 0) {
      // Fallback for a kernel that refuses close_range(). The loop goes up to the descriptor limit
      // but never past 65536, which also serves when the limit is unknown.
      const long max_fd = ::sysconf(_SC_OPEN_MAX);
      for (long fd = 3; fd < (max_fd > 0 && max_fd < 65536 ? max_fd : 65536); ++fd)
        ::close(static_cast<int>(fd));
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // A failed execv() is not reported here. The child ends with 127, and Start() notices through
  // Is_running().
  return pid;
}

// The state letter of /proc/PID/stat: R, S, T (stopped), Z (zombie)...; 0 when unknown.
char Process_state(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // The program name stands in parentheses and may itself contain spaces or ')', so the search
  // runs from the end. In "12 (mariadbd) S 1" the state letter is two characters after the last
  // parenthesis.
  const qsizetype paren = text.lastIndexOf(')');
  return paren < 0 || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

bool Is_running(qint64 pid) {
  int status = 0;
  // Returns the id once our own child has ended, 0 while it runs and -1 when it is not our child.
  // Reaping it here keeps it from staying behind as a zombie.
  const pid_t waited = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (waited == pid) return false;  // our child, now reaped
  // Signal 0 delivers nothing and only asks whether the process can be signalled.
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  // Not our child: a zombie that nobody reaps has stopped all the same.
  const char state = Process_state(pid);
  // An unreadable state counts as stopped, as the process may have gone since the check above.
  return state != 0 && state != 'Z';
}

// The data folder of a server as its command line names it.
QString Data_folder_argument(const QString& folder) {
  // Used both to start a server and to recognise it later in Is_server_of(). The two must give the
  // same text, or a saved server would no longer be found.
  return QStringLiteral("--datadir=") + folder + QStringLiteral("/data");
}

// A saved record may outlive its server, and its process id may since belong to anyone: only a
// mariadbd serving the record's data folder is ours to stop.
bool Is_server_of(const TMariadb_server_info& server) {
  if (server.Pid <= 0 || server.Folder.isEmpty()) return false;
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(server.Pid));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The arguments in cmdline are separated by NUL bytes. A zombie has an empty cmdline, which
  // splits into one empty argument and fails the name check below.
  const QList<QByteArray> arguments = file.readAll().split('\0');
  return !arguments.isEmpty() &&
         QFileInfo(QFile::decodeName(arguments.first())).fileName() == QLatin1String("mariadbd") &&
         arguments.contains(QFile::encodeName(Data_folder_argument(server.Folder)));
}

// Runs statements over the socket as root; returns the first column of the last result.
QStringList Query(const TMariadb_server_info& server, const QString& password, const QString& sql) {
  MYSQL* handle = mysql_init(nullptr);
  const QByteArray socket = QFile::encodeName(server.Socket);
  const QByteArray pass = password.toUtf8();
  unsigned timeout = 2;
  // Limits only the connection attempt, to two seconds, so that the polling in Start() can go on
  // when the server does not answer.
  mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  if (mysql_real_connect(handle, "localhost", "root",
                         password.isEmpty() ? nullptr : pass.constData(), nullptr, 0,
                         socket.constData(), CLIENT_MULTI_STATEMENTS) == nullptr) {
    const QString error = QString::fromUtf8(mysql_error(handle));
    mysql_close(handle);
    throw std::runtime_error(error.toStdString());
  }
  QStringList values;
  const QByteArray text = sql.toUtf8();
  bool failed =
      mysql_real_query(handle, text.constData(), static_cast<unsigned long>(text.size())) != 0;
  // Every result of a multi-statement text has to be fetched, and an error in a later statement
  // shows only here. mysql_next_result() gives 0 for another result, -1 for the end and a positive
  // number for an error. A statement without rows gives no result set and leaves the values of the
  // one before in place.
  while (!failed) {
    if (MYSQL_RES* result = mysql_store_result(handle)) {
      values.clear();
      while (MYSQL_ROW row = mysql_fetch_row(result))
        values.append(QString::fromUtf8(row[0] ? row[0] : ""));
      mysql_free_result(result);
    }
    const int status = mysql_next_result(handle);
    if (status > 0) failed = true;
    if (status != 0) break;
  }
  // Copied before mysql_close(), which frees the handle and the message with it.
  const QString error = QString::fromUtf8(mysql_error(handle));
  mysql_close(handle);
  if (failed) throw std::runtime_error(error.toStdString());
  return values;
}

}  // namespace

void TMariadb_server_info::Save(const QString& file) const {
  // Starts from no file, so that no key of an earlier record is left among the new ones.
  QFile::remove(file);
  QSettings settings(file, QSettings::IniFormat);
  settings.setValue(QStringLiteral("folder"), Folder);
  settings.setValue(QStringLiteral("port"), Port);
  settings.setValue(QStringLiteral("socket"), Socket);
  settings.setValue(QStringLiteral("password"), Password);
  settings.setValue(QStringLiteral("pid"), Pid);
  // Writes the file now; without it there might be no file yet whose permissions could be set.
  // Only the owner may read it, as it holds the password.
  settings.sync();
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<TMariadb_server_info> TMariadb_server_info::Load(const QString& file) {
  if (!QFileInfo::exists(file)) return std::nullopt;
  QSettings settings(file, QSettings::IniFormat);
  TMariadb_server_info info;
  info.Folder = settings.value(QStringLiteral("folder")).toString();
  info.Port = settings.value(QStringLiteral("port")).toInt();
  info.Socket = settings.value(QStringLiteral("socket")).toString();
  info.Password = settings.value(QStringLiteral("password")).toString();
  info.Pid = settings.value(QStringLiteral("pid")).toLongLong();
  // A missing or unreadable number converts to 0, so an incomplete record counts as none.
  if (info.Port <= 0 || info.Pid <= 0) return std::nullopt;
  return info;
}

TMariadb_server TMariadb_server::Start(const QString& folder, const QString& schema_file,
                                       TLifetime lifetime, const QStringList& server_options) {
  // Deletes whatever the folder held, so it must not belong to a server that is still running.
  QDir(folder).removeRecursively();
  if (!QDir().mkpath(folder)) Fail(QStringLiteral("cannot create %1").arg(folder));
  // The absolute path goes into the server's command line and into the record, so the two match
  // even when the record is read from another working directory.
  const QString root = QFileInfo(folder).absoluteFilePath();
  const QString data = root + QStringLiteral("/data");
  const QString log = root + QStringLiteral("/server.log");
  QString socket = root + QStringLiteral("/mariadbd.sock");
  if (QFile::encodeName(socket).size() > 100) {  // a Unix socket path is limited to 108 bytes
    socket =
        QDir::tempPath() +
        QStringLiteral("/velm-mariadbd-%1-%2.sock").arg(::getpid()).arg(Random_password().left(8));
  }
  // Temporary files in a folder of its own: a server starting beside it clears those of /tmp.
  const QString temporary = root + QStringLiteral("/tmp");
  if (!QDir().mkpath(temporary)) Fail(QStringLiteral("cannot create %1").arg(temporary));
  // Given to the installer and the server alike, so both work on the data folder with the same
  // InnoDB sizes.
  const QStringList lean = {QStringLiteral("--innodb-buffer-pool-size=16M"),
                            QStringLiteral("--innodb-log-file-size=8M"),
                            QStringLiteral("--tmpdir=") + temporary};

  // --force skips the script's look-up of this machine's name, which fails where the name does
  // not resolve (no /etc/hosts); the server below runs with --skip-name-resolve anyway.
  Run_tool(QStringLiteral("mariadb-install-db"),
           QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                       QStringLiteral("--auth-root-authentication-method=normal"),
                       QStringLiteral("--skip-test-db"), QStringLiteral("--force"),
                       QStringLiteral("--datadir=") + data} +
               lean,
           {}, root + QStringLiteral("/install.log"));

  // Debian keeps the server in /usr/sbin, which a root shell may not have on its PATH.
  QString server_program = QStandardPaths::findExecutable(QStringLiteral("mariadbd"));
  if (server_program.isEmpty()) {
    server_program = QStandardPaths::findExecutable(
        QStringLiteral("mariadbd"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
  }
  if (server_program.isEmpty()) Fail(QStringLiteral("mariadbd not found; install mariadb-server"));

  QString last_error;
  for (int attempt = 0; attempt < kStart_attempts; ++attempt) {
    TMariadb_server_info info;
    info.Folder = root;
    info.Socket = socket;
    info.Port = Free_loopback_port();
    QFile::remove(socket);
    // The caller's options come last, because the server takes the last value of an option given
    // twice. The program's full path comes first: execv() does no search on PATH, and
    // Is_server_of() looks for the name there.
    const QStringList arguments =
        QStringList{server_program,
                    QStringLiteral("--no-defaults"),
                    QStringLiteral("--user=root"),
                    Data_folder_argument(root),
                    QStringLiteral("--socket=") + socket,
                    QStringLiteral("--port=%1").arg(info.Port),
                    QStringLiteral("--bind-address=127.0.0.1"),
                    QStringLiteral("--pid-file=") + root + QStringLiteral("/mariadbd.pid"),
                    QStringLiteral("--skip-name-resolve"),
                    QStringLiteral("--performance-schema=OFF"),
                    QStringLiteral("--innodb-use-native-aio=0"),
                    QStringLiteral("--max-connections=40")} +
        lean + server_options;
    info.Pid = Spawn(arguments, log, lifetime == TLifetime::Ends_with_starter);

    // Ready when a query succeeds.
    bool ready = false;
    // Gives up early when the process has ended. The count covers only the pauses, 600 of 100 ms
    // each, so time spent inside Query() comes on top of the minute.
    for (int waited = 0; waited < kReady_wait_ms && Is_running(info.Pid); waited += 100) {
      try {
        // The installer leaves root without a password, so every query up to the change of
        // accounts connects with an empty one.
        Query(info, {}, QStringLiteral("SELECT 1"));
        ready = true;
        break;
      } catch (const std::runtime_error& error) {
        last_error = QString::fromUtf8(error.what());
      }
      QThread::msleep(100);
    }
    if (!ready) {
      // The failed server must be gone before the next attempt opens the same data folder.
      Stop_process(info.Pid);
      last_error += QStringLiteral("\n") + Tail(log);
      continue;  // most likely the port was taken in between
    }

    // From here on the object owns the process: if loading the schema or a query throws, its
    // destructor stops the server.
    TMariadb_server server(info);
    if (!schema_file.isEmpty()) {
      Run_tool(QStringLiteral("mariadb"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                QStringLiteral("--user=root")},
               schema_file, root + QStringLiteral("/schema.log"));
    }
    const QString password = Random_password();
    QString accounts;
    // Loopback accounts get the password; the one named after the machine is not wanted.
    const QStringList loopback = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("::1")};
    // Builds one text with a statement for each root account: host 'localhost' gives an ALTER USER
    // with the password, and a host outside the list gives a DROP USER.
    for (const QString& host :
         Query(info, {}, QStringLiteral("SELECT Host FROM mysql.user WHERE User = 'root'"))) {
      accounts +=
          loopback.contains(host)
              ? QStringLiteral("ALTER USER 'root'@'%1' IDENTIFIED BY '%2';").arg(host, password)
              : QStringLiteral("DROP USER 'root'@'%1';").arg(host);
    }
    Query(info, {}, accounts);
    // Stored only after the statements succeeded, so the returned record matches what the server
    // now accepts.
    server.info_.Password = password;
    return server;
  }
  Fail(QStringLiteral("the test server did not start:\n%1").arg(last_error));
}

// For a record whose process may not be our child; does nothing when the id no longer belongs to
// that server.
void TMariadb_server::Stop(const TMariadb_server_info& server) {
  if (Is_server_of(server)) Stop_process(server.Pid);
}

void TMariadb_server::Stop_process(qint64 pid) {
  // The check on the id matters: kill() with 0 signals our own process group, and with -1 every
  // process we may signal.
  if (pid <= 0 || !Is_running(pid)) return;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ::kill(static_cast<pid_t>(pid), SIGCONT);  // a frozen server ends only when it runs again
  // Leaves the server up to a minute to shut down in order before SIGKILL ends it.
  for (int waited = 0; waited < kStop_wait_ms; waited += 50) {
    if (!Is_running(pid)) return;
    QThread::msleep(50);
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // SIGKILL takes effect a moment later, and Is_running() also reaps the process if it is our
  // child.
  for (int waited = 0; waited < 5000 && Is_running(pid); waited += 50) QThread::msleep(50);
}

TMariadb_server::TMariadb_server(TMariadb_server&& other) noexcept : info_(std::move(other.info_)) {
  // Leaves the source without a process, so its destructor does not stop the server that has just
  // moved.
  other.info_.Pid = 0;
}

TMariadb_server::~TMariadb_server() { Stop(); }

// Stops the process without closing anything: connections stay open and get no answer until
// Thaw(). Waits at most five seconds for state T.
void TMariadb_server::Freeze() {
  if (info_.Pid <= 0) return;
  ::kill(static_cast<pid_t>(info_.Pid), SIGSTOP);
  // The signal takes effect a moment later; until then the server may still answer.
  for (int waited = 0; waited < 5000 && Process_state(info_.Pid) != 'T'; waited += 10)
    QThread::msleep(10);
}

void TMariadb_server::Thaw() {
  if (info_.Pid > 0) ::kill(static_cast<pid_t>(info_.Pid), SIGCONT);
}

void TMariadb_server::Stop() {
  Stop_process(info_.Pid);
  // Makes a second Stop(), and the destructor after it, do nothing.
  info_.Pid = 0;
}

// Hands the running server to the caller. The destructor will no longer stop it, so the caller has
// to keep the record and pass it to the static Stop() later.
TMariadb_server_info TMariadb_server::Release() {
  TMariadb_server_info info = info_;
  info_.Pid = 0;
  return info;
}

QString Fixture_info_file() { return QStringLiteral(VELM_MARIADB_FIXTURE_DIR "/server.ini"); }

// Empty when no usable record exists. Nothing here checks that the recorded server still runs.
std::optional<TMariadb_server_info> Fixture_server() {
  return TMariadb_server_info::Load(Fixture_info_file());
}

void Point_at(TUniConnection& connection, const TMariadb_server_info& server) {
  // Matches the server's --bind-address, and is one of the hosts whose root account gets the
  // password.
  connection.Server = QStringLiteral("127.0.0.1");
  connection.Port = server.Port;
  connection.Username = QStringLiteral("root");
  connection.Password = server.Password;
  connection.Login_prompt = false;
}

// The port in the address stays 0, so the system picks a free one, and getsockname() reads back
// which. Without listen the port is held but connections to it are refused.
TLoopback_socket::TLoopback_socket(bool listen) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) Fail(QStringLiteral("socket() failed"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // A destructor does not run for an object whose constructor throws, so the descriptor is closed
  // here before Fail().
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (listen && ::listen(fd_, 8) != 0)) {
    ::close(fd_);
    Fail(QStringLiteral("no loopback socket"));
  }
  port_ = ntohs(address.sin_port);
}

TLoopback_socket::~TLoopback_socket() {
  if (fd_ >= 0) ::close(fd_);
}
