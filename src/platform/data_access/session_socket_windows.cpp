/*
 * Does the waiting and the shutdown through Winsock, translating the socket events to WSAPoll
 * flags and the returned flags back to the same event bits.
 */
#include <winsock2.h>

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
  // With POLLNVAL alone no test above matches, so a caller that asked for 1 gets 1 back and not 0,
  // which would read as a time-out.
  return occurred != 0 ? occurred : events;  // POLLNVAL: handed back as ready
}

void Shut_down_socket(TSocket_handle socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }
