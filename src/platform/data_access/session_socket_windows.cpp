/*
 * Does with Winsock what the callers need of a session's socket: a wait that turns the kSocket
 * flags into WSAPoll's bits and back, a shutdown that leaves the handle open for its owner to
 * close, and a bound port held by the object that made it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "session_socket.h"

int Wait_for_socket(TSocket_handle socket, int events, int timeout_ms) {
  // WSAPoll refuses POLLPRI; out-of-band data shows as POLLRDBAND.
  WSAPOLLFD entry{static_cast<SOCKET>(socket), 0, 0};
  if (events & kSocket_readable) entry.events |= POLLRDNORM;
  if (events & kSocket_writable) entry.events |= POLLWRNORM;
  if (events & kSocket_exceptional) entry.events |= POLLRDBAND;
  const int ready = ::WSAPoll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
  if (ready <= 0) return ready < 0 ? -1 : 0;
  int occurred = 0;
  if (entry.revents & (POLLRDNORM | POLLHUP | POLLERR)) occurred |= events & kSocket_readable;
  if (entry.revents & (POLLWRNORM | POLLHUP | POLLERR)) occurred |= events & kSocket_writable;
  if (entry.revents & POLLRDBAND) occurred |= events & kSocket_exceptional;
  // A hang-up while only kSocket_exceptional was asked ends here too: no line above matches,
  // occurred is 0 and 4 is returned.
  return occurred != 0 ? occurred : events;  // POLLNVAL: handed back as ready
}

void Shut_down_socket(TSocket_handle socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

// Winsock must already be started in the process: otherwise socket() gives INVALID_SOCKET, the
// port stays 0 and the destructor has nothing to close.
TRefusing_port::TRefusing_port() : socket_(static_cast<TSocket_handle>(INVALID_SOCKET)) {
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) return;
  socket_ = static_cast<TSocket_handle>(handle);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

TRefusing_port::~TRefusing_port() {
  if (socket_ != static_cast<TSocket_handle>(INVALID_SOCKET))
    ::closesocket(static_cast<SOCKET>(socket_));
}

const char* TRefusing_port::Host() { return "0.0.0.0"; }
