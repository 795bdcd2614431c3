/*
 * Checks the application's data module in two stages. The first tests need no server: they build
 * the module, compare its settings, statements and parameters with fixed tables, and make sure
 * that start-up and exit trace nothing. The TData_module tests then point a fresh module at the
 * test MariaDB server and run its queries, from stored calls to edits posted against a second
 * session and failing connections. Rows stay in the shared database from test to test, so the
 * cases compare counts before and after, or seed the row they need. Message boxes are modal, so an
 * answerer is set up before a step that may show one.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include "DataUnit.h"
#include "TestUnit.h"
#include "cp1251_text.h"
#include "mariadb_server.h"
#include "message_box_answerer.h"
#include "qt_printers.h"
#include "second_session.h"
#include "velm_application.h"

namespace {

// Records everything the data-access layer traces, of every kind.
class TTrace_recorder {
 public:
  // The handler reaches lines_ through the captured this, so a recorder has to stay at the address
  // where it was built.
  TTrace_recorder() {
    monitor_.Options = {false, false, true, false};
    monitor_.Trace_flags = {TTrace_flag::Execute, TTrace_flag::Error, TTrace_flag::Connect};
    // Sender and kind are dropped. The one test that uses the recorder asks whether anything was
    // traced, and the texts serve to show what it was when the check fails.
    monitor_.On_SQL = [this](QObject*, const QString& text, TTrace_flag) { lines_.append(text); };
  }
  const QStringList& Lines() const { return lines_; }

 private:
  TUniSQLMonitor monitor_;
  QStringList lines_;
};

// The pointers are borrowed from the module and are good only while it lives. The order is that of
// the query numbers, with the stored-call query last.
std::vector<TUniQuery*> Queries(TSQL_DM& module) {
  return {module.mysql_query1.get(),  module.mysql_query2.get(), module.mysql_query3.get(),
          module.mysql_query4.get(),  module.mysql_query5.get(), module.mysql_query6.get(),
          module.mysql_query_sp.get()};
}

}  // namespace

// ---- Without a server ---------------------------------------------------------------------

TEST(DataUnit, StartUpCreatesTheModuleAfterTheFormAndNothingConnects) {
  // Built before the module and destroyed after it, so the recorder covers creation, the button
  // click and the teardown by Destroy_owned.
  TTrace_recorder trace;
  // The cast is unchecked: the test program must have created a TVelmApplication as its
  // application object, since Adopt and Destroy_owned are called on it.
  auto* application = static_cast<TVelmApplication*>(QCoreApplication::instance());
  // The form goes in before the module. Destroy_owned pops from the back, so the module is
  // destroyed while the form still exists; swapping these two lines would turn that round.
  TestForm = application->Adopt(std::make_unique<TTestForm>());
  SQL_DM = application->Adopt(std::make_unique<TSQL_DM>());
  TestForm->show();

  EXPECT_FALSE(SQL_DM->mysql_con->Connected());
  for (TUniQuery* query : Queries(*SQL_DM))
    EXPECT_FALSE(query->Active()) << query->objectName().toStdString();
  EXPECT_TRUE(SQL_DM->MySQL_mon->Active);

  {
    // Set up before the click, because a message box opened by the button's handler would block
    // inside click() until it is closed.
    TMessage_box_answerer answerer;
    TestForm->TestGoBtn->click();
    // Lets events queued by the click run while the answerer is still in place, so that a box
    // opened late is met too.
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(SQL_DM->mysql_con->Connected());

  // Exit: the application destroys the module first, then the form.
  application->Destroy_owned();
  // Destroy_owned has deleted both objects, and these globals are plain pointers, so they are
  // cleared before another test can follow them.
  SQL_DM = nullptr;
  TestForm = nullptr;
  // Read after the teardown, so a connection or statement made while the module was being
  // destroyed would count as well.
  EXPECT_TRUE(trace.Lines().isEmpty()) << trace.Lines().join('|').toStdString();
}

// Compares the module's connection as its constructor leaves it. The server tests below change
// some of these values through Point_at and by hand, so this is the place that pins the program's
// own defaults.
TEST(DataUnit, TheConnectionCarriesItsFixedSettingsAndNoPassword) {
  TSQL_DM module;
  const TUniConnection& con = *module.mysql_con;
  EXPECT_EQ(con.objectName(), QStringLiteral("mysql_con"));
  EXPECT_EQ(con.Provider_name, QStringLiteral("MySQL"));
  EXPECT_EQ(con.Server, QStringLiteral("localhost"));
  EXPECT_EQ(con.Port, 0) << "not set: the client library's default (3306 over TCP)";
  EXPECT_EQ(con.Database, QStringLiteral("velm"));
  EXPECT_EQ(con.Username, QStringLiteral("root"));
  EXPECT_TRUE(con.Password.isEmpty());
  // The character set decides which text can be sent at all: the tests further down expect a
  // surname with a character outside cp1251 to be refused because of this setting.
  EXPECT_EQ(con.Specific_options.value(QStringLiteral("MySQL.Charset")), QStringLiteral("cp1251"));
  EXPECT_FALSE(con.Login_prompt);
  EXPECT_EQ(con.Connect_dialog, nullptr);
  EXPECT_FALSE(con.Pooling);
  EXPECT_TRUE(con.Pooling_options.Validate);
  EXPECT_EQ(con.Connection_timeout, 15);
  EXPECT_EQ(con.Read_timeout, 30) << "every call ends: the provider's bound on a silent server";
  EXPECT_EQ(con.Write_timeout, 30);
  // The three bounds are meant to fire in order: lock wait at 10 seconds, read at 30, the whole
  // call at 60. A change to one of them has to keep 10 < 30 < 60, or a longer bound would hide the
  // more precise error of a shorter one.
  EXPECT_EQ(con.Lock_wait_timeout, 10) << "shorter than the read bound";
  EXPECT_EQ(con.Call_timeout, 60) << "above the read bound: a silent server ends by its own error";
  // Shows just that handlers are assigned. What the error handler does is exercised by the
  // connection failure test with the server.
  EXPECT_TRUE(con.Before_connect);
  EXPECT_TRUE(con.On_error);
  EXPECT_FALSE(con.Connected());
}

// Goes through the seven queries by table: name, connection, statement, post handler and the data
// source bound to each. A query added to the module needs a row here and an entry in Queries.
TEST(DataUnit, TheQueriesCarryTheirStatementsHandlersAndDataSources) {
  TSQL_DM module;
  const QString show = QStringLiteral("SHOW databases;");
  // The pointers lead into the module, which is declared before the table and so outlives it.
  struct TCase {
    TUniQuery* query;
    const char* name;
    QString sql;
    bool has_post_error;
    TUniDataSource* source;
    const char* source_name;
  };
  // The insert statement has two parts: the call writes its results into session variables, and
  // the SELECT after it brings them back as a row. mysql_query2 starts with no statement, so a
  // test that opens it must set one first.
  const TCase cases[] = {
      {module.mysql_query1.get(), "mysql_query1",
       QStringLiteral("CALL velm_patient_insert(:in_Sirname, :in_Name, :in_MiddleName, "
                      ":in_BirthDay, :in_BirthMonth, "
                      ":in_BirthYear, :in_PatientInfo, @out_Success, @out_ErrorMessage); SELECT "
                      "@out_Success AS "
                      "'@out_Success', @out_ErrorMessage AS '@out_ErrorMessage'"),
       true, module.mysql_DSQ1.get(), "mysql_DSQ1"},
      {module.mysql_query2.get(), "mysql_query2", QString(), false, module.mysql_DSQ2.get(),
       "mysql_DSQ2"},
      {module.mysql_query3.get(), "mysql_query3", show, false, module.mysql_DSQ3.get(),
       "mysql_DSQ3"},
      {module.mysql_query4.get(), "mysql_query4", show, true, module.mysql_DSQ4.get(),
       "mysql_DSQ4"},
      {module.mysql_query5.get(), "mysql_query5", show, true, module.mysql_DSQ5.get(),
       "mysql_DSQ5"},
      {module.mysql_query6.get(), "mysql_query6", show, true, module.mysql_DSQ6.get(),
       "mysql_DSQ6"},
      {module.mysql_query_sp.get(), "mysql_query_sp",
       QStringLiteral("CALL velm_patient_select_by_id('5')"), true, module.mysql_query_sp_DS.get(),
       "mysql_query_sp_DS"},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(test.query->objectName(), QLatin1String(test.name));
    EXPECT_EQ(test.query->Connection(), module.mysql_con.get()) << test.name;
    EXPECT_EQ(test.query->SQL(), test.sql) << test.name;
    // The option is held as text, so it is compared with the word False and not with a bool.
    EXPECT_EQ(test.query->Specific_options.value(QStringLiteral("MySQL.CreateConnection")),
              QStringLiteral("False"))
        << test.name;
    // The cast turns the handler into a yes or no, so that the table needs to say only whether one
    // is assigned.
    EXPECT_EQ(static_cast<bool>(test.query->On_post_error), test.has_post_error) << test.name;
    EXPECT_FALSE(test.query->Active()) << test.name;
    EXPECT_EQ(test.source->objectName(), QLatin1String(test.source_name));
    EXPECT_EQ(test.source->Data_set(), test.query) << test.name;
  }
  EXPECT_EQ(module.mysql_query1->Stored_proc_name, QStringLiteral("velm_patient_insert"));
  // The patient's number is written into the statement as '5', which leaves no placeholder and so
  // no parameter.
  EXPECT_EQ(module.mysql_query_sp->Params().Count(), 0);
}

// Pins the parameter list of mysql_query1 by position as well as by name. The first seven match
// the colon placeholders of its statement; the last two match the session variables that the
// second statement selects.
TEST(DataUnit, TheInsertCallHasItsNineParameters) {
  TSQL_DM module;
  struct TCase {
    const char* name;
    TField_type type;
    TParam_direction direction;
    int size;
  };
  // The order of the rows matters, as row i is compared with Items(i). The three birth parameters
  // are Boolean, which is why the server tests set them to true or false and read back 1 or 0.
  const TCase cases[] = {
      {"in_Sirname", TField_type::String, TParam_direction::Input, 0},
      {"in_Name", TField_type::String, TParam_direction::Input, 0},
      {"in_MiddleName", TField_type::String, TParam_direction::Input, 50},
      {"in_BirthDay", TField_type::Boolean, TParam_direction::Input, 0},
      {"in_BirthMonth", TField_type::Boolean, TParam_direction::Input, 0},
      {"in_BirthYear", TField_type::Boolean, TParam_direction::Input, 0},
      {"in_PatientInfo", TField_type::Memo, TParam_direction::Input, 0},
      {"out_Success", TField_type::Smallint, TParam_direction::Output, 0},
      {"out_ErrorMessage", TField_type::String, TParam_direction::Output, 50},
  };
  const TUniParams& params = module.mysql_query1->Params();
  // Fatal on purpose: the loop below takes nine items by index and must not run on a shorter list.
  ASSERT_EQ(params.Count(), 9);
  for (int i = 0; i < 9; ++i) {
    const TCase& test = cases[i];
    const TUniParam& param = *params.Items(i);
    EXPECT_EQ(param.Name, QLatin1String(test.name)) << i;
    EXPECT_EQ(param.Data_type, test.type) << test.name;
    EXPECT_EQ(param.Param_type, test.direction) << test.name;
    EXPECT_EQ(param.Size, test.size) << test.name;
  }
  // Null and empty text are told apart here. A null QString compares equal to an empty one, so the
  // As_string check alone would pass for both, and it is Is_null that separates in_PatientInfo
  // (empty) from in_Sirname (null).
  const TUniParam& info = *module.mysql_query1->Param_by_name(QStringLiteral("in_PatientInfo"));
  EXPECT_FALSE(info.Is_null()) << "starts as the empty text";
  EXPECT_EQ(info.As_string(), QString());
  EXPECT_TRUE(module.mysql_query1->Param_by_name(QStringLiteral("in_Sirname"))->Is_null());
}

// The dialog's texts are checked though the connection does not use the dialog: the settings test
// above expects Connect_dialog to be null and Login_prompt to be off.
TEST(DataUnit, TheMonitorAndTheLoginDialogCarryTheirSettings) {
  TSQL_DM module;
  EXPECT_EQ(module.MySQL_mon->objectName(), QStringLiteral("MySQL_mon"));
  EXPECT_TRUE(module.MySQL_mon->Active);
  EXPECT_TRUE(module.MySQL_mon->Options.SQL_monitor);
  EXPECT_TRUE(module.MySQL_mon->Options.DB_monitor);
  EXPECT_TRUE(module.MySQL_mon->Options.Custom);
  EXPECT_FALSE(module.MySQL_mon->Options.Dialog);
  EXPECT_TRUE(module.MySQL_mon->On_SQL);

  const TUniConnectDialog& dialog = *module.mysql_conn_dialog;
  EXPECT_EQ(dialog.objectName(), QStringLiteral("mysql_conn_dialog"));
  EXPECT_EQ(dialog.Caption, QStringLiteral("Соединение"));
  EXPECT_EQ(dialog.Username_label, QStringLiteral("Имя"));
  EXPECT_EQ(dialog.Password_label, QStringLiteral("Пароль"));
  EXPECT_EQ(dialog.Server_label, QStringLiteral("Сервер"));
  EXPECT_EQ(dialog.Port_label, QStringLiteral("Порт"));
  EXPECT_EQ(dialog.Database_label, QStringLiteral("База данных"));
  EXPECT_EQ(dialog.Provider_label, QStringLiteral("Провайдер"));
  EXPECT_EQ(dialog.Connect_button, QStringLiteral("Соединить"));
  EXPECT_EQ(dialog.Cancel_button, QStringLiteral("Отмена"));
}

// ---- With the test server -------------------------------------------------------------------

namespace {

// Gives each server test its own module, aimed at the shared test server. googletest builds a new
// fixture object for each test, so changed statements and handlers do not carry over, while rows
// written to the database do.
class TData_module : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<TMariadb_server_info> info = Fixture_server();
    // A fatal failure in SetUp keeps the test body from running, so the tests may use server and
    // module without checking them.
    ASSERT_TRUE(info.has_value()) << "the test server is not running: run this suite through ctest";
    server = *info;
    module = std::make_unique<TSQL_DM>();
    Point_at(*module->mysql_con, server);
  }

  // Fills the seven inputs and leaves the two outputs to Execute. The birth values alternate as
  // true, false, true, so a mix-up of two neighbouring parameters shows up when the row is read
  // back as 1, 0, 1.
  void Set_patient(const QString& sirname, const QString& name, const QString& middle_name) {
    TUniQuery& query = *module->mysql_query1;
    query.Param_by_name(QStringLiteral("in_Sirname"))->Set_value(sirname);
    query.Param_by_name(QStringLiteral("in_Name"))->Set_value(name);
    query.Param_by_name(QStringLiteral("in_MiddleName"))->Set_value(middle_name);
    query.Param_by_name(QStringLiteral("in_BirthDay"))->Set_value(true);
    query.Param_by_name(QStringLiteral("in_BirthMonth"))->Set_value(false);
    query.Param_by_name(QStringLiteral("in_BirthYear"))->Set_value(true);
    query.Param_by_name(QStringLiteral("in_PatientInfo"))
        ->Set_value(QStringLiteral("Наблюдается с 2020 г."));
  }

  // A statement of the test's own over the module's connection.
  std::unique_ptr<TUniQuery> Query(const QString& sql) {
    // The query runs in the module's own session, so a SET SESSION sent through it also governs
    // what the module's queries do next. It must be destroyed before the module, whose connection
    // it uses.
    auto query = std::make_unique<TUniQuery>();
    query->Set_connection(module->mysql_con.get());
    query->Set_SQL(sql);
    return query;
  }

  // Takes the first column of the first row, so the statement has to return at least one row, as
  // COUNT(*) does even on an empty table. The value is returned by copy, since the query ends with
  // this function.
  QVariant Scalar_of(const QString& sql) {
    auto query = Query(sql);
    query->Open();
    return query->Fields(0)->Value();
  }

  qlonglong Patient_count() {
    return Scalar_of(QStringLiteral("SELECT COUNT(*) FROM patient")).toLongLong();
  }

  // Patient 5, whom the select-by-id call reads, whatever he held before; each case that needs
  // him seeds him, since the cases run in any order.
  void Seed_patient_five(const QString& sirname = QStringLiteral("Пятый"),
                         const QString& info = QString()) {
    // Inserts the row when id 5 is free and otherwise updates it. On an update just Sirname, Name
    // and PatientInfo are written: MiddleName and the birth columns keep what an earlier test
    // left, so a test that looks at those must read them first.
    auto seed = Query(
        QStringLiteral("INSERT INTO patient (id, Sirname, Name, MiddleName, PatientInfo) VALUES "
                       "(5, :s, :n, '', :i) ON DUPLICATE KEY UPDATE Sirname = :s, Name = :n, "
                       "PatientInfo = :i"));
    seed->Param_by_name(QStringLiteral("s"))->Set_value(sirname);
    seed->Param_by_name(QStringLiteral("n"))->Set_value(QStringLiteral("Пациент"));
    seed->Param_by_name(QStringLiteral("i"))->Set_value(info);
    seed->Execute();
  }

  // Takes the row with the highest id as the newest. The values come back as text in the order of
  // the SELECT, so value(0) is the surname and value(2) the middle name in the tests that pick one
  // out.
  QStringList Last_patient() {
    auto query =
        Query(QStringLiteral("SELECT p.Sirname, p.Name, p.MiddleName, p.BirthDay, p.BirthMonth, "
                             "p.BirthYear, p.PatientInfo "
                             "FROM patient AS p ORDER BY p.id DESC LIMIT 1"));
    query->Open();
    QStringList values;
    for (int i = 0; i < query->Field_count(); ++i) values.append(query->Fields(i)->As_string());
    return values;
  }

  // Kept so that a test can point connections of its own at the same server, return to it after a
  // detour, and look for its password in the log.
  TMariadb_server_info server;
  std::unique_ptr<TSQL_DM> module;
};

}  // namespace

TEST_F(TData_module, InsertCallStoresACyrillicPatientAndReturnsBothOutputs) {
  Set_patient(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"));
  module->mysql_query1->Execute();
  EXPECT_EQ(module->mysql_query1->Param_by_name(QStringLiteral("out_Success"))->As_integer(), 1);
  EXPECT_EQ(module->mysql_query1->Param_by_name(QStringLiteral("out_ErrorMessage"))->As_string(),
            QString());
  // The 1, 0, 1 in the middle are the birth flags from Set_patient. Cyrillic text that went
  // through a wrong character set on the way in or out would differ here.
  EXPECT_EQ(Last_patient(),
            (QStringList{QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"),
                         QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                         QStringLiteral("Наблюдается с 2020 г.")}));
  // The row of the second statement is the query's data set.
  EXPECT_EQ(module->mysql_query1->Field_by_name(QStringLiteral("@out_Success"))->As_integer(), 1);
}

TEST_F(TData_module, InsertCallReportsAnErrorOfTheProcedureThroughTheOutputs) {
  // Counted before the call, because other tests leave rows behind and no fixed number could be
  // expected.
  const qlonglong before = Patient_count();
  // Two blanks are not an empty string, yet the procedure is expected to treat them as one.
  // Execute itself does not throw: the failure arrives as 0 and a text in the outputs.
  Set_patient(QStringLiteral("  "), QStringLiteral("Пётр"), QString());
  module->mysql_query1->Execute();
  EXPECT_EQ(module->mysql_query1->Param_by_name(QStringLiteral("out_Success"))->As_integer(), 0);
  EXPECT_EQ(module->mysql_query1->Param_by_name(QStringLiteral("out_ErrorMessage"))->As_string(),
            QStringLiteral("Error 1644: Surname is empty"));
  EXPECT_EQ(Patient_count(), before);
}

// Loads the schema file again, in a session of the given SQL mode.
void Load_schema(const TMariadb_server_info& server, const QString& sql_mode) {
  // Feeds the schema file to the command-line client. MariaDB stores with a procedure the sql_mode
  // it was created under and runs it in that mode, so reloading the schema is the way to test the
  // procedure under another one.
  QProcess client;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Passed through the environment, so the password does not appear among the process's arguments.
  environment.insert(QStringLiteral("MYSQL_PWD"), server.Password);
  client.setProcessEnvironment(environment);
  // Joins error output to normal output, so that readAll below shows the client's own message when
  // the load fails.
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.setStandardInputFile(QStringLiteral(VELM_SCHEMA_FILE));
  // The client honours --no-defaults only as its first argument. It keeps the machine's option
  // files from changing the session.
  client.start(QStringLiteral("mariadb"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + server.Socket,
                QStringLiteral("--user=root"),
                QStringLiteral("--init-command=SET SESSION sql_mode = '%1'").arg(sql_mode)});
  // Also false when the client could not be started. A fatal check in a helper leaves just the
  // helper: the calling test goes on.
  ASSERT_TRUE(client.waitForFinished(60000));
  ASSERT_EQ(client.exitCode(), 0) << client.readAll().toStdString();
}

// Values that do not fit come back through the outputs and nothing is stored, whatever SQL
// mode the calling session or the session that loaded the schema has: the call must neither
// cut a value nor change a character into '?' and report success, nor fail past its outputs.
TEST_F(TData_module, InsertCallReportsValuesThatDoNotFitThroughTheOutputsInEverySqlMode) {
  // Loads the procedure under an empty mode, in which the server by itself would cut a long value
  // and merely warn. The reloaded schema stays in place for the tests that run afterwards.
  Load_schema(server, QString());
  // One character more than the 255 that the surname and name cases allow.
  const QString long_text(256, QChar(0x044F));
  struct TCase {
    const char* name;
    const char* charset;
    QString sirname;
    QString name_;
    QString middle_name;
    const char* message_part;
  };
  // Each row breaks one limit by the least amount: 256 characters against 255, 51 against 50, or
  // one character that cp1251 lacks. The last needs a utf8mb4 client, since a cp1251 connection
  // would refuse the text before sending it.
  const TCase cases[] = {
      {"surname longer than 255", "cp1251", long_text, QStringLiteral("Имя"), QString(), "Surname"},
      {"name longer than 255", "cp1251", QStringLiteral("Фамилия"), long_text, QString(), "Name"},
      {"middle name longer than 50", "cp1251", QStringLiteral("Фамилия"), QStringLiteral("Имя"),
       QString(51, QLatin1Char('m')), "Middle name"},
      {"character cp1251 lacks, from a Unicode client", "utf8mb4", QStringLiteral("Ли 李"),
       QStringLiteral("Имя"), QString(), "1366"},
  };
  // Two modes with four cases each make eight runs, each in a session of its own.
  for (const char* mode : {"", "STRICT_ALL_TABLES"}) {
    for (const TCase& test : cases) {
      const std::string label = std::string(test.name) + " in mode '" + mode + "'";
      // A connection per run keeps the SET SESSION below away from the module's session. It is
      // declared before the query, so the query is destroyed first.
      TUniConnection own;
      Point_at(own, server);
      own.Provider_name = QStringLiteral("MySQL");
      own.Database = QStringLiteral("velm");
      own.Specific_options[QStringLiteral("MySQL.Charset")] = QLatin1String(test.charset);
      TUniQuery call;
      call.Set_connection(&own);
      call.Set_SQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
      call.Execute();
      call.Set_SQL(
          QStringLiteral("CALL velm_patient_insert(:s, :n, :m, TRUE, TRUE, TRUE, '', @ok, @why); "
                         "SELECT @ok AS ok, @why AS why"));
      // The first element alone names std::pair; the type of the whole list is deduced from it.
      for (const auto& [name, value] :
           {std::pair{"s", test.sirname}, {"n", test.name_}, {"m", test.middle_name}}) {
        // These parameters come from the test's own statement and have no declared type. No Size
        // is set either, unlike in_MiddleName of the module, so 51 characters get through to the
        // procedure.
        call.Param_by_name(QLatin1String(name))->Data_type = TField_type::String;
        call.Param_by_name(QLatin1String(name))->Set_value(value);
      }
      const qlonglong before = Patient_count();
      try {
        call.Open();
      } catch (const EDatabaseError& error) {
        // A thrown error leaves no result row, so the checks below have nothing to read and the
        // loop moves on to the next case.
        ADD_FAILURE() << label << ": the call failed past its outputs: " << error.what();
        continue;
      }
      EXPECT_EQ(call.Field_by_name(QStringLiteral("ok"))->As_integer(), 0) << label;
      EXPECT_TRUE(call.Field_by_name(QStringLiteral("why"))
                      ->As_string()
                      .contains(QLatin1String(test.message_part)))
          << label << ": " << call.Field_by_name(QStringLiteral("why"))->As_string().toStdString();
      EXPECT_EQ(Patient_count(), before) << label;
    }
  }
}

TEST_F(TData_module, HostileSurnamesAreStoredExactlyAndRunNothing) {
  // 256 byte values less 0x98, which cp1251 leaves unassigned, give 255 characters. The string
  // fills the column to its last place and includes the zero character, the quote and the
  // backslash.
  QString every_cp1251_character;  // 255: the surname's column holds exactly that many
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x98)
      every_cp1251_character.append(QChar(velm::cp1251::Char_of(static_cast<char>(byte))));
  }
  const QString hostile[] = {
      every_cp1251_character,
      QStringLiteral("O'Brien"),
      QStringLiteral(
          "x', 'y', '', 1, 1, 1, '', @out_Success, @out_ErrorMessage); DROP TABLE patient; -- "),
      QStringLiteral("back\\slash\\"),
      QStringLiteral("\\'); DELETE FROM patient; #"),
      QStringLiteral("semi;colon;"),
      QStringLiteral("-- dash"),
      QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"),
      QStringLiteral(":in_Name :in_Sirname"),
      QStringLiteral("@out_Success"),
      QStringLiteral("\"double\" `tick`"),
      QStringLiteral("/* open"),
  };
  // The count has to grow by exactly one per surname: a statement smuggled in by a quote would
  // drop or empty the table, and a value cut at a quote would differ from the text read back.
  for (const QString& sirname : hostile) {
    const qlonglong before = Patient_count();
    // The middle name looks like one of the statement's placeholders followed by a quote. It must
    // be stored as typed, which fails if values already put into the statement are searched for
    // placeholders again.
    Set_patient(sirname, QStringLiteral("Имя"), QStringLiteral(":in_MiddleName'"));
    module->mysql_query1->Execute();
    EXPECT_EQ(module->mysql_query1->Param_by_name(QStringLiteral("out_Success"))->As_integer(), 1)
        << sirname.toStdString();
    EXPECT_EQ(Patient_count(), before + 1) << sirname.toStdString();
    const QStringList stored = Last_patient();
    EXPECT_EQ(stored.value(0), sirname) << sirname.toStdString();
    EXPECT_EQ(stored.value(1), QStringLiteral("Имя")) << sirname.toStdString();
    EXPECT_EQ(stored.value(2), QStringLiteral(":in_MiddleName'")) << sirname.toStdString();
  }
}

TEST_F(TData_module, TextOutsideCp1251IsRefusedAndNothingIsStored) {
  const qlonglong before = Patient_count();
  // The first two letters exist in cp1251 and the last character does not, so a single unsuitable
  // character is enough to refuse the value.
  Set_patient(QStringLiteral("Ли 李"), QStringLiteral("Имя"), QString());
  try {
    module->mysql_query1->Execute();
    ADD_FAILURE() << "sent";
  } catch (const EDatabaseError& error) {
    // The message has to name both the parameter and the character set, so that the user can tell
    // which field to correct.
    EXPECT_TRUE(error.Message().contains(QStringLiteral("in_Sirname"))) << error.what();
    EXPECT_TRUE(error.Message().contains(QStringLiteral("cp1251"))) << error.what();
  }
  EXPECT_TRUE(module->mysql_query1->Param_by_name(QStringLiteral("out_Success"))->Is_null());
  EXPECT_EQ(Patient_count(), before);
}

// A refused call must not leave the outputs of the call before it, which would read as success.
TEST_F(TData_module, ARefusedCallLeavesNoOutputOfThePreviousCall) {
  struct TCase {
    const char* name;
    QString sirname;
    QString middle_name;
  };
  const TCase cases[] = {
      {"text outside cp1251", QStringLiteral("Ли 李"), QString()},
      {"middle name too long", QStringLiteral("Петров"), QString(51, QLatin1Char('x'))},
  };
  TUniQuery& query = *module->mysql_query1;
  for (const TCase& test : cases) {
    // A successful call first fills the outputs and opens a result row. Without it the null checks
    // below would prove nothing, as there would be no earlier values to clear.
    Set_patient(QStringLiteral("Удачин"), QStringLiteral("Имя"), QString());
    query.Execute();
    ASSERT_EQ(query.Param_by_name(QStringLiteral("out_Success"))->As_integer(), 1) << test.name;

    Set_patient(test.sirname, QStringLiteral("Имя"), test.middle_name);
    EXPECT_THROW(query.Execute(), EDatabaseError) << test.name;
    EXPECT_TRUE(query.Param_by_name(QStringLiteral("out_Success"))->Is_null()) << test.name;
    EXPECT_TRUE(query.Param_by_name(QStringLiteral("out_ErrorMessage"))->Is_null()) << test.name;
    // The result row of the successful call must be gone as well, since it also holds an
    // @out_Success of 1.
    EXPECT_FALSE(query.Active()) << test.name;
  }
}

// in_MiddleName's size is 50 characters, not bytes: each of these takes two bytes in UTF-8.
TEST_F(TData_module, MiddleNameIsStoredUpToItsSizeAndRefusedBeyond) {
  // At 50 characters the call runs and the count rises by one; at 51 it throws and the count
  // stays. The limit is the parameter's Size here, so the refusal is an exception and not an
  // output of the procedure.
  for (const int length : {50, 51}) {
    const QString middle_name(length, QChar(0x044F));
    const bool stored = length <= 50;
    const qlonglong before = Patient_count();
    Set_patient(QStringLiteral("Петров"), QStringLiteral("Пётр"), middle_name);
    if (stored) {
      EXPECT_NO_THROW(module->mysql_query1->Execute()) << length;
      EXPECT_EQ(module->mysql_query1->Param_by_name(QStringLiteral("out_Success"))->As_integer(),
                1);
      EXPECT_EQ(Last_patient().value(2), middle_name);
    } else {
      EXPECT_THROW(module->mysql_query1->Execute(), EDatabaseError) << length;
    }
    EXPECT_EQ(Patient_count(), before + (stored ? 1 : 0)) << length;
  }
}

// The call carries PatientInfo as a hex literal, two bytes a character. The longest call the
// session's max_allowed_packet takes is stored; one character more is refused before anything is
// sent, with an error that names the limit, and the session goes on.
TEST_F(TData_module, PatientInfoUpToTheServersPacketLimitIsStoredAndLongerRefused) {
  // Read over the module's connection, which also opens the session that the Prepare call below
  // takes its encoding and quoting from.
  const qlonglong max_packet =
      Scalar_of(QStringLiteral("SELECT @@max_allowed_packet")).toLongLong();
  ASSERT_GT(max_packet, 1024);
  TUniQuery& query = *module->mysql_query1;
  Set_patient(QStringLiteral("Длиннов"), QStringLiteral("Имя"), QString());
  query.Param_by_name(QStringLiteral("in_PatientInfo"))->Set_value(QString());
  // The size of the whole call with PatientInfo empty, other values included, so they must not
  // change afterwards. With a limit of 16777216 and a base of 400 the longest text is (16777216 -
  // 2 - 400) / 2 = 8388407 characters. An odd remainder is rounded down, and one character more
  // still passes the limit, as it adds two bytes.
  const qsizetype base =
      TPrepared_statement::Prepare(query.SQL(), query.Params(), module->mysql_con->Text_encoding(),
                                   module->mysql_con->Session_state().Quoting)
          .Bytes()
          .size();
  // The longest statement the server takes is max_allowed_packet - 2 bytes.
  const qsizetype longest = (max_packet - 2 - base) / 2;

  TUniSQLMonitor monitor;
  monitor.Options = {false, false, true, false};
  QList<TTrace_flag> traced;
  // Keeps the kinds and drops the texts: the question below is whether a statement was executed at
  // all.
  monitor.On_SQL = [&](QObject*, const QString&, TTrace_flag flag) { traced.append(flag); };
  struct TCase {
    const char* name;
    qsizetype characters;
    bool stored;
  };
  const TCase cases[] = {
      {"the longest that fits", longest, true},
      {"one character more", longest + 1, false},
  };
  for (const TCase& test : cases) {
    const qlonglong before = Patient_count();
    // Cleared after the count, whose own SELECT would otherwise look like a statement sent by the
    // refused call.
    traced.clear();
    query.Param_by_name(QStringLiteral("in_PatientInfo"))
        ->Set_value(QString(test.characters, QChar(0x0416)));
    if (test.stored) {
      EXPECT_NO_THROW(query.Execute()) << test.name;
      EXPECT_EQ(query.Param_by_name(QStringLiteral("out_Success"))->As_integer(), 1) << test.name;
      // CHAR_LENGTH counts characters and not bytes, so the result compares directly with the
      // length that was set and shows that nothing was cut.
      EXPECT_EQ(
          Scalar_of(QStringLiteral(
                        "SELECT CHAR_LENGTH(PatientInfo) FROM patient ORDER BY id DESC LIMIT 1"))
              .toLongLong(),
          test.characters)
          << test.name;
    } else {
      try {
        query.Execute();
        ADD_FAILURE() << test.name << ": sent";
      } catch (const EDatabaseError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("max_allowed_packet"))) << error.what();
      }
      EXPECT_FALSE(traced.contains(TTrace_flag::Execute)) << test.name << ": something was sent";
      EXPECT_TRUE(module->mysql_con->Connected()) << test.name << ": the session goes on";
    }
    EXPECT_EQ(Patient_count(), before + (test.stored ? 1 : 0)) << test.name;
  }
}

TEST_F(TData_module, SelectByIdCallReturnsPatientFive) {
  // Without this the row might be missing or hold the values of an earlier test, as the
  // statement's id is fixed at 5.
  Seed_patient_five();
  module->mysql_query_sp->Open();
  ASSERT_EQ(module->mysql_query_sp->Record_count(), 1);
  EXPECT_EQ(module->mysql_query_sp->Field_by_name(QStringLiteral("id"))->As_integer(), 5);
  EXPECT_EQ(module->mysql_query_sp->Field_by_name(QStringLiteral("Sirname"))->As_string(),
            QStringLiteral("Пятый"));
  EXPECT_EQ(module->mysql_query_sp->Field_by_name(QStringLiteral("Name"))->As_string(),
            QStringLiteral("Пациент"));
  // The call's trailing status result was read too: the session goes on.
  EXPECT_EQ(Patient_count() > 0, true);
}

TEST_F(TData_module, ShowDatabasesListsVelm) {
  // mysql_query2 is left out because its statement is empty, and mysql_query1 because it inserts a
  // patient.
  for (TUniQuery* query : {module->mysql_query3.get(), module->mysql_query4.get(),
                           module->mysql_query5.get(), module->mysql_query6.get()}) {
    query->Open();
    QStringList names;
    for (query->First(); !query->Eof(); query->Next()) names.append(query->Fields(0)->As_string());
    EXPECT_TRUE(names.contains(QStringLiteral("velm"))) << query->objectName().toStdString();
  }
}

// Patient 5 is open in the module while another session changes the same patient. The module's
// post keeps the other session's change; where both changed the same value, the post fails
// through mysql_query1PostError, which shows the message, and writes nothing. The procedure's own
// result is read-only (no statement of the layer's reading names its table), so the query reads
// the patient's row itself.
TEST_F(TData_module, APostOfPatientFiveKeepsAnotherSessionsChange) {
  struct TCase {
    const char* name;
    const char* other_change;
    bool posts;
    QStringList expected;  // Sirname, PatientInfo
  };
  // The module's edit changes Sirname in both rows. In the first the other session touched a
  // different column, so both changes survive; in the second it touched the same one, so the other
  // session's value stays and PatientInfo is as seeded.
  const TCase cases[] = {
      {"the other session changed PatientInfo",
       "PatientInfo = 'Сведения другого сеанса'",
       true,
       {QStringLiteral("Исправленов"), QStringLiteral("Сведения другого сеанса")}},
      {"the other session changed Sirname too",
       "Sirname = 'Другов'",
       false,
       {QStringLiteral("Другов"), QStringLiteral("Прежние сведения")}},
  };
  TUniQuery& query = *module->mysql_query_sp;
  query.Set_SQL(QStringLiteral("SELECT * FROM patient WHERE id = 5"));
  for (const TCase& test : cases) {
    // Seeded anew for each case, since the case before has changed the row.
    Seed_patient_five(QStringLiteral("Пятый"), QStringLiteral("Прежние сведения"));
    // Opened before the other session's update, so the query holds the old values when it posts.
    // Opening it later would leave no conflict to detect.
    query.Open();
    TSecond_session other(server);
    other.Run(QStringLiteral("UPDATE velm.patient SET %1 WHERE id = 5")
                  .arg(QString::fromUtf8(test.other_change)));

    query.Edit();
    query.Field_by_name(QStringLiteral("Sirname"))->Set_value(QStringLiteral("Исправленов"));
    TMessage_box_answerer answerer;
    if (test.posts) {
      EXPECT_NO_THROW(query.Post()) << test.name;
      EXPECT_TRUE(answerer.Texts().isEmpty()) << test.name;
    } else {
      EXPECT_THROW(query.Post(), EDatabaseError) << test.name;
      EXPECT_EQ(answerer.Texts().size(), 1) << test.name;
      EXPECT_TRUE(answerer.Texts().value(0).contains(QStringLiteral("другой сеанс")))
          << test.name << ": " << answerer.Texts().value(0).toStdString();
      // Drops the edit that the failed post could not store, so that the query can be closed and
      // reopened for the next case.
      query.Cancel();
    }
    // Read through the other session, so the answer comes from the table and not from the query's
    // own copy of the row. The first case gives both values joined by a bar: the module's surname
    // and the other session's PatientInfo.
    EXPECT_EQ(other
                  .Run(QStringLiteral("SELECT CONCAT_WS('|', Sirname, PatientInfo) FROM "
                                      "velm.patient WHERE id = 5"))
                  .toString(),
              test.expected.join(QLatin1Char('|')))
        << test.name;
    query.Close();
  }
}

// A server that is not strict would store less than was typed and only warn: the module's post
// of patient 5 (read by a plain SELECT: the procedure's result is read-only) shows the server's
// warning in mysql_query1PostError's box and stores nothing.
TEST_F(TData_module, APostThatTheServerWouldCutShowsItsWarningAndStoresNothing) {
  struct TCase {
    const char* name;
    const char* column;
    QVariant value;
    const char* warning;
  };
  const TCase cases[] = {
      {"middle name longer than its column", "MiddleName", QString(60, QLatin1Char('x')),
       "Data truncated for column 'MiddleName'"},
      {"birth day out of its column's range", "BirthDay", 1000,
       "Out of range value for column 'BirthDay'"},
  };
  TUniQuery& query = *module->mysql_query_sp;
  query.Set_SQL(QStringLiteral("SELECT * FROM patient WHERE id = 5"));
  for (const TCase& test : cases) {
    Seed_patient_five();
    // Runs in the module's session, where the post below happens. In a strict mode the server
    // would reject the value with an error and there would be no warning to show.
    Query(QStringLiteral("SET SESSION sql_mode = ''"))->Execute();
    // CONCAT_WS leaves out null arguments, so IFNULL spells a null birth day as a word: a change
    // between null and a value stays visible in the text.
    const QString before = Scalar_of(QStringLiteral("SELECT CONCAT_WS('|', Sirname, MiddleName, "
                                                    "IFNULL(BirthDay, 'NULL')) FROM patient "
                                                    "WHERE id = 5"))
                               .toString();
    query.Open();
    query.Edit();
    query.Field_by_name(QLatin1String(test.column))->Set_value(test.value);
    TMessage_box_answerer answerer;
    EXPECT_THROW(query.Post(), EDatabaseError) << test.name;
    // Fatal, because first() below needs an entry in the list.
    ASSERT_EQ(answerer.Texts().size(), 1) << test.name;
    const QString shown = answerer.Texts().first();
    EXPECT_TRUE(shown.contains(QStringLiteral("сервер предупредил")) &&
                shown.contains(QLatin1String(test.warning)) &&
                shown.endsWith(QStringLiteral("ничего не записано")))
        << test.name << ": " << shown.toStdString();
    query.Cancel();
    query.Close();
    // This session would see its own change even before a commit, so an equal text shows that the
    // cut value was undone and not merely left uncommitted.
    EXPECT_EQ(Scalar_of(QStringLiteral("SELECT CONCAT_WS('|', Sirname, MiddleName, "
                                       "IFNULL(BirthDay, 'NULL')) FROM patient WHERE id = 5"))
                  .toString(),
              before)
        << test.name;
  }
}

// The post fails on every query: none returns an updatable table (mysql_query_sp's is a
// procedure's result, which is read-only). Five show the message first.
TEST_F(TData_module, PostFailureShowsTheMessageWhereItShouldAndStillReachesTheCaller) {
  // This query starts with an empty statement and could not be opened without one.
  module->mysql_query2->Set_SQL(QStringLiteral("SHOW databases;"));
  // Opening mysql_query1 really runs the insert call, so its inputs must hold a patient that the
  // procedure accepts.
  Set_patient(QStringLiteral("Постов"), QStringLiteral("Имя"), QString());
  Seed_patient_five();
  struct TCase {
    TUniQuery* query;
    bool shows_box;
  };
  // The flags follow the has_post_error column of the settings test: where a post handler is
  // assigned a box is expected, otherwise the exception alone reports the failure.
  const TCase cases[] = {
      {module->mysql_query1.get(), true},   {module->mysql_query2.get(), false},
      {module->mysql_query3.get(), false},  {module->mysql_query4.get(), true},
      {module->mysql_query5.get(), true},   {module->mysql_query6.get(), true},
      {module->mysql_query_sp.get(), true},
  };
  for (const TCase& test : cases) {
    const std::string name = test.query->objectName().toStdString();
    test.query->Open();
    test.query->Edit();
    test.query->Fields(0)->Set_value(QStringLiteral("changed"));
    TMessage_box_answerer answerer;
    QString raised;
    try {
      test.query->Post();
      ADD_FAILURE() << name << ": posted";
    } catch (const EDatabaseError& error) {
      raised = error.Message();
    }
    EXPECT_FALSE(raised.isEmpty()) << name;
    if (test.shows_box) {
      ASSERT_EQ(answerer.Texts().size(), 1) << name;
      // The box and the exception must carry the same text: the handler shows the message and lets
      // the error travel on to the caller.
      EXPECT_EQ(answerer.Texts().first(), raised) << name;
      // NoIcon is what Show_message uses; the default handler's Show_error_message would give the
      // critical icon.
      EXPECT_EQ(answerer.Icons().front(), QMessageBox::NoIcon) << name;
    } else {
      EXPECT_TRUE(answerer.Texts().isEmpty()) << name;
    }
    test.query->Close();
  }
}

// Each failure passes mysql_conError unchanged, reaches the caller with a clear text, and the
// program goes on: the default handler shows it, and a corrected connection works.
TEST_F(TData_module, ConnectionFailuresPassTheErrorHandlerAndLeaveTheProgramUsable) {
  // Both sockets stand outside the loop, as the cases below take their port numbers from them when
  // spoil runs.
  TLoopback_socket closed(false);
  TLoopback_socket silent(true);
  struct TCase {
    const char* name;
    std::function<void(TUniConnection&)> spoil;
    unsigned code;
  };
  // Each case spoils one aspect of a working connection, so that the expected code can be put down
  // to that change.
  const TCase cases[] = {
      {"refused", [&](TUniConnection& c) { c.Port = closed.Port(); }, 2002},
      {"wrong password", [](TUniConnection& c) { c.Password = QStringLiteral("not-the-password"); },
       1045},
      {"unknown database", [](TUniConnection& c) { c.Database = QStringLiteral("velm_missing"); },
       1049},
      {"peer never answers",
       [&](TUniConnection& c) {
         c.Port = silent.Port();
         // Shortens the wait from 15 seconds to one, since this case ends by running out of time.
         c.Connection_timeout = 1;
       },
       2013},
  };
  TUniConnection& con = *module->mysql_con;
  // A copy of the module's own handler, taken before the loop replaces On_error. The wrapper calls
  // it first, so the real handler is tested while its messages are recorded.
  const auto handler = con.On_error;
  for (const TCase& test : cases) {
    // Puts back what the previous case spoiled; the database name and the timeout are set by hand
    // after it.
    Point_at(con, server);
    con.Database = QStringLiteral("velm");
    con.Connection_timeout = 15;
    test.spoil(con);
    QStringList passed;
    con.On_error = [&](QObject* sender, const EUniError& error, bool& fail) {
      handler(sender, error, fail);
      EXPECT_TRUE(fail) << test.name << ": mysql_conError leaves Fail as it came";
      passed.append(error.Message());
    };

    TMessage_box_answerer answerer;
    // Run_guarded swallows the exception and shows its text, as it does for the program's event
    // handlers. Exactly one box therefore means that the connection's own handler shows none.
    TVelmApplication::Run_guarded([&] { module->mysql_query3->Open(); });
    ASSERT_EQ(passed.size(), 1) << test.name;
    ASSERT_EQ(answerer.Texts().size(), 1) << test.name;
    EXPECT_EQ(answerer.Texts().first(), passed.first()) << test.name;
    EXPECT_TRUE(passed.first().startsWith(QStringLiteral("Нет соединения с базой данных")))
        << test.name;
    EXPECT_FALSE(con.Connected()) << test.name;

    // Connects a second time without the guard, because the error code is lost once Run_guarded
    // has swallowed the exception.
    try {
      con.Connect();
      ADD_FAILURE() << test.name << ": connected";
    } catch (const EUniError& error) {
      EXPECT_EQ(error.Error_code(), test.code) << test.name << ": " << error.what();
    }

    // The same connection object is corrected and used again, which shows that a failure leaves
    // nothing behind that blocks a later connection.
    Point_at(con, server);
    con.Database = QStringLiteral("velm");
    con.Connection_timeout = 15;
    module->mysql_query3->Open();
    EXPECT_TRUE(module->mysql_query3->Active()) << test.name;
    module->mysql_query3->Close();
    // Ends the working session, so the next case has to connect afresh and meets its spoiled
    // setting.
    con.Disconnect();
  }
}

TEST_F(TData_module, AServerStoppedMidSessionGivesAClearErrorAndTheProgramGoesOn) {
  // Declared before the server, so the server is destroyed first and its folder is removed
  // afterwards.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // An optional lets the server be started inside the try block and still live until the end of
  // the test.
  std::optional<TMariadb_server> own;
  try {
    own.emplace(TMariadb_server::Start(folder.filePath(QStringLiteral("server")), QString()));
  } catch (const std::exception& error) {
    FAIL() << "could not start a server of the test's own: " << error.what();
  }
  TUniConnection& con = *module->mysql_con;
  Point_at(con, own->Info());
  // SHOW databases needs no default database, so the name is cleared and the test does not depend
  // on velm existing on this server.
  con.Database = QString();
  QStringList passed;
  const auto handler = con.On_error;
  con.On_error = [&](QObject* sender, const EUniError& error, bool& fail) {
    handler(sender, error, fail);
    passed.append(error.Message());
  };
  // Opens a session and closes just the result, so that the server can stop between two statements
  // of a live connection.
  module->mysql_query3->Open();
  ASSERT_TRUE(con.Connected());
  module->mysql_query3->Close();

  own->Stop();
  try {
    module->mysql_query4->Open();
    ADD_FAILURE() << "the stopped server answered";
  } catch (const EUniError& error) {
    EXPECT_TRUE(error.Is_connection_lost()) << error.what();
    EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Связь с сервером базы данных потеряна")))
        << error.what();
  }
  // One loss must reach the handler once. Checked before the next attempt, which fails too and
  // would add to the list.
  EXPECT_EQ(passed.size(), 1);
  EXPECT_FALSE(con.Connected()) << "a lost session is closed";

  // The next attempt reports that the server is gone; the fixture's server still serves.
  EXPECT_THROW(module->mysql_query4->Open(), EUniError);
  // Returns the same connection to the fixture's server to show that the module is still usable
  // after the loss.
  Point_at(con, server);
  con.Database = QStringLiteral("velm");
  module->mysql_query4->Open();
  EXPECT_TRUE(module->mysql_query4->Active());
}

TEST_F(TData_module, TheMonitorLogsStatementTextsButNoValueAndNoPassword) {
  // Qt takes the message handler as a plain function pointer, so the lambda may not capture
  // anything. A static variable can be used without a capture and leads it to the local list.
  static QStringList* lines = nullptr;
  QStringList captured;
  lines = &captured;
  QLoggingCategory::setFilterRules(QStringLiteral("velm.sql.info=true"));
  // Replaces the handler of the whole process, so the previous one is kept and must be put back
  // before the test ends. Messages of other categories are dropped meanwhile.
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (lines != nullptr && QLatin1String(context.category) == QLatin1String("velm.sql"))
          lines->append(message);
      });
  // Distinctive words that occur in no statement text, so finding one in the log can only mean
  // that a value was written there.
  Set_patient(QStringLiteral("Тайнов"), QStringLiteral("Скрыт"), QStringLiteral("Неглас"));
  module->mysql_query1->Execute();
  module->mysql_query_sp->Open();
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules(QString());
  // Cleared once the handler is removed, so that the static pointer does not outlive the local
  // list it points to.
  lines = nullptr;

  const QString text = captured.join(QLatin1Char('\n'));
  // These two checks come first in meaning: with nothing captured, the search for values below
  // would pass for the wrong reason.
  EXPECT_TRUE(text.contains(
      QStringLiteral("SQL mysql_query1 CALL velm_patient_insert(:in_Sirname, :in_Name")))
      << text.toStdString();
  // The 5 may appear, because it is part of the statement's text and not the value of a parameter.
  EXPECT_TRUE(text.contains(QStringLiteral("mysql_query_sp CALL velm_patient_select_by_id('5')")));
  for (const QString& value :
       {QStringLiteral("Тайнов"), QStringLiteral("Скрыт"), QStringLiteral("Неглас"),
        QStringLiteral("Наблюдается"), server.Password}) {
    EXPECT_FALSE(text.contains(value)) << value.toStdString();
  }
}
