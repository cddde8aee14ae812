#pragma once

// The window's module (blankfill-window.so): the Qt window and all that it
// loads, kept out of the program, which loads it only when it opens its
// window. A conversion or an answer on the terminal then starts without
// mapping Qt's libraries, which is most of the time such a start takes.

// The function the program calls in the module: runs the window until it
// closes and returns the program's exit status. `chosenFile`, when not
// null, is the file chosen at once, as though through the open dialog (a
// name from the command line). `argc` and `argv` are the program's own, as
// the application object takes them.
extern "C" int BlankfillRunWindow(int argc, char** argv, const char* chosenFile);
using WindowEntry = int (*)(int argc, char** argv, const char* chosenFile);
inline constexpr const char* kWindowEntry = "BlankfillRunWindow";
inline constexpr const char* kWindowModule = "blankfill-window.so";
