/*
 * Checks what a monitor's On_SQL callback receives while a query runs, and what the velm.sql log
 * category writes for the same work. A message handler installed for the length of a scope copies
 * matching log messages into a list. The first test compares both channels for one secret
 * parameter value, and the second watches only the callbacks of two restricted monitors.
 */
#include <QLoggingCategory>

#include "server_test_support.h"
#include "uni_sql_monitor.h"

namespace {

QStringList* captured = nullptr;

// Qt takes a plain function pointer here, which cannot carry an object, so the target list is
// reached through the captured pointer. Messages of other categories are dropped while this
// handler is installed.
void Capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (captured != nullptr && QLatin1String(context.category) == QLatin1String("velm.sql"))
    captured->append(message);
}

// Turns the velm.sql category on and collects what it writes, for as long as it lives.
class TSql_log {
 public:
  TSql_log() {
    captured = &lines_;
    QLoggingCategory::setFilterRules(QStringLiteral("velm.sql.info=true"));
    previous_ = qInstallMessageHandler(Capture);
  }
  ~TSql_log() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    captured = nullptr;
  }
  QString Text() const { return lines_.join(QLatin1Char('\n')); }

 private:
  // The captured pointer holds the address of this list, so only one log object can collect at a
  // time.
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace

using UniSQLMonitor = TServer_test;

TEST_F(UniSQLMonitor, LogsStatementTextsButNeverValuesOrThePassword) {
  // The digits are checked on their own as well, since they would stay readable even if the
  // Cyrillic letters were written in another encoding.
  const QString secret = QStringLiteral("Секретов-7731");
  TSql_log log;
  {
    TUniSQLMonitor monitor;
    monitor.Options.Dialog = false;
    QStringList custom;
    monitor.On_SQL = [&](QObject*, const QString& text, TTrace_flag flag) {
      custom.append(Trace_flag_name(flag) + QLatin1Char(' ') + text);
    };

    TUniQuery query;
    query.setObjectName(QStringLiteral("probe_query"));
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral("SELECT :secret AS s"));
    query.Param_by_name(QStringLiteral("secret"))->Set_value(secret);
    query.Open();
    // Proves that the value really went through the query, so its absence from the log means
    // something.
    EXPECT_EQ(query.Fields(0)->As_string(), secret);

    // An error whose server text would repeat the value.
    query.Set_SQL(QStringLiteral(
        "CREATE TEMPORARY TABLE monitor_probe (s VARCHAR(40) PRIMARY KEY) CHARACTER SET cp1251; "
        "INSERT INTO monitor_probe VALUES (:secret), (:secret)"));
    query.Param_by_name(QStringLiteral("secret"))->Set_value(secret);
    EXPECT_THROW(query.Execute(), EUniError);

    EXPECT_TRUE(custom.contains(QStringLiteral("execute SELECT :secret AS s")))
        << custom.join('|').toStdString();
    EXPECT_TRUE(std::any_of(custom.begin(), custom.end(), [](const QString& line) {
      return line.startsWith("connect Connect:");
    }));
    // 1062 is MySQL's duplicate key error: the second row repeats the primary key of the first.
    EXPECT_TRUE(std::any_of(custom.begin(), custom.end(), [](const QString& line) {
      return line.startsWith("error Error 1062");
    }));
  }
  const QString text = log.Text();
  EXPECT_TRUE(text.contains(QStringLiteral("SQL probe_query SELECT :secret AS s")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("DB "))) << text.toStdString();
  EXPECT_FALSE(text.contains(secret)) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("7731"))) << text.toStdString();
  EXPECT_FALSE(text.contains(server.Password)) << "the password never reaches the log";
}

TEST_F(UniSQLMonitor, AnInactiveMonitorOrAnUntracedKindSeesNothing) {
  TUniSQLMonitor inactive;
  inactive.Active = false;
  TUniSQLMonitor connects_only;
  connects_only.Trace_flags = {TTrace_flag::Connect};
  QStringList seen_inactive;
  QStringList seen_connects;
  inactive.On_SQL = [&](QObject*, const QString& text, TTrace_flag) { seen_inactive.append(text); };
  connects_only.On_SQL = [&](QObject*, const QString&, TTrace_flag flag) {
    seen_connects.append(Trace_flag_name(flag));
  };
  inactive.Options.Dialog = false;
  connects_only.Options.Dialog = false;
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT 1"));
  query.Open();
  EXPECT_TRUE(seen_inactive.isEmpty());
  // Exactly one entry is expected: opening the query has to connect while the monitor exists, and
  // its execute event has to be filtered out.
  EXPECT_EQ(seen_connects, QStringList{QStringLiteral("connect")});
}
