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

}  // namespace blankfill::testing
