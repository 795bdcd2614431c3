#pragma once
// Shared by the start-up benchmark's two executables (header only: the floor links only Qt).
// Once the watched window has painted, prints "painted" with the process's CPU time so far (in
// seconds, every thread) and quits, so that the parent reads the wall time from its own start
// of the process to the first paint, and the CPU time to it.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>

class TFirst_paint_watch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // Queued, so that the rest of this paint (the window's children) is done first.
      QTimer::singleShot(0, qApp, [] {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::printf("painted %.9f\n", double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(object, event);
  }
  bool Painted() const { return painted_; }

 private:
  bool painted_ = false;
};
