/*
 * Turns the process's UTF-16 arguments into a parsed command and runs the actions that need no
 * window. ProgramArguments feeds ReadCommandLine, and RunWithoutWindow branches on the action that
 * results; an argument that fails conversion takes the same path, as a Usage action carrying its
 * problem.
 */
#include "ui/win32/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "cli/check.h"
#include "cli/convert.h"
#include "cli/filter.h"
#include "cli/terminal.h"
#include "platform/win32/wide_path.h"
#include "ui/win32/application.h"

using blankfill::cli::CommandLine;

std::vector<std::wstring> ProgramArguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  // On failure the list is empty, just as when no arguments were given.
  if (list == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
  // The strings share the list's single block, so they are copied out before it is freed.
  LocalFree(list);
  return arguments;
}

CommandLine ReadCommandLine(const std::vector<std::wstring>& arguments) {
  std::vector<std::string> utf8;
  for (const std::wstring& wide : arguments) {
    // A true result is an error code: the first bad argument ends the reading, and nothing is
    // parsed.
    if (platform::win32::ToUtf8(wide, utf8.emplace_back())) {
      CommandLine usage;
      usage.action = CommandLine::Action::Usage;
      usage.problem = "the argument '" + platform::win32::ToUtf8ForDisplay(wide) +
                      "' is no valid Unicode (a lone surrogate, which UTF-8 cannot spell)";
      return usage;
    }
  }
  return blankfill::cli::ParseCommandLine(utf8);
}

int RunWithoutWindow(const CommandLine& commandLine) {
  const int status = commandLine.action == CommandLine::Action::Convert
                         ? blankfill::cli::RunConvert(commandLine)
                     : commandLine.action == CommandLine::Action::Check
                         ? blankfill::cli::RunCheck(commandLine)
                     : commandLine.action == CommandLine::Action::Filter
                         ? blankfill::cli::RunFilter(commandLine)
                         : blankfill::cli::Answer(commandLine);
  // Taken only after the command has run, since its output decides whether a box appears.
  std::string unwritten = blankfill::cli::TakeUnwritten();
  // The box shows the text without its last line end.
  while (!unwritten.empty() && unwritten.back() == '\n') unwritten.pop_back();
  if (!unwritten.empty())
    ShowBox(nullptr, ProgramTitle(), unwritten, status == 0 ? MB_ICONINFORMATION : MB_ICONSTOP);
  return status;
}
