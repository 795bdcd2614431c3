/*
 * Runs a database connection against a live MySQL-protocol server and checks how it opens, fails,
 * picks its route and closes. The fixture supplies the server's details and a connection to it;
 * cases that need another connection fill it from the same details and then alter one or a few
 * settings. Most expectations are checked by asking the server itself over the session just
 * opened, so they show what reached it and not just what the component stores. Failures are
 * watched both through the error handler and through the exception. Several cases end with a plain
 * SELECT, because a connection that reports itself open may still be unable to run the next
 * statement.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include <unistd.h>

#include "fault_proxy.h"
#include "server_test_support.h"
#include "uni_sql_monitor.h"

namespace {

// How the server sees this session's client: "localhost" over the Unix socket, address and port
// over TCP.
QString Client_host(TUniConnection& connection) {
  return First_value(connection,
                     QStringLiteral("SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = "
                                    "CONNECTION_ID()"))
      .toString();
}

}  // namespace

using UniConnection = TServer_test;

TEST_F(UniConnection, ConnectsWithTheComponentValuesAndTheClientCharacterSet) {
  connection.Connect();
  ASSERT_TRUE(connection.Connected());
  // The three variables are joined into one string, so a session where only one or two of them
  // were set to cp1251 fails the comparison.
  EXPECT_EQ(First_value(connection,
                        QStringLiteral("SELECT CONCAT_WS(',', @@character_set_client, "
                                       "@@character_set_connection, @@character_set_results)")),
            QVariant(QStringLiteral("cp1251,cp1251,cp1251")));
  // DATABASE() is NULL in a session with no default database, so this shows that one was selected
  // while connecting.
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT DATABASE()")),
            QVariant(QStringLiteral("velm")));
  connection.Disconnect();
  EXPECT_FALSE(connection.Connected());
}

TEST_F(UniConnection, OptionFilesSupplyWhatTheComponentLeavesUnsetAndSetValuesWin) {
  // A named local, so it lives to the end of the test and covers both connects below. Its
  // character set deliberately differs from the component's, and its password is the right one:
  // each half of the test needs one of these to tell which source won.
  const TOption_file option_file(
      QStringLiteral("[client]\nhost=127.0.0.1\nport=%1\nuser=root\npassword=%2\ndefault-"
                     "character-set=latin1\n")
          .arg(server.Port)
          .arg(server.Password));

  // Server, port, user and password are left unset here, so connecting can succeed only with the
  // values of the option file.
  TUniConnection from_files;
  from_files.Provider_name = QStringLiteral("MySQL");
  from_files.Login_prompt = false;
  from_files.Database = QStringLiteral("velm");
  from_files.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
  from_files.Connect();
  ASSERT_TRUE(from_files.Connected());
  EXPECT_EQ(First_value(from_files, QStringLiteral("SELECT @@character_set_client")),
            QVariant(QStringLiteral("cp1251")))
      << "the component's character set wins over the option file's";

  // The file still holds the right password. If it took precedence over the component's, this
  // connect would succeed and nothing would be thrown.
  TUniConnection overridden;
  Configure(overridden, server);
  overridden.Password = QStringLiteral("wrong-on-purpose");
  EXPECT_THROW(overridden.Connect(), EUniError)
      << "the component's password wins over the option file's";
}

// Each failure reaches On_error with Fail set, is raised to the caller with a clear text, and
// leaves the connection closed and ready for the next attempt.
TEST_F(UniConnection, ConnectFailuresAreReportedAndLeaveTheConnectionUsable) {
  // Both sockets must outlive the loop: the cases capture them by reference and read their ports
  // only when they run.
  TLoopback_socket closed(false);
  TLoopback_socket silent(true);
  struct TCase {
    const char* name;
    std::function<void(TUniConnection&)> spoil;
    // Codes from 2000 up come from the client library, which got no usable answer; 1045 and 1049
    // are sent by the server itself.
    unsigned code;
    const char* text;
  };
  const TCase cases[] = {
      {"refused", [&](TUniConnection& c) { c.Port = closed.Port(); }, 2002, "Can't connect"},
      {"wrong password", [](TUniConnection& c) { c.Password = QStringLiteral("not-the-password"); },
       1045, "Access denied"},
      {"unknown database", [](TUniConnection& c) { c.Database = QStringLiteral("velm_missing"); },
       1049, "Unknown database"},
      {"peer never answers",
       [&](TUniConnection& c) {
         c.Port = silent.Port();
         // Bounds the wait for a peer that stays silent, so that the case ends soon.
         c.Connection_timeout = 1;
       },
       2013, "Lost connection"},
  };
  for (const TCase& test : cases) {
    TUniConnection failing;
    Configure(failing, server);
    test.spoil(failing);
    int calls = 0;
    // Starts false, so the check below fails both when the handler is not called and when it is
    // called with the flag clear.
    bool fail_on_entry = false;
    // The handler only records the flag and leaves it as it was, so the exception still reaches
    // the catch below.
    failing.On_error = [&](QObject* sender, const EUniError&, bool& fail) {
      ++calls;
      fail_on_entry = fail;
      EXPECT_EQ(sender, &failing) << test.name;
    };
    try {
      failing.Connect();
      ADD_FAILURE() << test.name << ": connected";
    } catch (const EUniError& error) {
      EXPECT_EQ(error.Error_code(), test.code) << test.name << ": " << error.what();
      EXPECT_TRUE(error.Message().contains(QLatin1String(test.text)))
          << test.name << ": " << error.what();
      EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Нет соединения с базой данных")))
          << test.name;
    }
    EXPECT_EQ(calls, 1) << test.name;
    EXPECT_TRUE(fail_on_entry) << test.name;
    EXPECT_FALSE(failing.Connected()) << test.name;

    // The same object is used again, which is the point: a half-open session left by the failure
    // would show here. The settings are restored first, and the time-out is raised from the 1 that
    // the last case sets.
    Configure(failing, server);
    failing.Connection_timeout = 15;
    failing.Connect();
    EXPECT_TRUE(failing.Connected()) << test.name << ": not usable afterwards";
    EXPECT_EQ(First_value(failing, QStringLiteral("SELECT 1")), QVariant(qlonglong{1}))
        << test.name;
  }
}

// "localhost" is the local server however it listens: the Unix socket first, as MySQL clients on
// Unix do, then TCP 127.0.0.1 at the port (3306 when none is set) when no socket answers.
TEST_F(UniConnection, LocalhostTriesTheUnixSocketFirstThenTcp) {
  TLoopback_socket closed(false);
  // In the temporary folder: a path in a deep build folder would pass a socket path's length.
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The folder is new and nothing creates this file, so a try at the socket is certain to fail.
  const QString no_socket = folder.filePath(QStringLiteral("no-such.sock"));
  struct TCase {
    const char* name;
    QString socket;
    int port;
    QString host_seen;  // by the server, empty when connecting must fail
  };
  // Each row leaves only the wanted route open. In the first the TCP port is closed, so only the
  // socket can succeed; in the second the socket is missing, so only TCP can; in the third both
  // fail.
  const TCase cases[] = {
      {"socket answers", server.Socket, closed.Port(), QStringLiteral("localhost")},
      {"no socket, TCP answers", no_socket, server.Port, QStringLiteral("127.0.0.1:")},
      {"neither answers", no_socket, closed.Port(), QString()},
  };
  for (const TCase& test : cases) {
    // The option file carries the socket path to the connection. It is made anew in each pass and
    // must stay in scope until the connect is done.
    const TOption_file option_file(QStringLiteral("[client]\nsocket=%1\n").arg(test.socket));
    TUniConnection local;
    Configure(local, server);
    local.Server = QStringLiteral("localhost");
    local.Port = test.port;
    // An empty host marks the case that must fail; it leaves the loop body early, as there is no
    // session to question.
    if (test.host_seen.isEmpty()) {
      try {
        local.Connect();
        ADD_FAILURE() << test.name << ": connected";
      } catch (const EUniError& error) {
        EXPECT_EQ(error.Error_code(), 2002u) << test.name << ": " << error.what();
        // The client library shortens a long socket path in its text.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("127.0.0.1")) &&
                    error.Message().contains(QStringLiteral("socket")))
            << test.name << ": the error names both tries: " << error.what();
      }
      continue;
    }
    local.Connect();
    EXPECT_TRUE(Client_host(local).startsWith(test.host_seen))
        << test.name << ": " << Client_host(local).toStdString();
  }
}

// Without a port, TCP goes to MySQL's standard port 3306 on the loopback address.
TEST_F(UniConnection, LocalhostWithoutASocketReachesTcpPort3306) {
  // Declared outside the try block so that the proxy keeps listening on 3306 until the test ends.
  // A constructor that throws is taken to mean that the port is in use, and the test is skipped
  // instead of failed.
  std::unique_ptr<TFault_proxy> standard_port;
  try {
    standard_port = std::make_unique<TFault_proxy>(server.Port, 3306);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "port 3306 is taken on this machine";
  }
  const QTemporaryDir folder;  // not the server's: see the test above
  ASSERT_TRUE(folder.isValid());
  const TOption_file option_file(
      QStringLiteral("[client]\nsocket=%1/no-such.sock\n").arg(folder.path()));
  TUniConnection local;
  Configure(local, server);
  local.Server = QStringLiteral("localhost");
  // Zero stands for no port set. The proxy on 3306 leads to the real server, whatever port that
  // one listens on, so reaching it proves the default.
  local.Port = 0;
  local.Connect();
  EXPECT_TRUE(Client_host(local).startsWith(QStringLiteral("127.0.0.1:")))
      << Client_host(local).toStdString();
}

// The flag is passed by reference, and clearing it stops the exception. Connect then returns
// normally even though no session exists, so such a caller has to look at Connected() to learn the
// outcome.
TEST_F(UniConnection, AnErrorHandlerThatClearsFailEndsTheConnectQuietly) {
  connection.Password = QStringLiteral("not-the-password");
  connection.On_error = [](QObject*, const EUniError&, bool& fail) { fail = false; };
  EXPECT_NO_THROW(connection.Connect());
  EXPECT_FALSE(connection.Connected());
}

TEST_F(UniConnection, SettingsThatCannotWorkAreRefusedBeforeConnecting) {
  struct TCase {
    const char* name;
    std::function<void(TUniConnection&)> spoil;
  };
  const TCase cases[] = {
      {"provider", [](TUniConnection& c) { c.Provider_name = QStringLiteral("Oracle"); }},
      {"character set",
       [](TUniConnection& c) {
         // The server knows this character set, yet the connection itself must refuse it.
         c.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("koi8r");
       }},
      {"misspelt option",
       [](TUniConnection& c) {
         c.Specific_options[QStringLiteral("MySQL.Charst")] = QStringLiteral("cp1251");
       }},
      {"port above 65535", [](TUniConnection& c) { c.Port = 70000; }},
      {"negative port", [](TUniConnection& c) { c.Port = -1; }},
  };
  for (const TCase& test : cases) {
    TUniConnection failing;
    Configure(failing, server);
    test.spoil(failing);
    // Refused before connecting: the monitor sees no connect.
    TUniSQLMonitor monitor;
    monitor.Options = {false, false, true, false};
    int connects = 0;
    monitor.On_SQL = [&](QObject*, const QString&, TTrace_flag flag) {
      // Other traced events are ignored; only an attempt to connect counts.
      if (flag == TTrace_flag::Connect) ++connects;
    };
    try {
      failing.Connect();
      ADD_FAILURE() << test.name << ": connected";
    } catch (const EUniError& error) {
      // Code 0 tells a refusal by the component from an error of the client library or the server,
      // whose codes are not zero.
      EXPECT_EQ(error.Error_code(), 0u) << test.name << ": " << error.what();
      // The case's name decides whether the text is checked, so a renamed case can silently lose
      // this check or gain it.
      if (QString::fromLatin1(test.name).contains(QLatin1String("port"))) {
        EXPECT_EQ(error.Message(), QStringLiteral("Неверный порт или время ожидания соединения"))
            << test.name;
      }
    }
    EXPECT_EQ(connects, 0) << test.name;
    EXPECT_FALSE(failing.Connected()) << test.name;
  }
}

// The protocol allows no new statement while results of the last call are unread. Each case
// therefore runs another query on the same session afterwards, which fails if anything was left
// behind.
TEST_F(UniConnection, EveryResultOfAMultiStatementCallIsReadSoTheSessionStaysUsable) {
  TUniQuery query;
  query.Set_connection(&connection);
  // DO returns no columns, so the call mixes statements with and without a result set.
  query.Set_SQL(QStringLiteral("SELECT 1 AS a; SELECT 2 AS b; DO 3; SELECT 4 AS c"));
  query.Open();
  ASSERT_EQ(query.Record_count(), 1);
  EXPECT_EQ(query.Fields(0)->Name(), QStringLiteral("a"))
      << "the first result with columns is the data set";
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT 5")), QVariant(qlonglong{5}));

  // The second row fails after the first has been sent: the error comes in the middle of a result.
  const QString fails_in_rows = QStringLiteral(
      "SELECT IF(x > 1, (SELECT 1 UNION ALL SELECT 2), x) AS v FROM (SELECT 1 AS x UNION ALL "
      "SELECT 2) AS t");
  const QString fails_at_once = QStringLiteral("SELECT * FROM velm.no_such_table");
  // A procedure whose results come before its error.
  const QString procedure = QStringLiteral("velm.results_then_error_%1").arg(::getpid());
  // The process id in the name keeps runs side by side from sharing a procedure, and the first
  // DROP clears one left by an earlier run with the same id.
  query.Set_SQL(QStringLiteral("DROP PROCEDURE IF EXISTS %1; CREATE PROCEDURE %1() BEGIN SELECT 1 "
                               "AS a; SELECT 2 AS b; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                               "'after two results'; END")
                    .arg(procedure));
  query.Execute();
  struct TCase {
    const char* name;
    QString sql;
    unsigned code;
  };
  // Code 1146 comes before any row. Code 1242 comes while rows are read: for x = 1 the condition
  // is false and 1 is returned, for x = 2 the subquery is evaluated and gives two rows where one
  // is allowed. Code 1644 is what an unhandled SIGNAL with state 45000 raises.
  const TCase cases[] = {
      {"first statement, no such table", fails_at_once + QStringLiteral("; SELECT 2"), 1146},
      {"second statement, no such table",
       QStringLiteral("SELECT 1; ") + fails_at_once + QStringLiteral("; SELECT 3"), 1146},
      {"last statement, no such table", QStringLiteral("DO 1; ") + fails_at_once, 1146},
      {"first statement, in its rows", fails_in_rows + QStringLiteral("; SELECT 2"), 1242},
      {"second statement, in its rows",
       QStringLiteral("SELECT 1; ") + fails_in_rows + QStringLiteral("; SELECT 3"), 1242},
      {"third statement, in the rows of a table",
       QStringLiteral("CREATE TEMPORARY TABLE two (x INT); INSERT INTO two VALUES (1), (2); "
                      "SELECT IF(x > 1, (SELECT 1 UNION ALL SELECT 2), x) FROM two; SELECT 4"),
       1242},
      {"a call that fails after two results", QStringLiteral("CALL %1(); SELECT 3").arg(procedure),
       1644},
      {"a statement after a call that fails after two results",
       QStringLiteral("DO 1; CALL %1(); SELECT 3").arg(procedure), 1644},
  };
  for (const TCase& test : cases) {
    query.Set_SQL(test.sql);
    int errors = 0;
    connection.On_error = [&](QObject*, const EUniError&, bool&) { ++errors; };
    try {
      query.Open();
      ADD_FAILURE() << test.name << ": no error";
    } catch (const EUniError& error) {
      EXPECT_EQ(error.Error_code(), test.code) << test.name << ": " << error.what();
    }
    // One failed call gives one report, however many results came before the error.
    EXPECT_EQ(errors, 1) << test.name;
    EXPECT_FALSE(query.Active()) << test.name;
    // The handler holds a reference to a counter that ends with this pass, so it must be removed
    // before then.
    connection.On_error = nullptr;
    EXPECT_TRUE(connection.Connected()) << test.name;
    EXPECT_EQ(First_value(connection, QStringLiteral("SELECT 6")), QVariant(qlonglong{6}))
        << test.name << ": the session is not usable afterwards";
    // A temporary table lasts as long as its session, and the session is kept across the cases. IF
    // EXISTS covers those that never create it.
    query.Set_SQL(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS two"));
    query.Execute();
  }
  // Unlike the temporary table, the procedure is stored in the database and would remain after the
  // session.
  query.Set_SQL(QStringLiteral("DROP PROCEDURE %1").arg(procedure));
  query.Execute();
}

TEST_F(UniConnection, TheBeforeConnectHandlerRunsOnceBeforeEachConnect) {
  int calls = 0;
  connection.Before_connect = [&](QObject* sender) {
    ++calls;
    EXPECT_EQ(sender, &connection);
    EXPECT_FALSE(connection.Connected()) << "runs before connecting";
  };
  connection.Connect();
  connection.Connect();  // already connected: nothing to do
  EXPECT_EQ(calls, 1);
  connection.Disconnect();
  connection.Connect();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(connection.Connected());
}

TEST_F(UniConnection, DisconnectClosesItsQueriesAndTheNextOpenConnectsAgain) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SHOW databases;"));
  query.Open();
  ASSERT_TRUE(query.Active());
  connection.Disconnect();
  EXPECT_FALSE(query.Active());
  // No explicit Connect: opening a query on a closed connection opens the session first.
  query.Open();
  EXPECT_TRUE(connection.Connected());
  EXPECT_TRUE(query.Active());
}

TEST_F(UniConnection, AQueryOutlivingItsConnectionIsDetached) {
  TUniQuery query;
  {
    TUniConnection short_lived;
    Configure(short_lived, server);
    query.Set_connection(&short_lived);
    query.Set_SQL(QStringLiteral("SELECT 1"));
    query.Open();
  }
  // The connection was destroyed at the end of the block and has cleared the query's pointer to
  // it. Opening now raises an error instead of reaching through a dangling pointer.
  EXPECT_EQ(query.Connection(), nullptr);
  EXPECT_FALSE(query.Active());
  EXPECT_THROW(query.Open(), EUniError);
}

// A server starting beside it clears the temporary files of a shared folder such as /tmp.
TEST_F(UniConnection, TheTestServerKeepsItsTemporaryFilesInItsOwnFolder) {
  const QString folder = First_value(connection, QStringLiteral("SELECT @@tmpdir")).toString();
  // The slash makes the match end at a folder boundary: for a server folder "/a/db", "/a/db/tmp"
  // passes but "/a/db2/tmp" does not.
  EXPECT_TRUE(folder.startsWith(server.Folder + QLatin1Char('/'))) << folder.toStdString();
}
