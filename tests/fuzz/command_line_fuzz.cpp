// The command line's parser on any argument vector (the input's NUL bytes
// end the arguments): it gives a result or a usage error, never a crash or
// an exception that escapes, and what it gives keeps the parser's rules.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "tests/fuzz/check.h"

using blankfill::cli::CommandLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      arguments.emplace_back();
    else
      arguments.back() += static_cast<char>(data[i]);
  }
  if (size == 0) arguments.clear();
  if (arguments.size() > 64) return 0;

  const CommandLine line = blankfill::cli::ParseCommandLine(arguments);
  const auto given = [&](const std::string& file) {
    return std::find(arguments.begin(), arguments.end(), file) != arguments.end();
  };
  switch (line.action) {
    case CommandLine::Action::Usage:
      FUZZ_CHECK(!line.problem.empty());
      break;
    case CommandLine::Action::Convert:
      FUZZ_CHECK(!line.files.empty());
      break;
    case CommandLine::Action::Window:
      FUZZ_CHECK(line.files.size() <= 1);
      FUZZ_CHECK(!line.binary && line.verbosity == CommandLine::Verbosity::Normal);
      break;
    case CommandLine::Action::Filter:
      // Standard input, named or not, only where some FILE reads it.
      FUZZ_CHECK(line.stdinName.empty() || line.files.empty() ||
                 std::find(line.files.begin(), line.files.end(), "-") != line.files.end());
      FUZZ_CHECK(line.keepBackups);
      break;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      FUZZ_CHECK(line.files.empty());
      break;
    default:
      break;
  }
  // Zero-ended names are --check's list alone.
  if (line.nullEnded) FUZZ_CHECK(line.action == CommandLine::Action::Check && !line.diff);
  if (line.action != CommandLine::Action::Filter) FUZZ_CHECK(line.stdinName.empty());
  if (line.action != CommandLine::Action::Usage) {
    FUZZ_CHECK(line.problem.empty());
    // A rule that counts columns keeps within what the expansion's buffers
    // hold, as the record writes it.
    FUZZ_CHECK(blankfill::MaxGrowth(line.rule) <= blankfill::kMaxRuleSize);
    FUZZ_CHECK(blankfill::ParseRuleText(blankfill::RuleText(line.rule)) == line.rule);
    for (const std::string& file : line.files) {
      FUZZ_CHECK(!file.empty() && (file != "-" || line.action == CommandLine::Action::Filter));
      FUZZ_CHECK(given(file));
    }
  }
  return 0;
}
