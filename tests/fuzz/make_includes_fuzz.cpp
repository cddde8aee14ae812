// IncludedFiles (cli/make_includes.h) on any text: every name it gives is
// one the walk can look up, relative to the makefile's folder, with "/"
// between non-empty names, never "." or "..", no variable and no wildcard,
// each once, and no more than a makefile's share; the same text gives the
// same names, and so does the text behind a recipe line's tab, never.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/make_includes.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = blankfill::cli::IncludedFiles(text);
  FUZZ_CHECK(names.size() <= 256);
  FUZZ_CHECK(std::set<std::string>(names.begin(), names.end()).size() == names.size());
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty() && name.front() != '/' && name.back() != '/');
    FUZZ_CHECK(name.find_first_of("$*?[%\\") == std::string::npos);
    for (std::size_t from = 0; from <= name.size();) {
      std::size_t slash = name.find('/', from);
      if (slash == std::string::npos) slash = name.size();
      const std::string_view part = std::string_view(name).substr(from, slash - from);
      FUZZ_CHECK(!part.empty() && part != "." && part != "..");
      from = slash + 1;
    }
  }
  FUZZ_CHECK(blankfill::cli::IncludedFiles(text) == names);
  // Every line a recipe's: nothing is included.
  std::string recipe = "\t";
  for (const char c : text) {
    recipe += c;
    if (c == '\n') recipe += '\t';
  }
  FUZZ_CHECK(blankfill::cli::IncludedFiles(recipe).empty());
  return 0;
}
