// The rules of a session's life against the real server: its settings hold over what option
// files and the server make of them, its character sets follow what the server reports, a
// transaction lost with it is never reported done, and names and texts travel in its sets.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

#include "fault_proxy.h"
#include "fifo_unblocker.h"
#include "second_session.h"
#include "server_test_support.h"

namespace {

void Make_probe_table(const TMariadb_server_info& on, const QString& table) {
  TSecond_session(on).Run(
      QStringLiteral(
          "DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id INT PRIMARY KEY, v INT) ENGINE=InnoDB")
          .arg(table));
}

const QString kLost_prefix = QStringLiteral("Связь с сервером базы данных потеряна");
const QString kTransaction_lost =
    QStringLiteral("транзакция потеряна вместе с соединением, ничего из неё не сохранено");

class UniSession : public TServer_test {
 protected:
  void SetUp() override {
    TServer_test::SetUp();
    if (HasFatalFailure()) return;
    table = QStringLiteral("velm.session_probe_%1").arg(::getpid());
    Make_probe_table(server, table);
  }
  void TearDown() override {
    if (!table.isEmpty())
      TSecond_session(server).Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
  }
  qlonglong Rows() {
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
  }
  void Kill(TUniConnection& c) {
    const qlonglong id = First_value(c, QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
    TSecond_session(server).Run(QStringLiteral("KILL CONNECTION %1").arg(id));
  }
  // Points c through the proxy, on an empty table, and runs open then one insert on it; the
  // error's text, empty when none was raised. 2 s: a cut link is found well within a test.
  QString Insert_through(TFault_proxy& proxy, TUniConnection& c, const QString& open) {
    TSecond_session(server).Run(QStringLiteral("DELETE FROM %1").arg(table));
    Configure(c, server);
    c.Port = proxy.Port();
    c.Read_timeout = 2;
    return Error_of(c, QStringLiteral("%1; INSERT INTO %2 VALUES (1, 1)").arg(open, table));
  }

  QString table;
};

}  // namespace

// An init-command of the option files turning autocommit off would have every insert reported
// done and dropped at disconnect; their reconnect=1 would have the library open a session without
// the layer's settings, and the loss unreported.
TEST_F(UniSession, OptionFilesTurnNeitherAutocommitOffNorTheLibrarysReconnectOn) {
  const TOption_file option_file(
      QStringLiteral("[client]\ninit-command=SET autocommit=0\nreconnect=1\n"));
  connection.Connect();
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT @@autocommit")).toLongLong(), 1);
  EXPECT_EQ(Error_of(connection, QStringLiteral("INSERT INTO %1 VALUES (1, 1)").arg(table)),
            QString());
  connection.Disconnect();
  EXPECT_EQ(Rows(), 1) << "an insert reported done was not kept";

  connection.Connect();
  Kill(connection);
  const QString lost = Error_of(connection, QStringLiteral("SELECT @@lock_wait_timeout"));
  EXPECT_TRUE(lost.startsWith(kLost_prefix)) << "the loss went unreported: " << lost.toStdString();
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT @@lock_wait_timeout")).toLongLong(),
            connection.Lock_wait_timeout)
      << "the new session lacks the layer's settings";
}

// Statements are built in the session's current set; a set the layer cannot quote in (a
// multibyte set whose second bytes include the quote or backslash, or results it cannot read)
// ends the session with a clear error, and the next statement opens a new one in the
// configured set.
TEST_F(UniSession, TheLayerFollowsTheSessionsCharacterSetOrEndsTheSession) {
  const struct {
    const char* name;
    const char* change;
    const char* charset;  // followed; nullptr: the session ends
    const char* variable;
  } cases[] = {
      {"utf8mb4", "SET NAMES utf8mb4", "utf8mb4", nullptr},
      {"utf8", "SET NAMES utf8", "utf8mb3", nullptr},
      {"back to cp1251", "SET NAMES utf8mb4; SET NAMES cp1251", "cp1251", nullptr},
      {"client set only",
       "SET character_set_client = utf8mb4, character_set_connection = utf8mb4, "
       "character_set_results = utf8mb4",
       "utf8mb4", nullptr},
      {"gbk", "SET NAMES gbk", nullptr, "= gbk"},
      {"big5 in a statement with a value", "SET NAMES big5; SELECT _cp1251 X'd8275c'", nullptr,
       "= big5"},
      {"results in latin1", "SET character_set_results = latin1", nullptr,
       "character_set_results = latin1"},
      {"results unconverted", "SET character_set_results = NULL", nullptr, "character_set_results"},
      {"reports switched off first", "SET session_track_system_variables = ''; SET NAMES gbk",
       nullptr, "session_track_system_variables"},
      {"all reports switched off first",
       "SET session_track_state_change = OFF, session_track_system_variables = ''; SET NAMES gbk",
       nullptr, "session_track_system_variables"},
      {"reports switched off by a prepared statement",
       "PREPARE s FROM 'SET session_track_system_variables = \\'\\''; EXECUTE s; SET NAMES gbk",
       nullptr, "session_track_system_variables"},
  };
  for (const auto& test : cases) {
    TUniConnection c;
    Configure(c, server);
    c.Connect();
    const QString error = Error_of(c, QString::fromLatin1(test.change));
    if (test.charset == nullptr) {
      EXPECT_TRUE(error.startsWith(QStringLiteral("Сеанс перешёл на кодировку")) &&
                  error.contains(QLatin1String(test.variable)))
          << test.name << ": " << error.toStdString();
      EXPECT_FALSE(c.Connected()) << test.name;
      EXPECT_EQ(First_value(c, QStringLiteral("SELECT @@character_set_client")),
                QVariant(QStringLiteral("cp1251")))
          << test.name;
      continue;
    }
    ASSERT_EQ(error, QString()) << test.name;
    EXPECT_EQ(c.Text_encoding().Charset(), QLatin1String(test.charset)) << test.name;
    const QString text = QString::fromLatin1(test.charset) == QLatin1String("cp1251")
                             ? QStringLiteral("Привет")
                             : QStringLiteral("Привет 日本");
    TUniQuery query;
    query.Set_connection(&c);
    query.Set_SQL(QStringLiteral("SELECT :t AS t, '%1' AS literal, @@character_set_client AS c, "
                                 "@@character_set_results AS r")
                      .arg(text));
    query.Param_by_name(QStringLiteral("t"))->Set_value(text);
    query.Open();
    EXPECT_EQ(query.Field_by_name(QStringLiteral("t"))->As_string(), text) << test.name;
    EXPECT_EQ(query.Field_by_name(QStringLiteral("literal"))->As_string(), text) << test.name;
    EXPECT_EQ(query.Field_by_name(QStringLiteral("c"))->As_string(), QLatin1String(test.charset))
        << test.name;
  }
}

