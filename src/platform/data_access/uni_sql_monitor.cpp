/*
 * Passes each traced statement, error or connection event to the live monitors. Monitors enter a
 * shared list when constructed and leave it when destroyed; Trace walks that list, and Output
 * sends the event to whichever of the log, the window and the handler the monitor's options
 * select.
 */
#include "uni_sql_monitor.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <algorithm>
#include <vector>

// Off unless enabled (QT_LOGGING_RULES="velm.sql.info=true"): statements are no one's business
// by default.
Q_LOGGING_CATEGORY(velm_sql, "velm.sql", QtWarningMsg)

namespace {

// All on the GUI thread, as is every component of the layer.
std::vector<TUniSQLMonitor*>& Monitors() {
  // Built on first use, so a monitor constructed during static initialization already finds the
  // list ready.
  static std::vector<TUniSQLMonitor*> monitors;
  return monitors;
}

QString Sender_name(const QObject* sender) {
  if (sender == nullptr) return QStringLiteral("?");
  const QString name = sender->objectName();
  return name.isEmpty() ? QString::fromLatin1(sender->metaObject()->className()) : name;
}

}  // namespace

QString Trace_flag_name(TTrace_flag flag) {
  switch (flag) {
    case TTrace_flag::Execute:
      return QStringLiteral("execute");
    case TTrace_flag::Error:
      return QStringLiteral("error");
    case TTrace_flag::Connect:
      return QStringLiteral("connect");
  }
  return QStringLiteral("?");
}

TUniSQLMonitor::TUniSQLMonitor() { Monitors().push_back(this); }

TUniSQLMonitor::~TUniSQLMonitor() {
  auto& monitors = Monitors();
  monitors.erase(std::remove(monitors.begin(), monitors.end(), this), monitors.end());
}

void TUniSQLMonitor::Trace(QObject* sender, const QString& text, TTrace_flag flag) {
  // A copy: a statement handler may create or destroy monitors.
  const std::vector<TUniSQLMonitor*> monitors = Monitors();
  for (TUniSQLMonitor* monitor : monitors) {
    const auto& current = Monitors();
    // The copied pointer is only compared until it is found in the live list, so a monitor
    // destroyed by an earlier handler is not touched. One created meanwhile is not in the copy and
    // misses this event.
    if (std::find(current.begin(), current.end(), monitor) == current.end()) continue;
    if (monitor->Active && monitor->Trace_flags.contains(flag)) monitor->Output(sender, text, flag);
  }
}

void TUniSQLMonitor::Output(QObject* sender, const QString& text, TTrace_flag flag) {
  const QString who = Sender_name(sender);
  if (Options.SQL_monitor) qCInfo(velm_sql).noquote() << "SQL" << who << text;
  if (Options.DB_monitor) {
    qCInfo(velm_sql).noquote() << "DB" << QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                               << Trace_flag_name(flag) << who << text;
  }
  if (Options.Dialog) {
    if (!trace_window_) {
      trace_window_ = std::make_unique<QPlainTextEdit>();
      trace_window_->setReadOnly(true);
      trace_window_->setWindowTitle(QStringLiteral("Монитор SQL"));
    }
    // All three values go into one arg call, so SQL text such as LIKE '%1' is shown unchanged.
    trace_window_->appendPlainText(
        QStringLiteral("%1 %2: %3").arg(Trace_flag_name(flag), who, text));
    trace_window_->show();
  }
  if (Options.Custom && On_SQL) On_SQL(sender, text, flag);
}
