// blankfill: turns every tab in a file into two spaces, keeping a backup
// of the file and its modification time.

#include "ui/application.h"
#include "ui/main.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  return application.Run();
}
