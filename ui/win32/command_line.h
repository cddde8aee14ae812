#pragma once

// The program's command line on Windows: `blankfill [FILE]`, --help and
// --version, as the Qt program reads them (ui/qt/command_line.h), with the
// same texts. Read before the application object exists.

#include <string>
#include <vector>

struct CommandLine {
  enum class Action {
    Run,      // open the window; with `file` chosen when it is not empty
    Help,     // print HelpText(), exit 0
    Version,  // print VersionText(), exit 0
    Usage,    // print `problem` and UsageText() as an error, exit 2
  };
  Action action = Action::Run;
  std::string file;  // UTF-8
  std::string problem;
};

// The arguments after the program's name, from the system's command line
// (CommandLineToArgvW on GetCommandLineW), in UTF-16.
std::vector<std::wstring> ProgramArguments();

// Reads the arguments after the program's name. One file name at most; an
// argument that begins with "-" is an option, unless it comes after "--".
// --help or --version anywhere answers at once; any other option, a second
// file name, an empty one or one that UTF-8 cannot spell is a usage error.
CommandLine ParseCommandLine(const std::vector<std::wstring>& arguments);

std::string UsageText();
std::string HelpText();
std::string VersionText();

// What WinMain does with a command line whose action is not Run: writes its
// text where the user who started the program reads it, and gives the exit
// status. That is the standard output (standard error for a usage error)
// when it is a file or a pipe; else the console the program was started
// from (AttachConsole(ATTACH_PARENT_PROCESS)); else, started from Explorer
// or a shortcut, a message box.
int Answer(const CommandLine& commandLine);
