#pragma once

// Where the command line's text goes: standard output and standard error,
// and what it needs to know of the terminal, if any, that standard error
// goes to. One implementation per system. On Windows blankfill.exe is a
// program of the Windows subsystem, with no console of its own: each stream
// goes to the handle it was given (a file, a pipe or a console), else to the
// console of the program that started it (a command prompt), else it is
// kept, for the program to show in a box.

#include <string>
#include <string_view>

namespace blankfill::cli {

enum class Stream { Output, Error };

// Writes all of `text` (UTF-8) to `stream` at once, unbuffered: as it
// stands to a file or a pipe, in UTF-16 to a Windows console.
void Write(Stream stream, std::string_view text);

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// The width of that terminal in columns, or 0 when it cannot be told.
int TerminalColumns();

// What Write could put nowhere, in the order written, and forgets it: the
// text of a Windows program started from Explorer or a shortcut. Always
// empty on Linux, where a stream that takes nothing loses what it is given,
// as with any program.
std::string TakeUnwritten();

}  // namespace blankfill::cli
