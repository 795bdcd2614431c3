#pragma once
// Shared by the suites that run against the fixture's test server.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <optional>

#include "mariadb_server.h"
#include "uni_connection.h"
#include "uni_query.h"

// Connection values of the fixture's server: loopback TCP, root with the fixture's password,
// database velm, cp1251.
inline void Configure(TUniConnection& connection, const TMariadb_server_info& server) {
  connection.Provider_name = QStringLiteral("MySQL");
  Point_at(connection, server);
  connection.Database = QStringLiteral("velm");
  connection.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
}

// A ~/.my.cnf of the test's own: HOME points at a folder holding it for as long as this lives,
// so that the client library reads it.
class TOption_file {
 public:
  explicit TOption_file(const QString& text) : old_home_(qgetenv("HOME")) {
    EXPECT_TRUE(home_.isValid());
    QFile file(home_.filePath(QStringLiteral(".my.cnf")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    qputenv("HOME", home_.path().toLocal8Bit());
  }
  ~TOption_file() { qputenv("HOME", old_home_); }
  TOption_file(const TOption_file&) = delete;
  TOption_file& operator=(const TOption_file&) = delete;

 private:
  QTemporaryDir home_;
  QByteArray old_home_;
};

// The first column of the first row, a null QVariant when there is no row.
inline QVariant First_value(TUniConnection& connection, const QString& sql) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(sql);
  query.Open();
  return query.Eof() ? QVariant() : query.Fields(0)->Value();
}

// Runs the statements; the raised error's text, empty when none was raised.
inline QString Error_of(TUniConnection& connection, const QString& sql) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(sql);
  try {
    query.Execute();
  } catch (const EUniError& error) {
    return error.Message();
  }
  return {};
}

// The error of a connect that must fail; none, and a test failure naming what, when it connects.
inline std::optional<EUniError> Connect_error(TUniConnection& connection, const char* what) {
  try {
    connection.Connect();
  } catch (const EUniError& error) {
    return error;
  }
  ADD_FAILURE() << what << ": connected";
  return std::nullopt;
}

// A server of the test's own, with the schema, that rolls back the whole transaction at a lock
// wait time-out (innodb_rollback_on_timeout, which only its start can set); it stops with the
// returned object. Its start takes a few seconds: one per test that needs it.
inline TMariadb_server Start_rollback_on_timeout_server(const QTemporaryDir& folder) {
  return TMariadb_server::Start(folder.filePath(QStringLiteral("server")),
                                QStringLiteral(VELM_SCHEMA_FILE),
                                TMariadb_server::TLifetime::Ends_with_starter,
                                {QStringLiteral("--innodb-rollback-on-timeout=ON")});
}

class TServer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<TMariadb_server_info> info = Fixture_server();
    ASSERT_TRUE(info.has_value())
        << "the test server is not running: run this suite through ctest, whose fixture "
           "mariadb_server_start starts it";
    server = *info;
    Configure(connection, server);
  }

  // The first column of the first row, read over a connection of its own.
  QVariant Scalar(const QString& sql) {
    TUniConnection own;
    Configure(own, server);
    return First_value(own, sql);
  }

  TMariadb_server_info server;
  TUniConnection connection;
};
