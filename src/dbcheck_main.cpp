// velm-testbench-dbcheck: opens the data module's own connection (its fixed settings, the rest
// from the MariaDB option files, group [client]), runs the module's "SHOW databases;" query and
// says in one line whether the velm database is reachable (standard output), or what is wrong
// (standard error). Exit status 0 only when it is reachable; 1 when not; 2 for a wrong call.

#include <errmsg.h>
#include <mysqld_error.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "DataUnit.h"
#include "console_line.h"
#include "option_files.h"

namespace {

const QString kDatabase = QStringLiteral("velm");

// The connection gives up on a silent server after its own time-out (15 s) and each call on
// the session has its own deadline; this bounds the whole check, whatever the option file sets,
// with a margin.
constexpr qint64 kCheck_ms = 30'000;
const char kNo_answer[] = "База данных velm недоступна: сервер не ответил за 30 с";

// Only one line is ever written: whoever claims it first, the check or the watchdog.
std::atomic<bool> answered{false};

// Ends the process with kNo_answer once kCheck_ms have passed, unless stopped first. A thread
// rather than a signal, so that the bound is the same on every system; Qt's wait on the
// monotonic clock, since the sanitizers do not see std::condition_variable's wait_for.
class TWatchdog {
 public:
  TWatchdog() : thread_([this] { Watch(); }) {}
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;
  ~TWatchdog() {
    {
      const QMutexLocker lock(&mutex_);
      stopped_ = true;
    }
    wakeup_.wakeOne();
    thread_.join();  // if the watchdog has claimed the line, it ends the process meanwhile
  }

 private:
  void Watch() {
    {
      const QDeadlineTimer deadline(kCheck_ms);
      QMutexLocker lock(&mutex_);
      while (!stopped_ && !deadline.hasExpired()) wakeup_.wait(&mutex_, deadline);
      if (stopped_) return;
    }
    if (answered.exchange(true)) return;
    Write_console_line(stderr, QString::fromUtf8(kNo_answer));
    // Skips the destructors: the main thread is still inside the client library.
    std::_Exit(1);
  }

  QMutex mutex_;
  QWaitCondition wakeup_;
  bool stopped_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

// What the user can do about the errors met while setting up, after the error itself, as far
// as the option files tell.
QString Hint(unsigned error_code, const TOption_file_places& places,
             const TOption_files_report& options) {
  const bool refused =
      error_code == ER_ACCESS_DENIED_ERROR || error_code == ER_ACCESS_DENIED_NO_PASSWORD_ERROR;
  if (refused && !options.Password_given()) {
    if (!options.User_file_exists)
      return QStringLiteral(
                 "файл параметров %1 не найден: запишите в него пароль root, группа "
                 "[client], строка password=…")
          .arg(places.User_file);
    return QStringLiteral(
               "в файле параметров %1 нет пароля root: добавьте в группу [client] "
               "строку password=…")
        .arg(places.User_file);
  }
  switch (error_code) {
    case ER_ACCESS_DENIED_ERROR:
      return QStringLiteral("пароль root берётся из %1, группа [client]").arg(places.User_file);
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

// Warns, on standard error, when users other than its owner may read the file that gives the
// password; the check still runs.
void Warn_of_readable_password(const TOption_files_report& options) {
  if (!options.Password_given()) return;
  const TRead_by_others others = Read_by_others(options.Password_file);
  if (!others.Group && !others.World) return;
  const QString bits = others.Group && others.World ? QStringLiteral("группы и для всех")
                       : others.Group               ? QStringLiteral("группы")
                                                    : QStringLiteral("всех");
  const QString line = QStringLiteral(
                           "Предупреждение: файл параметров %1 с паролем могут читать другие "
                           "(право чтения для %2); оставьте его только себе: chmod 600 %1")
                           .arg(options.Password_file, bits);
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

// The answer: on standard output when the database is reachable, else on standard error.
int Say(const QString& line, int status) {
  if (answered.exchange(true)) return 1;  // the watchdog is writing its line and ends the process
  Write_console_line(status == 0 ? stdout : stderr, line);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // no window: the check runs on a console
  if (argc != 1) return Say(QStringLiteral("Вызов: %1 (без параметров)").arg(argv[0]), 2);

  const TWatchdog watchdog;
  const QString unreachable = QStringLiteral("База данных velm недоступна: ");
  // The client library skips an unreadable or broken option file and wraps a port out of range
  // without a word; the check names them before connecting.
  const TOption_file_places places = Option_file_places();
  const TOption_files_report options = Read_option_files(places);
  if (!options.Fault.isEmpty()) return Say(unreachable + options.Fault, 1);
  Warn_of_readable_password(options);
  TSQL_DM data_module;
  TUniQuery& databases = *data_module.mysql_query3;  // "SHOW databases;", no error handler
  try {
    databases.Open();
    for (databases.First(); !databases.Eof(); databases.Next()) {
      if (databases.Fields(0)->As_string() == kDatabase)
        return Say(QStringLiteral("База данных velm доступна."), 0);
    }
    return Say(unreachable + QStringLiteral("сервер не показывает её в списке баз"), 1);
  } catch (const EUniError& error) {
    QString line = unreachable + error.Message();
    const QString hint = Hint(error.Error_code(), places, options);
    if (!hint.isEmpty()) line += QStringLiteral(" (%1)").arg(hint);
    return Say(line, 1);
  } catch (const EVelmError& error) {
    return Say(unreachable + error.Message(), 1);
  }
}
