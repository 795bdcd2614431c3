/*
 * Formats a failed check's message with its source position and throws it.
 */
#include "contract.h"

#include "velm_errors.h"

namespace velm {

QString Source_base_name(const char* file) {
  const QString path = QString::fromUtf8(file);
  // Without a separator both searches give -1, so mid(0) keeps the whole name.
  const qsizetype cut =
      qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

void Assertion_failed(const QString& message, const char* file, int line) {
  throw EAssertionFailed(message + QStringLiteral(" (") + Source_base_name(file) +
                         QStringLiteral(", line ") + QString::number(line) + QLatin1Char(')'));
}

}  // namespace velm
