#pragma once
// Shared by the suites that run against the fixture's test server.

#include <gtest/gtest.h>

#include <QVariant>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mariadb_server.h"
#include "uni_connection.h"
#include "uni_query.h"

// A loopback socket of the test: listening (the kernel completes connects, nobody ever answers)
// or closed again, which leaves a port where connecting is refused.
class TLoopback_socket {
 public:
  explicit TLoopback_socket(bool listen) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listen) {
      ::listen(fd_, 8);
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TLoopback_socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TLoopback_socket(const TLoopback_socket&) = delete;
  TLoopback_socket& operator=(const TLoopback_socket&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Connection values of the fixture's server: loopback TCP, root with the fixture's password,
// database velm, cp1251.
inline void Configure(TUniConnection& connection, const TMariadb_server_info& server) {
  connection.Provider_name = QStringLiteral("MySQL");
  Point_at(connection, server);
  connection.Database = QStringLiteral("velm");
  connection.Specific_options[QStringLiteral("MySQL.Charset")] = QStringLiteral("cp1251");
}

class TServer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<TMariadb_server_info> info = Fixture_server();
    ASSERT_TRUE(info.has_value()) << "the test server is not running: run this suite through ctest, whose fixture "
                                     "mariadb_server_start starts it";
    server = *info;
    Configure(connection, server);
  }

  // The first column of the first row, read over a connection of its own.
  QVariant Scalar(const QString& sql) {
    TUniConnection own;
    Configure(own, server);
    TUniQuery query;
    query.Set_connection(&own);
    query.Set_SQL(sql);
    query.Open();
    return query.Eof() ? QVariant() : query.Fields(0)->Value();
  }

  TMariadb_server_info server;
  TUniConnection connection;
};
