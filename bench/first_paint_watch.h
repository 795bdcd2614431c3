#pragma once
// Shared by the start-up benchmark's two executables (header only: the floor links only Qt).
// Once the watched window has painted, prints "painted" and quits, so that the parent reads
// the time from its own start of the process to the first paint.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

class TFirst_paint_watch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // Queued, so that the rest of this paint (the window's children) is done first.
      QTimer::singleShot(0, qApp, [] {
        std::puts("painted");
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
