#pragma once
// Shared by the suites that run against the fixture's test server.

#include <gtest/gtest.h>

#include <QVariant>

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

// The first column of the first row, a null QVariant when there is no row.
inline QVariant First_value(TUniConnection& connection, const QString& sql) {
  TUniQuery query;
  query.Set_connection(&connection);
  query.Set_SQL(sql);
  query.Open();
  return query.Eof() ? QVariant() : query.Fields(0)->Value();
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
