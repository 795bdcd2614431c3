/*
 * Forwards bytes between clients and a local server on one thread, which polls the listening
 * socket, a wake pipe and both ends of each link. Each round copies the mode under the mutex, asks
 * poll for just the events that mode allows, then moves bytes through two buffers per link. The
 * public setters do not touch a connection: they change the guarded fields and write a byte to the
 * pipe, and the thread acts on it in its next round. The links belong to that thread alone, so
 * they need no lock.
 */
#include "fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Bytes held for one direction before the proxy stops reading from its source: the peers' own
// buffers then fill, as they would on a slow network.
constexpr qsizetype kPending_limit = 1 << 20;
constexpr int kPoll_ms = 100;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

void Set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

using TClock = std::chrono::steady_clock;

// One client's connection and the proxy's connection to the server on its behalf.
struct TLink {
  int Client = -1;
  int Server = -1;
  QByteArray To_client;
  QByteArray To_server;
  TClock::time_point Next_byte{};  // when trickling: the next byte towards the client is due

  void Close() {
    if (Client >= 0) ::close(Client);
    if (Server >= 0) ::close(Server);
    Client = Server = -1;
  }
};

// Moves what one side has sent into `pending`; false when that side has closed.
bool Read_into(int fd, QByteArray& pending, qsizetype most) {
  char buffer[65536];
  const ssize_t got =
      ::recv(fd, buffer, static_cast<size_t>(std::min<qsizetype>(most, sizeof buffer)), 0);
  if (got > 0) pending.append(buffer, got);
  // 0 from recv means the peer closed. EAGAIN and EINTR mean only that nothing came this time, so
  // the link stays open.
  return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

// Writes what it can of `pending`, at most `most` bytes; returns the bytes written, -1 when the
// side has closed.
qint64 Write_from(int fd, QByteArray& pending, qsizetype most = kPending_limit) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would by
  // default end the test process.
  const ssize_t sent =
      ::send(fd, pending.constData(), static_cast<size_t>(std::min(most, pending.size())),
             MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  pending.remove(0, sent);
  return sent;
}

}  // namespace

struct TFault_proxy::TState {
  int Target_port = 0;
  int Listen_fd = -1;
  int Port = 0;
  // A pipe: Run() polls [0], while the setters and the destructor write to [1] to end its sleep
  // early.
  int Wake[2] = {-1, -1};
  std::thread Thread;

  std::mutex Mutex;  // guards the four below
  TMode Mode = TMode::Pass;
  qint64 Countdown = -1;  // bytes to the client before Mode_after; -1: none
  TMode Mode_after = TMode::Pass;
  std::chrono::milliseconds Trickle_interval{200};
  bool Stop = false;

  std::vector<TLink> Links;  // the proxy thread's own

  void Run();
  void Accept();
  void Serve(TLink& link, const pollfd& client, const pollfd& server, bool trickle);
};

void TFault_proxy::TState::Accept() {
  const int client = ::accept(Listen_fd, nullptr, nullptr);
  if (client < 0) return;
  bool cut;
  {
    // The mode as it is now: the test may have changed it while this thread polled.
    std::lock_guard lock(Mutex);
    cut = Mode == TMode::Cut;
  }
  if (cut) {
    ::close(client);
    return;
  }
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(Target_port);
  if (server < 0 ||
      ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (server >= 0) ::close(server);
    ::close(client);
    return;
  }
  // Only now: a non-blocking connect() could return EINPROGRESS, which the check above would take
  // for a failure.
  Set_non_blocking(client);
  Set_non_blocking(server);
  // Next_byte keeps the clock's epoch, so the first trickled byte is due at once.
  Links.push_back({client, server, {}, {}});
}

void TFault_proxy::TState::Serve(TLink& link, const pollfd& client, const pollfd& server,
                                 bool trickle) {
  const short gone = POLLERR | POLLHUP | POLLNVAL;
  bool open = true;
  if (client.revents & POLLIN) open = Read_into(link.Client, link.To_server, kPending_limit);
  if (open && (server.revents & POLLIN)) {
    std::lock_guard lock(Mutex);
    // Counts what already waits for the client: with Countdown 10 and 4 bytes pending, at most 6
    // more are read. At 0 or below the read is skipped, because recv with length 0 returns 0 and
    // would look like a closed server.
    const qsizetype most = (Countdown >= 0 ? Countdown : kPending_limit) - link.To_client.size();
    open = most <= 0 || Read_into(link.Server, link.To_client, most);
  }
  if (open && (server.revents & POLLOUT)) open = Write_from(link.Server, link.To_server) >= 0;
  if (open && (client.revents & POLLOUT)) {
    const qint64 sent = Write_from(link.Client, link.To_client, trickle ? 1 : kPending_limit);
    open = sent >= 0;
    std::lock_guard lock(Mutex);
    if (trickle && sent > 0) link.Next_byte = TClock::now() + Trickle_interval;
    if (Countdown >= 0 && sent > 0) {
      Countdown -= sent;
      if (Countdown <= 0) {
        Countdown = -1;
        Mode = Mode_after;
      }
    }
  }
  // A hang-up reported together with POLLIN may still have unread data behind it, so it does not
  // close the link by itself.
  const bool hung_up = ((client.revents & gone) && !(client.revents & POLLIN)) ||
                       ((server.revents & gone) && !(server.revents & POLLIN));
  if (!open || hung_up) link.Close();
}

