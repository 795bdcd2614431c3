#pragma once
// The data module: the configured access to the patient database (one connection, seven
// queries with their data sources, the SQL monitor, the login dialog) and the handlers that
// show database errors. Nothing in the program opens the connection.

#include <QObject>
#include <memory>

#include "uni_connect_dialog.h"
#include "uni_connection.h"
#include "uni_data_source.h"
#include "uni_query.h"
#include "uni_sql_monitor.h"

class TSQL_DM : public QObject {
  Q_OBJECT
 public:
  TSQL_DM();

  // Components, in their declaration order; the module owns them. They go in reverse order: the
  // queries declared after the connection detach themselves from it, and the connection detaches
  // those declared before it.
  std::unique_ptr<TUniQuery> mysql_query1;
  std::unique_ptr<TUniQuery> mysql_query2;
  std::unique_ptr<TUniSQLMonitor> MySQL_mon;
  std::unique_ptr<TUniDataSource> mysql_DSQ2;
  std::unique_ptr<TUniDataSource> mysql_DSQ1;
  std::unique_ptr<TUniConnectDialog> mysql_conn_dialog;
  std::unique_ptr<TUniQuery> mysql_query3;
  std::unique_ptr<TUniDataSource> mysql_DSQ3;
  std::unique_ptr<TUniDataSource> mysql_DSQ4;
  std::unique_ptr<TUniQuery> mysql_query4;
  std::unique_ptr<TUniDataSource> mysql_DSQ5;
  std::unique_ptr<TUniQuery> mysql_query5;
  std::unique_ptr<TUniConnection> mysql_con;
  std::unique_ptr<TUniDataSource> mysql_DSQ6;
  std::unique_ptr<TUniQuery> mysql_query6;
  std::unique_ptr<TUniDataSource> mysql_query_sp_DS;
  std::unique_ptr<TUniQuery> mysql_query_sp;

  // Handlers.
  void mysql_conBeforeConnect(QObject* Sender);
  void mysql_conError(QObject* Sender, const EUniError& E, bool& Fail);
  void MySQL_monSQL(QObject* Sender, const QString& Text, TTrace_flag Flag);
  void mysql_query1PostError(TUniQuery* DataSet, const EDatabaseError& E, TData_action& Action);
  void mysql_query4PostError(TUniQuery* DataSet, const EDatabaseError& E, TData_action& Action);
};

// The one data module, from its creation after the main form until the program ends.
extern TSQL_DM* SQL_DM;
