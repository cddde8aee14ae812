/*
 * Builds the application object, then the main form, queues a chosen file for the message loop,
 * and returns that loop's exit status.
 */
#include "ui/qt/window_entry.h"

#include <QFile>

#include "ui/qt/application.h"
#include "ui/qt/main.h"

extern "C" __attribute__((visibility("default"))) int BlankfillRunWindow(int argc, char** argv,
                                                                         const char* chosenFile) {
  TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  if (chosenFile != nullptr) ChooseFileAtStart(*Form1, QFile::decodeName(chosenFile));
  return application.Run();
}
