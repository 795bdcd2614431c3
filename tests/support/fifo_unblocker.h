#pragma once
// Frees an open() that blocks on a FIFO, once a grace period has passed, so that code that opens
// one it should have refused fails its test instead of hanging the suite.

#include <QString>
#include <atomic>
#include <thread>

class TFifo_unblocker {
 public:
  explicit TFifo_unblocker(const QString& fifo, int grace_ms = 5000);
  ~TFifo_unblocker() { Stop(); }
  TFifo_unblocker(const TFifo_unblocker&) = delete;
  TFifo_unblocker& operator=(const TFifo_unblocker&) = delete;

  void Stop();

 private:
  std::atomic<bool> done_{false};
  std::thread writer_;
};
