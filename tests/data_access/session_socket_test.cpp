// Waiting on a session's socket and shutting it down, on a real loopback TCP connection: the
// same cases on Linux and, built for Windows, under Wine (WSAPoll there).

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "session_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using TRaw_socket = SOCKET;
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using TRaw_socket = int;
#endif

namespace {

using TClock = std::chrono::steady_clock;

// A connected pair of loopback TCP sockets: ours (what the client library would hold) and the
// peer's (the server's end).
class TSessionSocket : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
#endif
    const TRaw_socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ours_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(ours_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    peer_ = ::accept(listener, nullptr, nullptr);
    Close(listener);
  }
  void TearDown() override {
    Close(ours_);
    Close(peer_);
#ifdef _WIN32
    WSACleanup();
#endif
  }
  static void Close(TRaw_socket socket) {
#ifdef _WIN32
    ::closesocket(socket);
#else
    ::close(socket);
#endif
  }
  TSocket_handle Ours() const { return static_cast<TSocket_handle>(ours_); }
  int Peer_receive(char* buffer, int size) const { return int(::recv(peer_, buffer, size, 0)); }
  void Peer_send(const char* text) const { ::send(peer_, text, int(std::strlen(text)), 0); }

  TRaw_socket ours_{};
  TRaw_socket peer_{};
};

TEST_F(TSessionSocket, NothingToReadTimesOutAfterTheTimeGiven) {
  const auto start = TClock::now();
  EXPECT_EQ(Wait_for_socket(Ours(), kSocket_readable, 300), 0);
  const auto waited = TClock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST_F(TSessionSocket, AnAnswerMakesItReadableAtOnce) {
  Peer_send("answer");
  const auto start = TClock::now();
  EXPECT_EQ(Wait_for_socket(Ours(), kSocket_readable | kSocket_exceptional, 10'000),
            kSocket_readable);
  EXPECT_LT(TClock::now() - start, std::chrono::seconds(2));
}

TEST_F(TSessionSocket, AnIdleConnectionIsWritableButNotReadable) {
  EXPECT_EQ(Wait_for_socket(Ours(), kSocket_readable | kSocket_writable, 10'000), kSocket_writable);
}

// What the bounded call relies on once its deadline has passed: the client library's next read
// ends at once instead of waiting for an answer, and the server sees the session end. (A wait on
// the shut-down socket is not asked for: under Wine WSAPoll does not wake for it.)
TEST_F(TSessionSocket, AfterTheShutDownAReadEndsAtOnceAndThePeerSeesTheEnd) {
  Shut_down_socket(Ours());
  const auto start = TClock::now();
  char buffer[16];
  EXPECT_LE(::recv(ours_, buffer, sizeof buffer, 0), 0);
  EXPECT_LT(TClock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Peer_receive(buffer, sizeof buffer), 0) << "the peer reads the end of the stream";
}

}  // namespace
