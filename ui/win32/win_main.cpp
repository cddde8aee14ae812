// blankfill for Windows: turns every tab in a file into two spaces, keeping
// a backup of the file and its modification time.

#include <windows.h>

#include <exception>

#include "ui/win32/application.h"
#include "ui/win32/command_line.h"
#include "ui/win32/main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int show) {
  // Decided before any window exists: an answer and a conversion open none.
  // The command line in UTF-16, whatever the ANSI code page can spell.
  const blankfill::cli::CommandLine commandLine = ReadCommandLine(ProgramArguments());
  if (commandLine.action != blankfill::cli::CommandLine::Action::Window)
    return RunWithoutWindow(commandLine);

  TApplication application(instance);
  application.Initialize();
  try {
    application.CreateForm(Form1);
  } catch (const std::exception& error) {
    // No window to run: the error box says why, and the program ends.
    application.ShowException(error.what());
    return 1;
  }
  if (!commandLine.files.empty()) Form1->ChooseFileAtStart(commandLine.files.front());
  return application.Run(show);
}
