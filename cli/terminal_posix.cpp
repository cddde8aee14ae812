#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/terminal.h"

namespace blankfill::cli {

void Write(Stream stream, std::string_view text) {
  std::FILE* to = stream == Stream::Output ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string TakeUnwritten() { return {}; }

}  // namespace blankfill::cli
