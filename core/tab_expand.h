#pragma once

// The one transformation: every horizontal tab byte becomes two spaces.

#include <cstddef>
#include <span>

namespace blankfill {

// Writes `in` to `out` with each byte 9 as two bytes 32 and every other byte
// unchanged, and gives the number of bytes written. `out` must hold
// 2 * in.size() bytes; beyond the bytes written, it may be written over.
std::size_t ExpandTabs(std::span<const std::byte> in, std::byte* out);

// The ways ExpandTabs goes, open to the tests so that each can be held
// against the others on any machine.
namespace tab_expansion {

// Copies the runs between tabs whole: fast where tabs are few.
std::size_t ByRuns(std::span<const std::byte> in, std::byte* out);

// Whether ByShuffle may run here: built for x86 and the processor has SSSE3.
bool ShuffleAvailable();

// Sixteen bytes at a time, each half spread to its place by one byte
// shuffle (SSSE3), without a branch on the data: fast whatever the share
// of tabs. Only where ShuffleAvailable().
std::size_t ByShuffle(std::span<const std::byte> in, std::byte* out);

}  // namespace tab_expansion
}  // namespace blankfill
