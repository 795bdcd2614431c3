/*
 * Starts a thread that waits out the grace period, then opens the FIFO for writing every 50 ms
 * until Stop() sets the flag and joins it.
 */
#include "fifo_unblocker.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QThread>

TFifo_unblocker::TFifo_unblocker(const QString& fifo, int grace_ms) {
  writer_ = std::thread([this, path = QFile::encodeName(fifo), grace_ms] {
    for (int waited_ms = 0; !done_ && waited_ms < grace_ms; waited_ms += 50) QThread::msleep(50);
    while (!done_) {
      // Without a reader the non-blocking open fails at once, so this thread cannot hang itself.
      // With one blocked in open(), it succeeds and releases that reader, which then meets end of
      // file.
      const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      QThread::msleep(50);
    }
  });
}

void TFifo_unblocker::Stop() {
  done_ = true;
  if (writer_.joinable()) writer_.join();
}
