// blankfill: turns every tab in a file into two spaces, keeping a backup
// of the file and its modification time.

#include <QFile>

#include <string>
#include <vector>

#include "cli/check.h"
#include "cli/command_line.h"
#include "cli/convert.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

int main(int argc, char** argv) {
  // Decided before any application object exists: an answer on the
  // terminal and a conversion need no display and load no Qt plugin.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  using blankfill::cli::CommandLine;
  const CommandLine commandLine = blankfill::cli::ParseCommandLine(arguments);
  if (commandLine.action == CommandLine::Action::Convert)
    return blankfill::cli::RunConvert(commandLine);
  if (commandLine.action == CommandLine::Action::Check) return blankfill::cli::RunCheck(commandLine);
  if (commandLine.action != CommandLine::Action::Window)
    return blankfill::cli::Answer(commandLine);

  TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  if (!commandLine.files.empty())
    ChooseFileAtStart(*Form1, QFile::decodeName(commandLine.files.front().c_str()));
  return application.Run();
}
