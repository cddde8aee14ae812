// blankfill: turns every tab in a file into two spaces, keeping a backup
// of the file and its modification time.

#include <QFile>
#include <QStringList>

#include "ui/qt/application.h"
#include "ui/qt/command_line.h"
#include "ui/qt/main.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  const CommandLine commandLine = ParseCommandLine(arguments);
  if (commandLine.action != CommandLine::Action::Run) return Answer(commandLine);

  TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  if (!commandLine.file.isEmpty()) ChooseFileAtStart(*Form1, commandLine.file);
  return application.Run();
}