void TFault_proxy::TState::Run() {
  for (;;) {
    TMode mode;
    qint64 countdown;
    {
      std::lock_guard lock(Mutex);
      if (Stop) break;
      mode = Mode;
      countdown = Countdown;
    }
    if (mode == TMode::Cut) {
      for (TLink& link : Links) link.Close();
      Links.clear();
    }
    // In a stall no events are asked for and Serve() is not called, so the links stay open even
    // when a peer hangs up.
    const bool forward = mode == TMode::Pass || mode == TMode::Trickle;
    const bool trickle = mode == TMode::Trickle;
    const TClock::time_point now = TClock::now();
    auto wait = std::chrono::milliseconds(kPoll_ms);
    std::vector<pollfd> fds = {{Wake[0], POLLIN, 0}, {Listen_fd, POLLIN, 0}};
    for (const TLink& link : Links) {
      short client_events = 0;
      short server_events = 0;
      if (forward) {
        if (link.To_server.size() < kPending_limit) client_events |= POLLIN;
        if (link.To_client.size() < (countdown >= 0 ? countdown : kPending_limit))
          server_events |= POLLIN;
        // When trickling, the client is written to only once its next byte is due.
        const bool due = !trickle || link.Next_byte <= now;
        if (!link.To_client.isEmpty() && due) client_events |= POLLOUT;
        // Rounded up: a byte due in 3.2 ms gives a wait of 4 ms. Rounding down would wake the loop
        // before the byte is due.
        if (!link.To_client.isEmpty() && !due)
          wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(link.Next_byte - now));
        if (!link.To_server.isEmpty()) server_events |= POLLOUT;
      }
      // Link i sits at 2 + 2 * i and 3 + 2 * i. Links must keep its order until Serve() has run,
      // so Accept() only appends and closed links are erased last.
      fds.push_back({link.Client, client_events, 0});
      fds.push_back({link.Server, server_events, 0});
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Ends because the read end is non-blocking; several wake-ups collapse into one round.
      while (::read(Wake[0], drain, sizeof drain) > 0) {
      }
    }
    // The links polled; one accepted below waits for the next round.
    const std::size_t polled = Links.size();
    if (fds[1].revents & POLLIN) Accept();
    if (forward) {
      for (std::size_t i = 0; i < polled; ++i)
        Serve(Links[i], fds[2 + 2 * i], fds[3 + 2 * i], trickle);
    }
    std::erase_if(Links, [](const TLink& link) { return link.Client < 0; });
  }
  for (TLink& link : Links) link.Close();
}

TFault_proxy::TFault_proxy(int target_port, int listen_port) : state_(std::make_unique<TState>()) {
  state_->Target_port = target_port;
  state_->Listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(listen_port);
  socklen_t length = sizeof address;
  if (state_->Listen_fd < 0 ||
      ::bind(state_->Listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(state_->Listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(state_->Listen_fd, 16) != 0 || ::pipe(state_->Wake) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    if (state_->Listen_fd >= 0) ::close(state_->Listen_fd);
    throw std::runtime_error("the fault proxy has no loopback port");
  }
  // Port 0 asks the kernel for a free port; getsockname has put the real number in address.
  state_->Port = ntohs(address.sin_port);
  Set_non_blocking(state_->Wake[0]);
  // Last, since the thread uses all of the above. The raw pointer holds because the destructor
  // joins before state_ goes.
  state_->Thread = std::thread([state = state_.get()] { state->Run(); });
}

TFault_proxy::~TFault_proxy() {
  {
    std::lock_guard lock(state_->Mutex);
    state_->Stop = true;
  }
  (void)!::write(state_->Wake[1], "x", 1);
  // Joined before the closes below, as the thread goes on polling these descriptors until it ends.
  state_->Thread.join();
  ::close(state_->Listen_fd);
  ::close(state_->Wake[0]);
  ::close(state_->Wake[1]);
}

int TFault_proxy::Port() const { return state_->Port; }

void TFault_proxy::Set_mode(TMode mode) {
  {
    std::lock_guard lock(state_->Mutex);
    state_->Mode = mode;
    // Drops a pending Set_mode_after(), which would otherwise change the mode again later.
    state_->Countdown = -1;
  }
  (void)!::write(state_->Wake[1], "x", 1);
}

void TFault_proxy::Set_mode_after(qint64 bytes_to_client, TMode mode) {
  {
    std::lock_guard lock(state_->Mutex);
    state_->Mode = TMode::Pass;
    state_->Countdown = bytes_to_client;
    state_->Mode_after = mode;
  }
  (void)!::write(state_->Wake[1], "x", 1);
}

void TFault_proxy::Set_trickle(int interval_ms) {
  {
    std::lock_guard lock(state_->Mutex);
    state_->Trickle_interval = std::chrono::milliseconds(interval_ms);
  }
  Set_mode(TMode::Trickle);
}
