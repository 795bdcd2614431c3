#pragma once
// Waiting on a session's socket and shutting it down: what the bounded calls ask of the
// platform's sockets (poll and shutdown on Linux, WSAPoll and shutdown on Windows). Plain C++.

#include <cstdint>

// A socket as the client library hands it out (an int on Linux, a SOCKET on Windows).
using TSocket_handle = std::uintptr_t;

// The events asked for and those that occurred, or'ed.
inline constexpr int kSocket_readable = 1;
inline constexpr int kSocket_writable = 2;
inline constexpr int kSocket_exceptional = 4;

// Waits up to timeout_ms (negative: without end) for one of the events asked. Gives those that
// occurred (a hang-up or an error counts as readable and writable), 0 when the time ran out, and
// -1 when the wait itself failed. A socket the platform does not know is handed back with the
// events asked, so that the next read or write on it fails.
int Wait_for_socket(TSocket_handle socket, int events, int timeout_ms);

// Shuts the socket down both ways: every read and write on it then fails at once.
void Shut_down_socket(TSocket_handle socket);

// A loopback TCP port where a connect is refused at once: a socket bound to it that never
// listens, held while this lives (a free port could meanwhile go to another process). Port 0
// when the platform gave none.
class TRefusing_port {
 public:
  TRefusing_port();
  ~TRefusing_port();
  TRefusing_port(const TRefusing_port&) = delete;
  TRefusing_port& operator=(const TRefusing_port&) = delete;
  unsigned Port() const { return port_; }
  // The host to connect to there: "localhost" on Linux (its socket file is tried first), 0.0.0.0
  // on Windows, which refuses a connect to it at once, while it retries a refused loopback
  // connect before giving up (not measured here: the server suites run on Linux only).
  static const char* Host();

 private:
  TSocket_handle socket_;
  unsigned port_ = 0;
};
