/*
 * Runs a child to its end or its time limit and gathers its exit code, output and running time.
 */
#include "child_process.h"

#include <QElapsedTimer>
#include <QProcess>

TChild_result Run_child(const QString& program, const QStringList& arguments, int timeout_ms,
                        const QProcessEnvironment& environment) {
  QProcess child;
  child.setProcessEnvironment(environment);
  QElapsedTimer clock;
  clock.start();
  child.start(program, arguments);
  TChild_result result;
  const bool finished = child.waitForFinished(timeout_ms);
  result.milliseconds = clock.elapsed();
  if (!finished) {
    // exit_code stays -1 here, also when the program could not be started. The second wait lets
    // the killed child end before its output is read.
    child.kill();
    child.waitForFinished();
  } else if (child.exitStatus() == QProcess::NormalExit) {
    result.exit_code = child.exitCode();
  }
  result.out = QString::fromUtf8(child.readAllStandardOutput());
  result.err = QString::fromUtf8(child.readAllStandardError());
  return result;
}