// A procedure's or a prepared statement's changes are followed as well; one that switches the
// reports off before it changes the set still ends the session. The read-back goes with the
// statement, and its answer is read also after a statement the server refused, so the next
// statement reads its own result.
TEST_F(UniSession, ChangesInsideProceduresAndPreparedStatementsAreFollowed) {
  const QString procedure = QStringLiteral("velm.session_change_%1").arg(::getpid());
  const struct {
    const char* name;
    const char* body;  // of the procedure, which the statement may CALL as %1
    const char* statement;
    const char* charset;   // followed; nullptr: the session ends
    const char* variable;  // named in the error; nullptr: the statement itself fails
  } cases[] = {
      {"a procedure's SET NAMES gbk", "SET NAMES gbk", "CALL %1()", nullptr,
       "character_set_results = gbk"},
      {"a procedure's results in latin1", "SET character_set_results = latin1", "CALL %1()",
       nullptr, "character_set_results = latin1"},
      {"a procedure switching the reports off first",
       "BEGIN SET session_track_system_variables = ''; SET NAMES gbk; END", "CALL %1()", nullptr,
       "session_track_system_variables"},
      {"a prepared SET NAMES, executed", "SELECT 1",
       "PREPARE s FROM 'SET NAMES utf8mb4'; EXECUTE s; CALL %1()", "utf8mb4", ""},
      // The server gives the client set back when the procedure ends; the results' set stays.
      {"a procedure with results, then SET NAMES utf8mb4", "BEGIN SELECT 1; SET NAMES utf8mb4; END",
       "CALL %1()", "cp1251", ""},
      {"a missing procedure", "SELECT 1", "CALL %1_missing()", "cp1251", nullptr},
      {"a procedure failing after its results", "BEGIN SELECT 1; SELECT * FROM no_such_table; END",
       "CALL %1()", "cp1251", nullptr},
  };
  for (const auto& test : cases) {
    TSecond_session(server).Run(QStringLiteral("DROP PROCEDURE IF EXISTS %1; CREATE PROCEDURE "
                                               "%1() %2")
                                    .arg(procedure, QLatin1String(test.body)));
    TUniConnection c;
    Configure(c, server);
    c.Connect();
    const QString error = Error_of(c, QString::fromLatin1(test.statement).arg(procedure));
    if (test.charset == nullptr) {
      EXPECT_TRUE(error.startsWith(QStringLiteral("Сеанс перешёл на кодировку")) &&
                  error.contains(QLatin1String(test.variable)))
          << test.name << ": " << error.toStdString();
      EXPECT_FALSE(c.Connected()) << test.name;
    } else if (test.variable == nullptr) {
      EXPECT_FALSE(error.isEmpty()) << test.name;
      EXPECT_TRUE(c.Connected()) << test.name << ": a refused statement keeps the session";
    } else {
      EXPECT_EQ(error, QString()) << test.name;
      EXPECT_EQ(c.Text_encoding().Charset(), QLatin1String(test.charset)) << test.name;
    }
    const QString expected =
        test.charset == nullptr ? QStringLiteral("cp1251") : QString::fromLatin1(test.charset);
    EXPECT_EQ(First_value(c, QStringLiteral("SELECT 42")).toLongLong(), 42)
        << test.name << ": the next statement reads its own result";
    EXPECT_EQ(First_value(c, QStringLiteral("SELECT @@character_set_client")), QVariant(expected))
        << test.name;
    EXPECT_EQ(First_value(c, QStringLiteral("SELECT 'Привет'")), QVariant(QStringLiteral("Привет")))
        << test.name;
  }
  TSecond_session(server).Run(QStringLiteral("DROP PROCEDURE IF EXISTS %1").arg(procedure));
}

