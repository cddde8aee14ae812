#pragma once

// Text with tabs in most lines, as source files have them.

#include <cstddef>
#include <random>
#include <string>

namespace blankfill::testing {

// `size` bytes of lines that begin with 0 to 2 tabs and hold one more; the
// same for the same `seed`.
inline std::string SourceLike(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text.append(random() % 3, '\t');
    text += "value\t= count + 1;\n";
  }
  text.resize(size);
  return text;
}

// At least `size` bytes of C whose lines are indented by tabs and whose
// strings and character constants hold tabs too: the tabs that are data,
// which a pass that keeps them leaves. Whole lines, so every string ends.
inline std::string CWithDataTabs(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text.append(random() % 3, '\t');
    text += random() % 2 == 0 ? "puts(\"a\tb\");" : "c\t= '\t';";
    text += "\t/* note */\n";
  }
  return text;
}

}  // namespace blankfill::testing
