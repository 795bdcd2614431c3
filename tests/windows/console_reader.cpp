// Runs a console program in a console of its own with the given code page and writes what the
// console then shows, as a user would read it off the screen (UTF-8, one line a row):
//   console_reader <code page> <output file> <program> [arguments...]
// The output file's first lines are "exit <status>" and "code page <the console's code page
// after the run>", then the console's non-blank rows, trailing blanks trimmed.

#include <windows.h>

#include <fstream>
#include <string>

#include "utf8_text.h"

namespace {

// A run of the check takes a second or two; this leaves room for a loaded machine.
constexpr DWORD kRun_ms = 60'000;
// Wide enough that no line of the program's wraps, so that each row is one whole line.
constexpr SHORT kColumns = 400;
constexpr SHORT kRows = 50;

// Quotes an argument for the command line as the C runtime splits it (no quotes inside).
std::wstring Quoted(const wchar_t* argument) { return L"\"" + std::wstring(argument) + L"\""; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const UINT code_page = UINT(std::wcstoul(argv[1], nullptr, 10));
  std::ofstream output(argv[2], std::ios::binary);
  if (!output) return 2;
  std::wstring command = Quoted(argv[3]);
  for (int i = 4; i < argc; ++i) command += L" " + Quoted(argv[i]);

  FreeConsole();
  if (!AllocConsole() || !SetConsoleOutputCP(code_page) || !SetConsoleCP(code_page)) return 3;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE keyboard =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) return 3;
  SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows});

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return 4;
  DWORD status = 259;
  if (WaitForSingleObject(process.hProcess, kRun_ms) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  } else {
    GetExitCodeProcess(process.hProcess, &status);
  }
  output << "exit " << status << "\n"
         << "code page " << GetConsoleOutputCP() << "\n";

  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  for (SHORT row = 0; row < info.dwSize.Y; ++row) {
    std::wstring text(info.dwSize.X, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), DWORD(text.size()), COORD{0, row}, &read);
    text.resize(read);
    text.erase(text.find_last_not_of(L' ') + 1);
    if (!text.empty()) output << Utf8(text) << "\n";
  }
  return 0;
}
