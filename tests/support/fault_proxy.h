#pragma once
// A TCP proxy on a loopback port in front of a server, for fault tests: it passes bytes both ways,
// stalls (keeps every connection open and forwards nothing, like a network gone silent), cuts
// (closes every connection, and each new one at once), or trickles (passes everything towards the
// server, and one byte at a time towards the client, like a peer that sends slowly on purpose).
// It runs on a thread of its own until it is destroyed.

#include <QtGlobal>
#include <memory>

class TFault_proxy {
 public:
  enum class TMode { Pass, Stall, Cut, Trickle };

  // Listens on listen_port, any free one when 0; throws std::runtime_error when it cannot.
  explicit TFault_proxy(int target_port, int listen_port = 0);
  ~TFault_proxy();
  TFault_proxy(const TFault_proxy&) = delete;
  TFault_proxy& operator=(const TFault_proxy&) = delete;

  int Port() const;
  void Set_mode(TMode mode);
  // Passes this many more bytes towards the client, then takes the mode: a fault in the middle of
  // an answer.
  void Set_mode_after(qint64 bytes_to_client, TMode mode);
  // Trickle mode with one byte towards the client every interval_ms.
  void Set_trickle(int interval_ms);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
