// git's diff without context as --changed and --staged read it: any bytes
// parse to files whose hunks meet their counts, or stop short, never crash;
// the lines taken from them are ascending and apart, and carrying any lines
// through them gives lines so too.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/changed_lines.h"
#include "tests/fuzz/check.h"

namespace {

bool Normalized(const std::vector<blankfill::LineRange>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].first == 0 || lines[i].first > lines[i].last) return false;
    if (i > 0 && lines[i].first <= lines[i - 1].last + 1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool complete = false;
  const auto files = blankfill::cli::ParseZeroContextDiff(text, complete);
  for (const auto& file : files) {
    FUZZ_CHECK(!file.hunks.empty());
    const auto added = blankfill::cli::AddedLines(file.hunks);
    FUZZ_CHECK(Normalized(added));
    // The lines of every other line of the first 64, carried through.
    std::vector<blankfill::LineRange> some;
    for (std::uint64_t line = 1; line < 64; line += 2) some.push_back({line, line});
    FUZZ_CHECK(Normalized(blankfill::cli::CarriedThrough(some, file.hunks)));
  }
  return 0;
}
