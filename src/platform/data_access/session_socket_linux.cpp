/*
 * Maps the kSocket flags to poll's bits and back for one descriptor, which stays its owner's to
 * close after a wait or a shutdown; only TRefusing_port owns a socket, from its constructor to its
 * destructor.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <unistd.h>

#include <cerrno>

#include "session_socket.h"

int Wait_for_socket(TSocket_handle socket, int events, int timeout_ms) {
  pollfd entry{static_cast<int>(socket), 0, 0};
  if (events & kSocket_readable) entry.events |= POLLIN;
  if (events & kSocket_writable) entry.events |= POLLOUT;
  if (events & kSocket_exceptional) entry.events |= POLLPRI;
  int ready;
  do {
    ready = ::poll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return ready < 0 ? -1 : 0;
  int occurred = 0;
  // Masked with events, so that only what was asked comes back: a hang-up gives 1 when events is
  // 1, and 3 when events is 3.
  if (entry.revents & (POLLIN | POLLHUP | POLLERR)) occurred |= events & kSocket_readable;
  if (entry.revents & (POLLOUT | POLLHUP | POLLERR)) occurred |= events & kSocket_writable;
  if (entry.revents & POLLPRI) occurred |= events & kSocket_exceptional;
  return occurred != 0 ? occurred : events;  // POLLNVAL: handed back as ready
}

void Shut_down_socket(TSocket_handle socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

TRefusing_port::TRefusing_port() : socket_(static_cast<TSocket_handle>(-1)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  socket_ = static_cast<TSocket_handle>(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0, so bind picks a free port and getsockname tells which. If either fails,
  // port_ stays 0 and the destructor still closes the socket.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

TRefusing_port::~TRefusing_port() {
  if (socket_ != static_cast<TSocket_handle>(-1)) ::close(static_cast<int>(socket_));
}

const char* TRefusing_port::Host() { return "localhost"; }
