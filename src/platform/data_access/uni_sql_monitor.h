#pragma once
// The SQL monitor: traces what the data-access layer sends (statement texts with their
// placeholders, connects, errors by number). Parameter values and passwords are never traced.
// Every active monitor sees the tracing of every connection and query.

#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class QPlainTextEdit;

Q_DECLARE_LOGGING_CATEGORY(velm_sql)

// What the data-access layer traces: statements sent, errors by number, connects and disconnects.
enum class TTrace_flag { Execute, Error, Connect };

struct TMonitor_options {
  bool SQL_monitor = true;  // to the logging category velm.sql
  bool DB_monitor = true;   // to the logging category velm.sql, with the time and kind
  bool Custom = true;       // to the statement handler On_SQL
  bool Dialog = true;       // to a trace window of the monitor's own
};

class TUniSQLMonitor : public QObject {
  Q_OBJECT
 public:
  TUniSQLMonitor();
  ~TUniSQLMonitor() override;

  bool Active = true;
  TMonitor_options Options;
  QSet<TTrace_flag> Trace_flags = {TTrace_flag::Execute, TTrace_flag::Error, TTrace_flag::Connect};
  std::function<void(QObject* Sender, const QString& Text, TTrace_flag Flag)> On_SQL;

  // Called by the data-access layer; the text must hold no value and no secret.
  static void Trace(QObject* sender, const QString& text, TTrace_flag flag);

 private:
  void Output(QObject* sender, const QString& text, TTrace_flag flag);

  std::unique_ptr<QPlainTextEdit> trace_window_;
};

QString Trace_flag_name(TTrace_flag flag);