// A transaction lost with its session (a cut link, a killed session) was rolled back by the
// server: no statement may run on a silent new session as if it went on. Bound: each refusal
// sends nothing; the loss itself is found within the read time-out.
TEST_F(UniSession, ALostTransactionFailsEveryStatementUntilTheCallerEndsIt) {
  const struct {
    const char* name;
    const char* open;
    bool cut;  // else killed by another session
    const char* end;
  } cases[] = {
      {"started, link cut, committed", "START TRANSACTION", true, "COMMIT"},
      {"started, killed, rolled back", "START TRANSACTION", false, "ROLLBACK"},
      {"autocommit off, killed, committed", "SET autocommit = 0", false, "commit work;"},
      {"autocommit off, link cut, rolled back", "SET autocommit = 0", true, "ROLLBACK"},
  };
  for (const auto& test : cases) {
    TFault_proxy proxy(server.Port);
    TUniConnection c;
    ASSERT_EQ(Insert_through(proxy, c, QLatin1String(test.open)), QString()) << test.name;
    if (test.cut) {
      proxy.Set_mode(TFault_proxy::TMode::Cut);
      QThread::msleep(300);
    } else {
      Kill(c);
    }
    const QString found = Error_of(c, QStringLiteral("INSERT INTO %1 VALUES (2, 2)").arg(table));
    EXPECT_TRUE(found.startsWith(kLost_prefix) && found.endsWith(kTransaction_lost))
        << test.name << ": " << found.toStdString();
    proxy.Set_mode(TFault_proxy::TMode::Pass);

    // A caller connecting by hand on the way changes nothing of that.
    for (const char* statement : {"INSERT INTO %1 VALUES (3, 3)", "SELECT 1", "connect",
                                  "INSERT INTO %1 VALUES (4, 4)", "ROLLBACK TO x"}) {
      if (QLatin1String(statement) == QLatin1String("connect")) {
        c.Connect();
        continue;
      }
      const QString refused = Error_of(c, QString::fromLatin1(statement).arg(table));
      EXPECT_TRUE(refused.startsWith(QStringLiteral("Транзакция потеряна вместе с соединением")) &&
                  refused.endsWith(QStringLiteral("запрос не отправлен")))
          << test.name << ", " << statement << ": " << refused.toStdString();
    }
    const QString ended = Error_of(c, QString::fromLatin1(test.end));
    if (QString::fromLatin1(test.end).startsWith(QLatin1String("commit"), Qt::CaseInsensitive))
      EXPECT_EQ(ended, QStringLiteral("COMMIT не выполнен: ") + kTransaction_lost) << test.name;
    else
      EXPECT_EQ(ended, QString()) << test.name;

    EXPECT_EQ(First_value(c, QStringLiteral("SELECT @@autocommit")).toLongLong(), 1)
        << test.name << ": the next call opens a new session";
    EXPECT_EQ(Rows(), 0) << test.name << ": nothing of the lost transaction is on the server";
  }
}

// The caller's own COMMIT or ROLLBACK that finds the link gone ends the transaction: a COMMIT's
// fate is unknown (it may have been carried out before the answer was lost), a ROLLBACK's is
// not, and the next call opens a new session instead of being refused.
TEST_F(UniSession, AnEndOfTransactionThatLosesTheLinkSaysOnlyWhatIsKnown) {
  const struct {
    const char* end;
    const char* outcome;
  } cases[] = {
      {"COMMIT", "ответ на COMMIT не получен: сохранена ли транзакция, неизвестно"},
      {"ROLLBACK", "транзакция отменена вместе с соединением, ничего из неё не сохранено"},
  };
  for (const auto& test : cases) {
    TFault_proxy proxy(server.Port);
    TUniConnection c;
    ASSERT_EQ(Insert_through(proxy, c, QStringLiteral("START TRANSACTION")), QString()) << test.end;
    proxy.Set_mode(TFault_proxy::TMode::Cut);
    QThread::msleep(300);
    const QString ended = Error_of(c, QString::fromLatin1(test.end));
    EXPECT_TRUE(ended.startsWith(kLost_prefix) && ended.endsWith(QString::fromUtf8(test.outcome)))
        << test.end << ": " << ended.toStdString();
    EXPECT_FALSE(ended.contains(kTransaction_lost)) << test.end << ": " << ended.toStdString();
    proxy.Set_mode(TFault_proxy::TMode::Pass);
    EXPECT_EQ(First_value(c, QStringLiteral("SELECT @@autocommit")).toLongLong(), 1)
        << test.end << ": the next call opens a new session";
  }
}

// A post finds the session lost like any other call, and the next post opens a new one.
TEST_F(UniSession, APostAfterALostSessionReconnects) {
  TSecond_session(server).Run(QStringLiteral("INSERT INTO %1 VALUES (1, 0)").arg(table));
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT id, v FROM %1").arg(table));
  query.Open();
  query.Edit();
  query.Field_by_name(QStringLiteral("v"))->Set_value(5);
  Kill(connection);
  EXPECT_THROW(query.Post(), EDatabaseError) << "the loss is found by the post";
  ASSERT_EQ(query.State(), TDataset_state::Edit);
  try {
    query.Post();
  } catch (const EDatabaseError& error) {
    ADD_FAILURE() << "the post after the loss did not reconnect: " << error.what();
  }
  EXPECT_EQ(Scalar(QStringLiteral("SELECT v FROM %1 WHERE id = 1").arg(table)).toLongLong(), 5);
}

// The server words its errors in the session's result set: a quoted key or a signalled text in
// Cyrillic reads as it was written, in either set.
TEST_F(UniSession, ServerErrorTextsReadInTheSessionsResultSet) {
  const QString keys = QStringLiteral("velm.session_keys_%1").arg(::getpid());
  TSecond_session(server).Run(
      QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (s VARCHAR(20) PRIMARY KEY) "
                     "CHARACTER SET utf8mb4")
          .arg(keys));
  const struct {
    const char* name;
    QString sql;
    unsigned code;
    QString text;
  } cases[] = {
      {"signalled text",
       QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Пациент не найден'"), 1644,
       QStringLiteral("Пациент не найден")},
      {"duplicate key",
       QStringLiteral("DELETE FROM %1; INSERT INTO %1 VALUES ('Иванов'); INSERT INTO %1 VALUES "
                      "('Иванов')")
           .arg(keys),
       1062, QStringLiteral("Duplicate entry 'Иванов'")},
  };
  for (const char* charset : {"cp1251", "utf8mb4"}) {
    for (const auto& test : cases) {
      TUniConnection c;
      Configure(c, server);
      c.Specific_options[QStringLiteral("MySQL.Charset")] = QLatin1String(charset);
      TUniQuery query;
      query.Set_connection(&c);
      query.Set_SQL(test.sql);
      try {
        query.Execute();
        ADD_FAILURE() << charset << ", " << test.name << ": no error";
      } catch (const EUniError& error) {
        EXPECT_EQ(error.Error_code(), test.code) << charset << ", " << test.name;
        EXPECT_TRUE(error.Message().contains(test.text))
            << charset << ", " << test.name << ": " << error.what();
      }
    }
  }
  TSecond_session(server).Run(QStringLiteral("DROP TABLE %1").arg(keys));
}

