// blankfill for Windows: turns every tab in a file into two spaces, keeping
// a backup of the file and its modification time.

#include <windows.h>

#include "ui/win32/application.h"
#include "ui/win32/main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int show) {
  TApplication application(instance);
  application.Initialize();
  application.CreateForm(Form1);
  return application.Run(show);
}
