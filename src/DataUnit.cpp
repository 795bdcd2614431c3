/*
 * Sets up access to the patient database: seven queries on one connection, a data source for each
 * query, an SQL monitor and a login dialog. The constructor first creates the components, then
 * links them and installs handlers that forward to the module's methods. Of these, the two
 * post-error handlers show the error text, while the connection and monitor handlers do nothing.
 * The insert query also gets its parameters here, under the names its SQL text uses.
 */
#include "DataUnit.h"

#include "velm_application.h"

// Null until the module has been created, so code that runs earlier, such as the main form's
// constructor, must not use it.
TSQL_DM* SQL_DM = nullptr;

namespace {

// The inputs are bound as named parameters, but the two results travel through MySQL user
// variables. Those belong to a session, so the CALL and the SELECT that reads them back have to
// run on the same connection.
const QString kInsert_call = QStringLiteral(
    "CALL velm_patient_insert(:in_Sirname, :in_Name, :in_MiddleName, :in_BirthDay, :in_BirthMonth, "
    ":in_BirthYear, :in_PatientInfo, @out_Success, @out_ErrorMessage); SELECT @out_Success AS "
    "'@out_Success', "
    "@out_ErrorMessage AS '@out_ErrorMessage'");
// The id is a literal in the text, so this call has no parameter to bind.
const QString kSelect_call = QStringLiteral("CALL velm_patient_select_by_id('5')");
const QString kShow_databases = QStringLiteral("SHOW databases;");

template <class T>
std::unique_ptr<T> Component(const char* name) {
  // No parent is passed, so ownership rests with the returned pointer and not with a Qt object
  // tree.
  auto component = std::make_unique<T>();
  component->setObjectName(QLatin1String(name));
  return component;
}

}  // namespace

