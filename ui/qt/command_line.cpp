/*
 * Turns the arguments into one action with its data, and prints the text of an action that opens
 * no window. ParseCommandLine notes the first problem but reads on, because a later --help or
 * --version outranks it. Answer then turns the action into output and an exit status.
 */
#include "ui/qt/command_line.h"

#include <cstdio>

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine result;
  QStringList files;
  bool options = true;
  for (const QString& argument : arguments) {
    // Only the first "--" is dropped: in "-- --" the second one is a file name, and so is the -x
    // of "-- -x".
    if (options && argument == QLatin1String("--")) {
      options = false;
    } else if (options && argument == QLatin1String("--help")) {
      return {CommandLine::Action::Help, {}, {}};
    } else if (options && argument == QLatin1String("--version")) {
      return {CommandLine::Action::Version, {}, {}};
    } else if (options && argument.startsWith('-')) {
      // A lone "-" is refused here too. With "-x -y" the message names -x, since a problem already
      // noted is kept.
      if (result.problem.isEmpty()) result.problem = "unknown option '" + argument + "'";
    } else if (argument.isEmpty()) {
      if (result.problem.isEmpty()) result.problem = "an empty file name";
    } else {
      files << argument;
    }
  }
  // Counted after the loop, so "a b --help" still gives the help, and "a b -x" reports the option,
  // not the number of files.
  if (result.problem.isEmpty() && files.size() > 1) result.problem = "more than one file named";
  if (!result.problem.isEmpty()) return {CommandLine::Action::Usage, {}, result.problem};
  if (!files.isEmpty()) result.file = files.first();
  return result;
}

QString UsageText() {
  return "Usage: blankfill [FILE]\n"
         "Try 'blankfill --help' for more information.\n";
}

QString HelpText() {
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

QString VersionText() { return QStringLiteral("blankfill " BLANKFILL_VERSION "\n"); }

int Answer(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      std::fputs(HelpText().toLocal8Bit().constData(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(VersionText().toLocal8Bit().constData(), stdout);
      return 0;
    case CommandLine::Action::Usage:
      std::fputs(("blankfill: " + commandLine.problem + "\n" + UsageText()).toLocal8Bit().constData(),
                 stderr);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}
