#include "core/tab_expand.h"

#include <cstring>

namespace blankfill {

std::size_t ExpandTabs(std::span<const std::byte> in, std::byte* out) {
  // memchr finds the next tab many bytes at a time; the runs between tabs
  // are copied whole.
  const std::byte* from = in.data();
  const std::byte* const end = from + in.size();
  std::byte* to = out;
  while (from < end) {
    const void* tab = std::memchr(from, '\t', static_cast<std::size_t>(end - from));
    const std::byte* runEnd = tab != nullptr ? static_cast<const std::byte*>(tab) : end;
    const auto run = static_cast<std::size_t>(runEnd - from);
    std::memcpy(to, from, run);
    to += run;
    from = runEnd;
    if (tab != nullptr) {
      to[0] = to[1] = std::byte{' '};
      to += 2;
      ++from;
    }
  }
  return static_cast<std::size_t>(to - out);
}

}  // namespace blankfill
