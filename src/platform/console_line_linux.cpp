/*
 * Writes UTF-8 through stdio, whatever the locale.
 */
#include "console_line.h"

void Write_console_line(std::FILE* stream, const QString& line) {
  std::fprintf(stream, "%s\n", line.toUtf8().constData());
  // The watchdog's std::_Exit may drop unflushed output.
  std::fflush(stream);
}
