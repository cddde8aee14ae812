/*
 * Queries the terminal on standard error afresh at each call, keeping no state.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal.h"

namespace blankfill::cli {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
  struct winsize size {};
  // Fails when standard error is a file or pipe, so the width is 0.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace blankfill::cli
