#pragma once
// Shared checks of the model's suites: a contract failure with its exact text, and
// readable QString output in failure messages.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <ostream>

#include "velm_errors.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// Passes when action throws EAssertionFailed with "message (file, line N)", N a line number.
template <class TAction>
::testing::AssertionResult Fails_with(TAction action, const QString& message, const QString& file) {
  try {
    action();
  } catch (const EAssertionFailed& failure) {
    const QString text = failure.Message();
    const QString location = text.mid(message.size());
    static const QRegularExpression shape(QStringLiteral("^ \\((.+), line [1-9][0-9]*\\)$"));
    const QRegularExpressionMatch match = shape.match(location);
    if (text.startsWith(message) && match.hasMatch() && match.captured(1) == file)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "failed with \"" << text.toStdString() << "\", expected \"" << message.toStdString()
           << " (" << file.toStdString() << ", line N)\"";
  } catch (const std::exception& other) {
    return ::testing::AssertionFailure() << "threw another error: " << other.what();
  }
  return ::testing::AssertionFailure()
         << "did not fail; expected \"" << message.toStdString() << "\"";
}
