#pragma once

// What the command line needs to know of the terminal, if any, that its
// standard error goes to. One implementation per system.

namespace blankfill::cli {

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// The width of that terminal in columns, or 0 when it cannot be told.
int TerminalColumns();

}  // namespace blankfill::cli