// The initialisers follow the declaration order in the class, which is the order C++ builds the
// members in whatever is written here. No component is linked to another at this stage; that waits
// for the body, where they all exist.
TSQL_DM::TSQL_DM()
    : mysql_query1(Component<TUniQuery>("mysql_query1")),
      mysql_query2(Component<TUniQuery>("mysql_query2")),
      MySQL_mon(Component<TUniSQLMonitor>("MySQL_mon")),
      mysql_DSQ2(Component<TUniDataSource>("mysql_DSQ2")),
      mysql_DSQ1(Component<TUniDataSource>("mysql_DSQ1")),
      mysql_conn_dialog(Component<TUniConnectDialog>("mysql_conn_dialog")),
      mysql_query3(Component<TUniQuery>("mysql_query3")),
      mysql_DSQ3(Component<TUniDataSource>("mysql_DSQ3")),
      mysql_DSQ4(Component<TUniDataSource>("mysql_DSQ4")),
      mysql_query4(Component<TUniQuery>("mysql_query4")),
      mysql_DSQ5(Component<TUniDataSource>("mysql_DSQ5")),
      mysql_query5(Component<TUniQuery>("mysql_query5")),
      mysql_con(Component<TUniConnection>("mysql_con")),
      mysql_DSQ6(Component<TUniDataSource>("mysql_DSQ6")),
      mysql_query6(Component<TUniQuery>("mysql_query6")),
      mysql_query_sp_DS(Component<TUniDataSource>("mysql_query_sp_DS")),
      mysql_query_sp(Component<TUniQuery>("mysql_query_sp")) {
  setObjectName(QStringLiteral("SQL_DM"));

  // ---- connection: no password is stored here; an installation supplies it in its
  // MariaDB option files ([client] group).
  mysql_con->Provider_name = QStringLiteral("MySQL");
  mysql_con->Server = QStringLiteral("localhost");
  mysql_con->Database = QStringLiteral("velm");
  mysql_con->Username = QStringLiteral("root");
  // cp1251 is a single-byte Cyrillic code page, so characters outside it have no code in this
  // character set.
  mysql_con->Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
  mysql_con->Login_prompt = false;
  mysql_con->Pooling = false;
  mysql_con->Pooling_options.Validate = true;
  // The lambdas keep the module's address. That holds because a QObject can be neither copied nor
  // moved, and the module owns the components that store them.
  mysql_con->Before_connect = [this](QObject* Sender) { mysql_conBeforeConnect(Sender); };
  mysql_con->On_error = [this](QObject* Sender, const EUniError& E, bool& Fail) {
    mysql_conError(Sender, E, Fail);
  };

  // ---- queries
  const auto query1_post_error = [this](TUniQuery* DataSet, const EDatabaseError& E,
                                        TData_action& Action) {
    mysql_query1PostError(DataSet, E, Action);
  };
  const auto query4_post_error = [this](TUniQuery* DataSet, const EDatabaseError& E,
                                        TData_action& Action) {
    mysql_query4PostError(DataSet, E, Action);
  };
  // One row per query, with its SQL text, its post-error handler and the data source that exposes
  // it. No row sets both flags; if one did, the query4 handler would win, being assigned last.
  struct TQuery_setting {
    TUniQuery* query;
    QString sql;
    bool query1_handler;
    bool query4_handler;
    TUniDataSource* source;
  };
  const TQuery_setting settings[] = {
      {mysql_query1.get(), kInsert_call, true, false, mysql_DSQ1.get()},
      {mysql_query2.get(), QString(), false, false, mysql_DSQ2.get()},
      {mysql_query3.get(), kShow_databases, false, false, mysql_DSQ3.get()},
      {mysql_query4.get(), kShow_databases, false, true, mysql_DSQ4.get()},
      {mysql_query5.get(), kShow_databases, false, true, mysql_DSQ5.get()},
      {mysql_query6.get(), kShow_databases, false, true, mysql_DSQ6.get()},
      {mysql_query_sp.get(), kSelect_call, true, false, mysql_query_sp_DS.get()},
  };
  for (const TQuery_setting& setting : settings) {
    setting.query->Set_connection(mysql_con.get());
    setting.query->Specific_options[QStringLiteral("MySQL.CreateConnection")] =
        QStringLiteral("False");
    setting.query->Set_SQL(setting.sql);
    if (setting.query1_handler) setting.query->On_post_error = query1_post_error;
    if (setting.query4_handler) setting.query->On_post_error = query4_post_error;
    setting.source->Set_data_set(setting.query);
  }

  // The same procedure is named inside kInsert_call, so a rename has to change both places.
  mysql_query1->Stored_proc_name = QStringLiteral("velm_patient_insert");
  struct TParam_setting {
    const char* name;
    TField_type type;
    TParam_direction direction;
    int size;
  };
  // The input names must match the placeholders in kInsert_call without their colon: in_Name here
  // binds :in_Name there. The seven inputs also stand in the order of the call.
  const TParam_setting params[] = {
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
  for (const TParam_setting& setting : params) {
    TUniParam* param = mysql_query1->Params().Create_param(QLatin1String(setting.name),
                                                           setting.type, setting.direction);
    param->Size = setting.size;
  }
  // The result of the look-up is used unchecked, so this must come after the loop that creates the
  // parameter.
  mysql_query1->Param_by_name(QStringLiteral("in_PatientInfo"))->Set_value(QStringLiteral(""));

  // ---- SQL monitor: every output but the dialog
  MySQL_mon->Active = true;
  MySQL_mon->Options.SQL_monitor = true;
  MySQL_mon->Options.DB_monitor = true;
  MySQL_mon->Options.Custom = true;
  MySQL_mon->Options.Dialog = false;
  MySQL_mon->On_SQL = [this](QObject* Sender, const QString& Text, TTrace_flag Flag) {
    MySQL_monSQL(Sender, Text, Flag);
  };

  // ---- login dialog, attached to nothing
  mysql_conn_dialog->Set_label_set(TLabel_set::Russian);
}

// Empty, so a connection attempt uses the settings the constructor made.
void TSQL_DM::mysql_conBeforeConnect(QObject*) {}

// Fail is left as it arrived, so this handler does not alter how the connection treats the error.
void TSQL_DM::mysql_conError(QObject*, const EUniError&, bool&) {}

void TSQL_DM::MySQL_monSQL(QObject*, const QString&, TTrace_flag) {}

// Both leave Action at fail, so the post fails with E once the box is closed.
void TSQL_DM::mysql_query1PostError(TUniQuery*, const EDatabaseError& E, TData_action&) {
  // Serves mysql_query1 and mysql_query_sp; the handler below serves queries 4 to 6.
  TVelmApplication::Show_message(E.Message());
}

void TSQL_DM::mysql_query4PostError(TUniQuery*, const EDatabaseError& E, TData_action&) {
  TVelmApplication::Show_message(E.Message());
}
