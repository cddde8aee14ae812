#pragma once

// The one transformation: every horizontal tab byte becomes two spaces.

#include <cstddef>
#include <span>

namespace blankfill {

// Writes `in` to `out` with each byte 9 as two bytes 32 and every other byte
// unchanged, and gives the number of bytes written. `out` must hold
// 2 * in.size() bytes.
std::size_t ExpandTabs(std::span<const std::byte> in, std::byte* out);

}  // namespace blankfill
