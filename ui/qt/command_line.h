#pragma once

// The program's command line: `blankfill [FILE]`, --help and --version.
// Read before the application object exists, so that an answer on the
// terminal needs no display and opens no window.

#include <QString>
#include <QStringList>

struct CommandLine {
  enum class Action {
    Run,      // open the window; with `file` chosen when it is not empty
    Help,     // print HelpText() on standard output, exit 0
    Version,  // print VersionText() on standard output, exit 0
    Usage,    // print `problem` and UsageText() on standard error, exit 2
  };
  Action action = Action::Run;
  QString file;
  QString problem;
};

// Reads the arguments after the program's name. One file name at most; an
// argument that begins with "-" is an option, unless it comes after "--".
// --help or --version anywhere answers at once; any other option, a second
// file name or an empty one is a usage error.
CommandLine ParseCommandLine(const QStringList& arguments);

QString UsageText();
QString HelpText();
QString VersionText();

// What main() does with a command line whose action is not Run: prints its
// text where it belongs and gives the exit status.
int Answer(const CommandLine& commandLine);
