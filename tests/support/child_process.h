#pragma once
// Runs a program of the build as a child process and collects what it said, for tests that
// check a program from outside, as its user would.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TChild_result {
  int exit_code = -1;  // -1: crashed, or killed at the time limit
  QString out;
  QString err;
  qint64 milliseconds = 0;
};

// Waits at most timeout_ms, then kills the child.
TChild_result Run_child(
    const QString& program, const QStringList& arguments, int timeout_ms,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
