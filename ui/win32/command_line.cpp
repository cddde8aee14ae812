#include "ui/win32/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_path.h"
#include "ui/win32/application.h"

std::vector<std::wstring> ProgramArguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
  LocalFree(list);
  return arguments;
}

CommandLine ParseCommandLine(const std::vector<std::wstring>& arguments) {
  CommandLine result;
  std::vector<std::string> files;
  bool options = true;
  for (const std::wstring& wide : arguments) {
    std::string argument;
    if (platform::win32::ToUtf8(wide, argument)) {
      if (result.problem.empty()) result.problem = "a file name that is no valid Unicode";
    } else if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--help") {
      return {CommandLine::Action::Help, {}, {}};
    } else if (options && argument == "--version") {
      return {CommandLine::Action::Version, {}, {}};
    } else if (options && argument.starts_with('-')) {
      if (result.problem.empty()) result.problem = "unknown option '" + argument + "'";
    } else if (argument.empty()) {
      if (result.problem.empty()) result.problem = "an empty file name";
    } else {
      files.push_back(argument);
    }
  }
  if (result.problem.empty() && files.size() > 1) result.problem = "more than one file named";
  if (!result.problem.empty()) return {CommandLine::Action::Usage, {}, result.problem};
  if (!files.empty()) result.file = files.front();
  return result;
}

std::string UsageText() {
  return "Usage: blankfill [FILE]\n"
         "Try 'blankfill --help' for more information.\n";
}

std::string HelpText() {
  return "Usage: blankfill [FILE]\n"
         "Turn every tab in a file into two spaces, keeping a backup of the file\n"
         "and its modification time.\n"
         "\n"
         "Opens a window. Its first button chooses a file and copies it at once to a\n"
         "backup beside it (the last extension replaced by .bak); its second button\n"
         "rewrites the file from the backup and gives it back its time. With FILE,\n"
         "the window opens with FILE chosen.\n"
         "\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n";
}

std::string VersionText() { return "blankfill " BLANKFILL_VERSION "\n"; }

namespace {

// Writes all of `text` to `handle`: UTF-16 to a console, UTF-8 bytes to a
// file or a pipe. False when the handle takes nothing.
bool WriteTo(HANDLE handle, const std::string& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) != 0) {
    const std::wstring wide = platform::win32::ToWideForDisplay(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0;
  }
  for (std::size_t done = 0; done < text.size();) {
    DWORD put = 0;
    if (WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &put,
                  nullptr) == 0 ||
        put == 0)
      return false;
    done += put;
  }
  return true;
}

// A program of the Windows subsystem has no console of its own: it writes
// to the handle it was given, to the console of the program that started
// it, or, with neither, in a box.
void Print(const std::string& text, DWORD standardHandle, UINT icon) {
  if (WriteTo(GetStdHandle(standardHandle), text)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
    const bool written = WriteTo(console, text);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    FreeConsole();
    if (written) return;
  }
  ShowBox(nullptr, ProgramTitle(), text, icon);
}

}  // namespace

int Answer(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      Print(HelpText(), STD_OUTPUT_HANDLE, MB_ICONINFORMATION);
      return 0;
    case CommandLine::Action::Version:
      Print(VersionText(), STD_OUTPUT_HANDLE, MB_ICONINFORMATION);
      return 0;
    case CommandLine::Action::Usage:
      Print("blankfill: " + commandLine.problem + "\n" + UsageText(), STD_ERROR_HANDLE,
            MB_ICONSTOP);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}
