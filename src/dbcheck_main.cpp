// velm-testbench-dbcheck: opens the data module's own connection (its fixed settings, the rest
// from the MariaDB option files, group [client]), runs the module's "SHOW databases;" query and
// says in one line whether the velm database is reachable, or what is wrong. Exit status 0 only
// when it is reachable; 1 when not; 2 for a wrong call.

#include <errmsg.h>
#include <mysqld_error.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DataUnit.h"

namespace {

const QString kDatabase = QStringLiteral("velm");

// The connection gives up on a silent server after its own time-out (15 s) and each call on
// the session has its own deadline; this bounds the whole check, whatever the option file sets,
// with a margin.
constexpr std::chrono::seconds kCheck_time{30};
const char kNo_answer[] = "База данных velm недоступна: сервер не ответил за 30 с\n";

// Only one line is ever written: whoever claims it first, the check or the watchdog.
std::atomic<bool> answered{false};

// Ends the process with kNo_answer once kCheck_time has passed, unless stopped first. A thread
// rather than a signal, so that the bound is the same on every system.
class TWatchdog {
 public:
  TWatchdog() : thread_([this] { Watch(); }) {}
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;
  ~TWatchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wakeup_.notify_one();
    thread_.join();  // if the watchdog has claimed the line, it ends the process meanwhile
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wakeup_.wait_for(lock, kCheck_time, [this] { return stopped_; })) return;
    if (answered.exchange(true)) return;
    std::fputs(kNo_answer, stdout);
    std::fflush(stdout);
    // Skips the destructors: the main thread is still inside the client library.
    std::_Exit(1);
  }

  std::mutex mutex_;
  std::condition_variable wakeup_;
  bool stopped_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

// What the user can do about the errors met while setting up, after the error itself.
QString Hint(unsigned error_code) {
  switch (error_code) {
    case ER_ACCESS_DENIED_ERROR:
      return QStringLiteral("пароль root берётся из ~/.my.cnf, группа [client]");
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
      return QStringLiteral("root входит только через unix_socket; дайте ему вход по паролю");
    case ER_BAD_DB_ERROR:
      return QStringLiteral("загрузите на сервер схему базы velm");
    case CR_CONNECTION_ERROR:
      return QStringLiteral("сервер MariaDB не запущен или слушает другой сокет или порт");
    case CR_SERVER_LOST:
      return QStringLiteral("сервер не ответил вовремя");
    default:
      return {};
  }
}

int Say(const QString& line, int status) {
  if (answered.exchange(true)) return 1;  // the watchdog is writing its line and ends the process
  std::printf("%s\n", line.toUtf8().constData());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // no window: the check runs on a console
  if (argc != 1) return Say(QStringLiteral("Вызов: %1 (без параметров)").arg(argv[0]), 2);

  const TWatchdog watchdog;
  TSQL_DM data_module;
  TUniQuery& databases = *data_module.mysql_query3;  // "SHOW databases;", no error handler
  try {
    databases.Open();
    for (databases.First(); !databases.Eof(); databases.Next()) {
      if (databases.Fields(0)->As_string() == kDatabase)
        return Say(QStringLiteral("База данных velm доступна."), 0);
    }
    return Say(QStringLiteral("База данных velm недоступна: сервер не показывает её в списке баз"),
               1);
  } catch (const EUniError& error) {
    QString line = QStringLiteral("База данных velm недоступна: ") + error.Message();
    const QString hint = Hint(error.Error_code());
    if (!hint.isEmpty()) line += QStringLiteral(" (%1)").arg(hint);
    return Say(line, 1);
  } catch (const EVelmError& error) {
    return Say(QStringLiteral("База данных velm недоступна: ") + error.Message(), 1);
  }
}