// The server reads the user and database names in the set the handshake names.
TEST_F(UniSession, CyrillicUserAndDatabaseNamesConnectInTheComponentsSetWhateverTheOptionFilesSay) {
  const QString database = QStringLiteral("база_%1").arg(::getpid());
  const QString user = QStringLiteral("врач_%1").arg(::getpid());
  const QString password = QStringLiteral("pass-%1").arg(::getpid());
  TSecond_session(server).Run(
      QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1`; DROP USER IF EXISTS "
                     "'%2'@'%'; CREATE USER '%2'@'%' IDENTIFIED BY '%3'; GRANT ALL ON `%1`.* TO "
                     "'%2'@'%'")
          .arg(database, user, password));
  // The option file's set never decides the handshake: the names travel in the component's set.
  const struct {
    const char* charset;
    const char* option_file_charset;  // nullptr: no option file
    const char* other_lines;          // more of the option file's [client] group
  } cases[] = {
      {"cp1251", nullptr, ""},
      {"utf8mb4", nullptr, ""},
      {"cp1251", "utf8mb4", ""},
      {"cp1251", "latin1", ""},
      {"utf8mb4", "cp1251", ""},
      {"utf8mb4", "latin1", ""},
      // The connect that has the files read is refused also where they make it go over TCP.
      {"cp1251", "latin1", "protocol=tcp"},
      {"utf8mb4", "cp1251", "protocol=tcp"},
  };
  for (const auto& test : cases) {
    const std::string name = std::string(test.charset) + " with option file set " +
                             (test.option_file_charset ? test.option_file_charset : "none") +
                             (*test.other_lines ? " and " + std::string(test.other_lines) : "");
    std::optional<TOption_file> file;
    if (test.option_file_charset != nullptr)
      file.emplace(
          QStringLiteral("[client]\ndefault-character-set=%1\n%2\n")
              .arg(QLatin1String(test.option_file_charset), QLatin1String(test.other_lines)));
    TUniConnection c;
    Configure(c, server);
    c.Specific_options[QStringLiteral("MySQL.Charset")] = QLatin1String(test.charset);
    c.Username = user;
    c.Password = password;
    c.Database = database;
    try {
      c.Connect();
      EXPECT_EQ(First_value(c, QStringLiteral("SELECT DATABASE()")).toString(), database) << name;
      EXPECT_TRUE(First_value(c, QStringLiteral("SELECT CURRENT_USER()"))
                      .toString()
                      .startsWith(user + QLatin1Char('@')))
          << name;
    } catch (const EUniError& error) {
      ADD_FAILURE() << name << ": " << error.what();
    }
  }
  TSecond_session(server).Run(
      QStringLiteral("DROP USER '%2'@'%'; DROP DATABASE `%1`").arg(database, user));
}

// Birth day, month and year are truth values: a day of 15 is refused, not stored as TRUE.
TEST_F(UniSession, ATruthValueParameterTakesOnly0Or1TrueOrFalse) {
  const QString surname = QStringLiteral("Логический_%1").arg(::getpid());
  const struct {
    const char* name;
    QVariant value;
    bool accepted;
  } cases[] = {
      {"true", true, true}, {"false", false, true}, {"1", 1, true},    {"0", qlonglong{0}, true},
      {"15", 15, false},    {"2", 2, false},        {"-1", -1, false},
  };
  for (const auto& test : cases) {
    TUniQuery query;
    query.Set_connection(&connection);
    query.Set_SQL(QStringLiteral(
        "CALL velm_patient_insert(:s, 'Имя', '', :d, FALSE, FALSE, '', @ok, @message); SELECT "
        "@ok AS ok, (SELECT BirthDay FROM velm.patient WHERE Sirname = :s) AS stored"));
    query.Param_by_name(QStringLiteral("s"))->Set_value(surname);
    query.Param_by_name(QStringLiteral("d"))->Data_type = TField_type::Boolean;
    query.Param_by_name(QStringLiteral("d"))->Set_value(test.value);
    try {
      query.Open();
      EXPECT_TRUE(test.accepted) << test.name << ": not refused";
      EXPECT_EQ(query.Field_by_name(QStringLiteral("ok"))->As_integer(), 1) << test.name;
      EXPECT_EQ(query.Field_by_name(QStringLiteral("stored"))->As_integer(),
                test.value.toLongLong())
          << test.name;
    } catch (const EUniError& error) {
      EXPECT_FALSE(test.accepted) << test.name << ": " << error.what();
      EXPECT_TRUE(error.Message().contains(QStringLiteral("«d»")) &&
                  error.Message().contains(QStringLiteral("логическ")))
          << test.name << ": " << error.what();
    }
    EXPECT_EQ(
        Scalar(
            QStringLiteral("SELECT COUNT(*) FROM velm.patient WHERE Sirname = '%1'").arg(surname))
            .toLongLong(),
        test.accepted ? 1 : 0)
        << test.name;
    Error_of(connection,
             QStringLiteral("DELETE FROM velm.patient WHERE Sirname = '%1'").arg(surname));
  }
}

// A user who may only execute the procedures writes nothing through them that the user could
// not write directly, also on a read_only server.
TEST_F(UniSession, TheProceduresRunWithTheCallersRights) {
  QTemporaryDir folder;
  TMariadb_server own = TMariadb_server::Start(folder.filePath(QStringLiteral("server")),
                                               QStringLiteral(VELM_SCHEMA_FILE));
  TUniConnection root;
  Configure(root, own.Info());
  const QString error = Error_of(
      root, QStringLiteral("CREATE USER 'executor'@'%' IDENTIFIED BY 'x'; GRANT EXECUTE ON velm.* "
                           "TO 'executor'@'%'; SET GLOBAL read_only = 1"));
  ASSERT_EQ(error, QString());
  TUniConnection executor;
  Configure(executor, own.Info());
  executor.Username = QStringLiteral("executor");
  executor.Password = QStringLiteral("x");
  const QVariant ok = First_value(
      executor, QStringLiteral("CALL velm_patient_insert('Фамилия', 'Имя', '', TRUE, TRUE, TRUE, "
                               "'', @ok, @message); SELECT @ok"));
  EXPECT_NE(ok.toLongLong(), 1) << "the call reported the patient stored";
  EXPECT_EQ(First_value(root, QStringLiteral("SELECT COUNT(*) FROM velm.patient")).toLongLong(), 0);
}

// The client library opens its option files with a blocking open(): a FIFO among them would hold
// the connect for ever. Bound: refused before anything is opened, well under the 5 s after which
// the test's own writer frees an open that blocked.
TEST_F(UniSession, AnOptionFileThatIsNoRegularFileIsRefusedByName) {
  const struct {
    const char* name;
    const char* fifo;       // under the test's folder
    const char* user_file;  // ~/.my.cnf when not the FIFO itself; %1: the folder
  } cases[] = {
      {"the user's file", "home/.my.cnf", nullptr},
      {"MYSQL_HOME's file", "mysql_home/my.cnf", ""},
      {"an included file", "included.cnf", "[client]\n!include %1/included.cnf\n"},
      {"my.cnf of an included folder", "conf.d/my.cnf", "[client]\n!includedir %1/conf.d\n"},
  };
  const QByteArray old_home = qgetenv("HOME");
  const QByteArray old_mysql_home = qgetenv("MYSQL_HOME");
  const QByteArray old_mariadb_home = qgetenv("MARIADB_HOME");
  qunsetenv("MARIADB_HOME");
  for (const auto& test : cases) {
    QTemporaryDir folder;
    for (const char* sub : {"home", "mysql_home", "conf.d"}) QDir(folder.path()).mkdir(sub);
    const QString fifo = folder.filePath(QLatin1String(test.fifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << test.name;
    if (test.user_file != nullptr) {
      QFile file(folder.filePath(QStringLiteral("home/.my.cnf")));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QString::fromLatin1(test.user_file).arg(folder.path()).toUtf8());
    }
    qputenv("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    qputenv("MYSQL_HOME", QFile::encodeName(folder.filePath(QStringLiteral("mysql_home"))));

    // A connect that read the FIFO fails the test instead of hanging it.
    TFifo_unblocker unblocker(fifo);
    TUniConnection c;
    Configure(c, server);
    QElapsedTimer clock;
    clock.start();
    if (const std::optional<EUniError> error = Connect_error(c, test.name)) {
      EXPECT_TRUE(error->Message().contains(QStringLiteral("«%1»").arg(fifo)) &&
                  error->Message().contains(QStringLiteral("не является обычным файлом")))
          << test.name << ": " << error->what();
    }
    EXPECT_LT(clock.elapsed(), 2000) << test.name;
    EXPECT_FALSE(c.Connected()) << test.name;
    unblocker.Stop();
  }
  qputenv("HOME", old_home);
  if (old_mysql_home.isNull())
    qunsetenv("MYSQL_HOME");
  else
    qputenv("MYSQL_HOME", old_mysql_home);
  if (!old_mariadb_home.isNull()) qputenv("MARIADB_HOME", old_mariadb_home);
}

// A row longer than the client takes (its max_allowed_packet from the option file) breaks off in
// the middle of the results: the session is out of step, so it is closed and the next statement
// opens a new one.
TEST_F(UniSession, AClientErrorInTheMiddleOfTheResultsClosesTheSession) {
  const TOption_file option_file(QStringLiteral("[client]\nmax_allowed_packet=1048576\n"));
  connection.Connect();
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(QStringLiteral("SELECT 1; SELECT REPEAT('x', 2 * 1024 * 1024); SELECT 3"));
  try {
    query.Execute();
    ADD_FAILURE() << "the long row was read";
  } catch (const EUniError& error) {
    EXPECT_TRUE(error.Error_code() >= 2000 && error.Error_code() < 3000) << error.what();
  }
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT 7")).toLongLong(), 7);
}

// The server ends its sessions when it shuts down (1053, or the link closed before that error
// arrives, as MariaDB 10.11 does): the session is lost and closed, and the next call connects
// anew (here to another server). Bound: the statement ends with the shutdown, long before its
// own run of well over 30 s.
TEST_F(UniSession, AStatementCutShortByAServerShutdownLosesTheSession) {
  QTemporaryDir folder;
  std::optional<TMariadb_server> own;
  own.emplace(TMariadb_server::Start(folder.filePath(QStringLiteral("server")), QString()));
  TUniConnection c;
  Configure(c, own->Info());
  c.Database.clear();
  c.Connect();
  std::thread stopper([&] {
    QThread::msleep(500);
    own->Stop();
  });
  QElapsedTimer clock;
  clock.start();
  const QString error = Error_of(c, QStringLiteral("SELECT BENCHMARK(5000000000, MD5('x'))"));
  stopper.join();
  EXPECT_LT(clock.elapsed(), 20'000);
  EXPECT_TRUE(error.startsWith(kLost_prefix)) << error.toStdString();
  EXPECT_FALSE(c.Connected());
  Configure(c, server);
  EXPECT_EQ(First_value(c, QStringLiteral("SELECT 7")).toLongLong(), 7);
}

// Reading the session's sets back after a statement is no statement of the caller's: the
// diagnostics of the caller's last statement stay its own.
TEST_F(UniSession, TheCallersLastStatementKeepsItsDiagnostics) {
  ASSERT_EQ(Error_of(connection, QStringLiteral("INSERT INTO %1 VALUES (1, 1), (2, 2)").arg(table)),
            QString());
  EXPECT_EQ(First_value(connection, QStringLiteral("SELECT ROW_COUNT()")).toLongLong(), 2);
}

// The warnings of the caller's statements are counted as each ends, also where the session's sets
// are read back after it (a statement naming a column "call").
TEST_F(UniSession, TheWarningsOfEveryStatementAreCounted) {
  const struct {
    const char* name;
    QByteArray sql;
    unsigned warnings;
  } cases[] = {
      {"none", "SELECT 1", 0},
      {"one", "SELECT CAST('1x' AS SIGNED)", 1},
      {"one, sets read back", "SELECT CAST('1x' AS SIGNED) AS `call`", 1},
      {"two statements", "SELECT CAST('1x' AS SIGNED); SELECT CAST('2y' AS SIGNED)", 2},
  };
  for (const auto& test : cases) {
    const std::optional<TUniConnection::TRun_result> run =
        connection.Run(nullptr, QString::fromLatin1(test.sql), test.sql);
    ASSERT_TRUE(run) << test.name;
    EXPECT_EQ(run->Warnings, test.warnings) << test.name;
  }
}

// The session counts rows changed, as the plain client does (no found-rows flag): an update that
// changes nothing affects 0 rows, also for ROW_COUNT() in the caller's own statements, and the
// server's info line says how many rows it matched.
TEST_F(UniSession, AnUpdateCountsRowsChangedAndItsInfoLineTellsRowsMatched) {
  ASSERT_EQ(Error_of(connection, QStringLiteral("INSERT INTO %1 VALUES (1, 5), (2, 5)").arg(table)),
            QString());
  const struct {
    const char* name;
    QString sql;
    quint64 affected;
    QByteArray info;
    qlonglong row_count;  // the second statement's answer, -2 when there is none
  } cases[] = {
      {"unchanged", QStringLiteral("UPDATE %1 SET v = 5 WHERE id = 1"), 0,
       "Rows matched: 1  Changed: 0  Warnings: 0", -2},
      {"changed", QStringLiteral("UPDATE %1 SET v = 6 WHERE id = 1"), 1,
       "Rows matched: 1  Changed: 1  Warnings: 0", -2},
      {"half changed", QStringLiteral("UPDATE %1 SET v = 6"), 1,
       "Rows matched: 2  Changed: 1  Warnings: 0", -2},
      {"row count of an unchanged update",
       QStringLiteral("UPDATE %1 SET v = v WHERE id = 1; SELECT ROW_COUNT()"), 0,
       "Rows matched: 1  Changed: 0  Warnings: 0", 0},
      {"insert of two rows", QStringLiteral("INSERT INTO %1 VALUES (3, 1), (4, 1)"), 2,
       "Records: 2  Duplicates: 0  Warnings: 0", -2},
      {"select", QStringLiteral("SELECT v FROM %1 WHERE id = 1"), 1, "", -2},  // rows read
  };
  for (const auto& test : cases) {
    const QString sql = test.sql.arg(table);
    const std::optional<TUniConnection::TRun_result> run =
        connection.Run(nullptr, sql, sql.toLatin1());
    ASSERT_TRUE(run) << test.name;
    EXPECT_EQ(run->Affected_rows, test.affected) << test.name;
    EXPECT_EQ(run->Info, test.info) << test.name;
    if (test.row_count != -2) {
      ASSERT_TRUE(run->Rows && !run->Rows->Rows.isEmpty()) << test.name;
      EXPECT_EQ(run->Rows->Rows.first().value(0).toLongLong(), test.row_count) << test.name;
    }
  }
}

// The quoting modes follow the session's sql_mode as the server reports it, also where a
// prepared statement changes it or the server does not report it (@@sql_mode); a procedure's
// own sql_mode ends with it, although the replies' status flag says otherwise.
TEST_F(UniSession, TheQuotingModesFollowTheSessionsSqlMode) {
  TSecond_session(server).Run(
      QStringLiteral("DROP PROCEDURE IF EXISTS velm.quoting_probe_%1; CREATE PROCEDURE "
                     "velm.quoting_probe_%1() SET sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'")
          .arg(::getpid()));
  const struct {
    const char* name;
    QString sql;
    bool ansi_quotes;
    bool no_backslash_escapes;
  } cases[] = {
      {"server default", QStringLiteral("SELECT 1"), false, false},
      {"ANSI_QUOTES", QStringLiteral("SET sql_mode = 'ANSI_QUOTES'"), true, false},
      {"NO_BACKSLASH_ESCAPES", QStringLiteral("SET sql_mode = 'NO_BACKSLASH_ESCAPES'"), false,
       true},
      {"both", QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES'"), true,
       true},
      {"ANSI, which holds ANSI_QUOTES", QStringLiteral("SET sql_mode = 'ANSI'"), true, false},
      {"ORACLE, which holds ANSI_QUOTES", QStringLiteral("SET sql_mode = 'ORACLE'"), true, false},
      {"set as @@sql_mode, which the server does not report",
       QStringLiteral("SET @@sql_mode = 'ANSI_QUOTES'"), true, false},
      {"set as @@session.sql_mode",
       QStringLiteral("SET @@session.sql_mode = 'NO_BACKSLASH_ESCAPES'"), false, true},
      {"appended", QStringLiteral("SET sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')"), true,
       false},
      {"through a prepared statement",
       QStringLiteral("PREPARE s FROM 'SET sql_mode = ''ANSI_QUOTES,NO_BACKSLASH_ESCAPES'''; "
                      "EXECUTE s; DEALLOCATE PREPARE s"),
       true, true},
      {"a procedure's own mode", QStringLiteral("CALL velm.quoting_probe_%1()").arg(::getpid()),
       false, false},
      {"set and cleared", QStringLiteral("SET sql_mode = 'ANSI_QUOTES'; SET sql_mode = ''"), false,
       false},
  };
  for (const auto& test : cases) {
    TUniConnection c;
    Configure(c, server);
    EXPECT_EQ(Error_of(c, test.sql), QString()) << test.name;
    // The modes hold over a plain statement after it.
    EXPECT_EQ(Error_of(c, QStringLiteral("SELECT 1")), QString()) << test.name;
    const TSession_state state = c.Session_state();
    EXPECT_EQ(state.Quoting.Ansi_quotes, test.ansi_quotes) << test.name;
    EXPECT_EQ(state.Quoting.No_backslash_escapes, test.no_backslash_escapes) << test.name;
    // A new session starts from the server's modes again.
    c.Disconnect();
    c.Connect();
    EXPECT_FALSE(c.Session_state().Quoting.Ansi_quotes) << test.name;
    EXPECT_FALSE(c.Session_state().Quoting.No_backslash_escapes) << test.name;
  }
  TSecond_session(server).Run(
      QStringLiteral("DROP PROCEDURE velm.quoting_probe_%1").arg(::getpid()));
}

namespace {

// A caller's transaction meets another session's locks: a deadlock, or a lock wait that ends in a
// time-out; the server may roll back the whole transaction or keep it.
struct TLock_case {
  const char* name;
  bool deadlock;  // else a lock wait that ends in time-out
  const char* end;
  bool rolled_back;
};

// The caller writes in its transaction, then meets the other session's rows; what it is told,
// what it may still send, and what the server kept. Bound: the failing statement ends within
// the case's lock wait (2 s, below the layer's own 10 s) plus 3 s of slack for a loaded machine.
void Run_lock_cases(const TMariadb_server_info& on, const QString& table,
                    std::initializer_list<TLock_case> cases) {
  const auto scalar = [&on](const QString& sql) {
    TUniConnection own;
    Configure(own, on);
    return First_value(own, sql);
  };
  TSecond_session(on).Run(
      QStringLiteral("DELETE FROM %1; INSERT INTO %1 SELECT seq, 0 FROM seq_1_to_50").arg(table));
  for (const TLock_case& test : cases) {
    TSecond_session(on).Run(
        QStringLiteral("DELETE FROM %1 WHERE id > 50; UPDATE %1 SET v = 0").arg(table));
    TUniConnection c;
    Configure(c, on);
    c.Lock_wait_timeout = 2;
    ASSERT_EQ(Error_of(c, QStringLiteral("START TRANSACTION; INSERT INTO %1 VALUES (100, 1); "
                                         "UPDATE %1 SET v = 1 WHERE id = 1")
                              .arg(table)),
              QString())
        << test.name;
    // The other session holds many rows, so that the server picks the caller's transaction, the
    // smaller one, to roll back; then it waits for the caller's row 1.
    std::atomic<bool> holding{false};
    QString other_error;
    std::thread other([&] {
      try {
        TSecond_session b(on);
        b.Run(QStringLiteral("START TRANSACTION; UPDATE %1 SET v = 2 WHERE id BETWEEN 2 AND 40")
                  .arg(table));
        holding = true;
        if (test.deadlock) {
          b.Run(QStringLiteral("UPDATE %1 SET v = 2 WHERE id = 1").arg(table));
          b.Run(QStringLiteral("COMMIT"));
        } else {
          QThread::msleep(3000);  // past the caller's lock wait
          b.Run(QStringLiteral("ROLLBACK"));
        }
      } catch (const EUniError& error) {
        other_error = error.Message();
        holding = true;
      }
    });
    while (!holding) QThread::msleep(10);
    if (test.deadlock) {
      QElapsedTimer waited;
      waited.start();
      while (scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = "
                        "'LOCK WAIT'"))
                     .toLongLong() == 0 &&
             waited.elapsed() < 5000)
        QThread::msleep(10);
    }
    TUniQuery query;
    query.Set_connection(&c);
    query.Set_SQL(QStringLiteral("UPDATE %1 SET v = 1 WHERE id = 2").arg(table));
    std::optional<EUniError> failure;
    QElapsedTimer clock;
    clock.start();
    try {
      query.Execute();
    } catch (const EUniError& error) {
      failure = error;
    }
    EXPECT_LT(clock.elapsed(), (c.Lock_wait_timeout + 3) * 1000) << test.name;
    if (!failure) {
      other.join();
      ADD_FAILURE() << test.name
                    << ": no error; the other session's: " << other_error.toStdString();
      continue;
    }
    EXPECT_EQ(failure->Error_code(), test.deadlock ? 1213U : 1205U) << test.name;
    EXPECT_EQ(failure->Transaction_rolled_back(), test.rolled_back) << test.name;
    EXPECT_EQ(failure->Message().contains(
                  QStringLiteral("сервер откатил всю транзакцию, ничего из неё не сохранено")),
              test.rolled_back)
        << test.name << ": " << failure->what();
    EXPECT_EQ(c.Session_state().Transaction_lost, test.rolled_back) << test.name;
    // Finding that out left the caller's diagnostics holding the failed statement's errors.
    if (!test.rolled_back) {
      EXPECT_GT(First_value(c, QStringLiteral("SELECT @@error_count")).toLongLong(), 0)
          << test.name;
    }

    // The caller's next statement would autocommit outside its transaction: it is not sent.
    const QString next = Error_of(c, QStringLiteral("INSERT INTO %1 VALUES (101, 1)").arg(table));
    EXPECT_EQ(next.contains(QStringLiteral("запрос не отправлен")), test.rolled_back)
        << test.name << ": " << next.toStdString();
    EXPECT_EQ(c.Session_state().Transaction_lost, test.rolled_back) << test.name;
    const QString end = Error_of(c, QLatin1String(test.end));
    const bool end_fails = test.rolled_back && QLatin1String(test.end) == QLatin1String("COMMIT");
    EXPECT_EQ(end.contains(QStringLiteral("COMMIT не выполнен")), end_fails)
        << test.name << ": " << end.toStdString();
    EXPECT_FALSE(c.Session_state().Transaction_lost) << test.name;
    other.join();
    EXPECT_EQ(other_error, QString()) << test.name;
    // Only a kept transaction's rows are there; statements run again after its end.
    EXPECT_EQ(First_value(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id > 50").arg(table))
                  .toLongLong(),
              test.rolled_back ? 0 : 2)
        << test.name;
    // Row 1 holds the caller's update where its transaction was kept, else what was there
    // before it or what the deadlock's other session committed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT v FROM %1 WHERE id = 1").arg(table)).toLongLong(),
              !test.rolled_back ? 1
              : test.deadlock   ? 2
                                : 0)
        << test.name << ": the caller's update before the failure";
  }
}

}  // namespace

// A deadlock rolls back the whole of the caller's transaction on the server: the error says so,
// nothing is sent until the caller ends the transaction (its COMMIT fails, its ROLLBACK
// succeeds), so that none of its later statements autocommit. A lock wait time-out that leaves
// the transaction open (the server's default) keeps it.
TEST_F(UniSession, ADeadlockRollsBackTheWholeTransactionAndTheCallerIsTold) {
  Run_lock_cases(server, table,
                 {
                     {"deadlock, then COMMIT", true, "COMMIT", true},
                     {"deadlock, then ROLLBACK", true, "ROLLBACK", true},
                     {"lock wait time-out, then COMMIT", false, "COMMIT", false},
                 });
}

// A server set to roll back the whole transaction at a lock wait time-out
// (innodb_rollback_on_timeout, which only its start can set) takes the caller's work with it:
// the caller is told as of a deadlock, and the same rules hold until it ends the transaction.
TEST_F(UniSession, ALockWaitTimeOutThatRollsBackTheTransactionIsToldAsADeadlockIs) {
  QTemporaryDir folder;
  const TMariadb_server own = Start_rollback_on_timeout_server(folder);
  ASSERT_EQ(TSecond_session(own.Info())
                .Run(QStringLiteral("SELECT @@innodb_rollback_on_timeout"))
                .toLongLong(),
            1);
  Make_probe_table(own.Info(), table);
  Run_lock_cases(own.Info(), table,
                 {
                     {"lock wait time-out rolled back, then COMMIT", false, "COMMIT", true},
                     {"lock wait time-out rolled back, then ROLLBACK", false, "ROLLBACK", true},
                 });
}

// The session's transaction flags are those of the server's last reply, whatever statement set
// them: a post decides its own transaction by them.
TEST_F(UniSession, TheSessionStateCarriesTheLastReplysTransactionFlags) {
  const struct {
    const char* name;
    QString sql;
    bool in_transaction;
    bool autocommit;
  } cases[] = {
      {"new session", QStringLiteral("SELECT 1"), false, true},
      {"START TRANSACTION", QStringLiteral("START TRANSACTION"), true, true},
      {"BEGIN and a write", QStringLiteral("BEGIN; INSERT INTO %1 VALUES (1, 1)"), true, true},
      {"ended by COMMIT", QStringLiteral("START TRANSACTION; COMMIT"), false, true},
      {"autocommit off", QStringLiteral("SET autocommit = 0"), false, false},
      {"autocommit off and a write",
       QStringLiteral("SET autocommit = 0; INSERT INTO %1 VALUES (2, 1)"), true, false},
      {"autocommit off through a prepared statement",
       QStringLiteral("PREPARE s FROM 'SET autocommit = 0'; EXECUTE s"), false, false},
      {"a transaction opened by a prepared statement",
       QStringLiteral("PREPARE s FROM 'START TRANSACTION'; EXECUTE s"), true, true},
  };
  for (const auto& test : cases) {
    TUniConnection c;
    Configure(c, server);
    EXPECT_EQ(Error_of(c, test.sql.arg(table)), QString()) << test.name;
    const TSession_state state = c.Session_state();
    EXPECT_EQ(state.In_transaction, test.in_transaction) << test.name;
    EXPECT_EQ(state.Autocommit, test.autocommit) << test.name;
    EXPECT_EQ(state.Client_encoding.Charset(), QStringLiteral("cp1251")) << test.name;
    c.Disconnect();  // the server rolls back what was left open
  }
}
