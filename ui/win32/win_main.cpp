// blankfill for Windows: turns every tab in a file into two spaces, keeping
// a backup of the file and its modification time.

#include <windows.h>

#include <exception>

#include "ui/win32/application.h"
#include "ui/win32/command_line.h"
#include "ui/win32/main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int show) {
  // The command line in UTF-16, whatever the ANSI code page can spell.
  const CommandLine commandLine = ParseCommandLine(ProgramArguments());
  if (commandLine.action != CommandLine::Action::Run) return Answer(commandLine);

  TApplication application(instance);
  application.Initialize();
  try {
    application.CreateForm(Form1);
  } catch (const std::exception& error) {
    // No window to run: the error box says why, and the program ends.
    application.ShowException(error.what());
    return 1;
  }
  if (!commandLine.file.empty()) Form1->ChooseFileAtStart(commandLine.file);
  return application.Run(show);
}
