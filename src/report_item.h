#pragma once
// One item of a test routine's report: its heading line, its actions, its closing line.

#include <QString>

#include "memo_lines.h"

// The closing line is appended also when the actions fail; the failure then goes on to the
// caller.
template <class TActions, class TClosing_line>
void Report_item(TMemo_lines& report, const QString& heading, TActions actions,
                 TClosing_line closing_line) {
  report.Add(heading);
  try {
    actions();
  } catch (...) {
    try {
      report.Add(closing_line());
    } catch (...) {
      // The actions' failure is the one to report; a closing line that cannot be built is dropped.
    }
    throw;
  }
  report.Add(closing_line());
}
