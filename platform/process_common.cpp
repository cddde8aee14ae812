#include "platform/process.h"

namespace platform {

std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line;
  auto append = [&line](const std::string& argument) {
    if (!line.empty()) line += ' ';
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += argument;
      return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are literal unless a quote follows them: then each is
      // doubled and the quote escaped.
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Before the closing quote, every backslash is doubled.
    line.append(2 * backslashes, '\\');
    line += '"';
  };
  append(program);
  for (const std::string& argument : arguments) append(argument);
  return line;
}

}  // namespace platform
