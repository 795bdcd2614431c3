#include <windows.h>

#include "console_line.h"

void Write_console_line(std::FILE* stream, const QString& line) {
  std::fflush(stream);
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // A console shows the bytes of a write in its own code page (866 in a Russian one): UTF-16
  // through WriteConsoleW is the one form every console reads as it is meant.
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    const QString text = line + QLatin1Char('\n');
    DWORD written = 0;
    WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()),
                  &written, nullptr);
    return;
  }
  std::fprintf(stream, "%s\n", line.toUtf8().constData());
  std::fflush(stream);
}
