#pragma once
// One line of a console program's answer, written so that its reader sees the text: to a
// Windows console in the console's own terms (UTF-16), to a pipe or file, and on Linux, as UTF-8.

#include <QString>
#include <cstdio>

// stream: stdout or stderr. Writes the line and a line break, then flushes.
void Write_console_line(std::FILE* stream, const QString& line);
