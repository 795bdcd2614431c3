// Reads the dialog window shown on the display (the installer's), as a user reads it, and
// presses its default button when asked:
//   dialog_reader <output file> [press]
// The output file (UTF-8) holds "title <caption>", then one line for each visible control:
// "<class> <id> <checked: 0, 1 or -> <text>", line breaks inside a text written as "\n". With no
// dialog shown the file holds nothing.

#include <windows.h>

#include <fstream>
#include <string>

#include "utf8_text.h"

namespace {

// A hung installer must not hang the reader: every question to a window has this bound.
constexpr UINT kAnswer_ms = 5'000;
// Longer texts (the licence is about 1,100 characters) are cut there.
constexpr int kText_chars = 64 * 1024;

std::wstring Text_of(HWND window) {
  std::wstring text(kText_chars, L'\0');
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kAnswer_ms, &length))
    return L"";
  text.resize(length);
  std::wstring one_line;
  for (const wchar_t c : text) {
    if (c == L'\r') continue;
    if (c == L'\n')
      one_line += L"\\n";
    else
      one_line += c;
  }
  return one_line;
}

std::wstring Class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

BOOL CALLBACK Find_dialog(HWND window, LPARAM found) {
  if (IsWindowVisible(window) && Class_of(window) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK Write_control(HWND window, LPARAM stream) {
  if (!IsWindowVisible(window)) return TRUE;
  std::ofstream& output = *reinterpret_cast<std::ofstream*>(stream);
  const std::wstring type = Class_of(window);
  std::string checked = "-";
  if (type == L"Button" && (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kAnswer_ms, &state);
    checked = state == BST_CHECKED ? "1" : "0";
  }
  output << Utf8(type) << " " << GetDlgCtrlID(window) << " " << checked << " "
         << Utf8(Text_of(window)) << "\n";
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::ofstream output(argv[1], std::ios::binary);
  if (!output) return 2;
  HWND dialog = nullptr;
  EnumWindows(Find_dialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr) return 0;
  output << "title " << Utf8(Text_of(dialog)) << "\n";
  EnumChildWindows(dialog, Write_control, reinterpret_cast<LPARAM>(&output));
  output.close();
  if (argc > 2 && std::wstring(argv[2]) == L"press") {
    // The default button (Next, Install, Finish) has the dialog's IDOK.
    const HWND button = GetDlgItem(dialog, IDOK);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
  return 0;
}
