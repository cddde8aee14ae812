#include "core/scratch_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <thread>

namespace blankfill::testing {
namespace {

bool Overlap(const ScratchBuffer& a, const ScratchBuffer& b) {
  return a.data() < b.data() + b.size() && b.data() < a.data() + a.size();
}

void Fill(const ScratchBuffer& buffer, std::byte value) {
  std::fill(buffer.data(), buffer.data() + buffer.size(), value);
}

bool Holds(const ScratchBuffer& buffer, std::byte value) {
  return std::all_of(buffer.data(), buffer.data() + buffer.size(),
                     [&](std::byte b) { return b == value; });
}

// Buffers held at once never share bytes: two of one use on one thread,
// one larger than a thread keeps, and those of other threads.
TEST(ScratchBuffer, BuffersHeldAtOnceAreApart) {
  const ScratchBuffer first(ScratchUse::BlockIn, 1000);
  const ScratchBuffer second(ScratchUse::BlockIn, 1000);
  const ScratchBuffer large(ScratchUse::BlockIn, kScratchKept + 1);
  const ScratchBuffer other(ScratchUse::BlockOut, 1000);
  EXPECT_FALSE(Overlap(first, second));
  EXPECT_FALSE(Overlap(first, large));
  EXPECT_FALSE(Overlap(first, other));
  Fill(first, std::byte{1});
  Fill(second, std::byte{2});
  Fill(large, std::byte{3});
  Fill(other, std::byte{4});
  EXPECT_TRUE(Holds(first, std::byte{1}));
  EXPECT_TRUE(Holds(second, std::byte{2}));
  std::thread([&] {
    const ScratchBuffer theirs(ScratchUse::BlockIn, 1000);
    EXPECT_FALSE(Overlap(first, theirs));
    Fill(theirs, std::byte{5});
  }).join();
  EXPECT_TRUE(Holds(first, std::byte{1}));
}

// What a thread keeps serves its next file of that use, smaller or up to
// as large, with no allocation of its own; a larger one grows it, and
// one above kScratchKept leaves it as it was.
TEST(ScratchBuffer, AThreadsBufferServesItsNextFiles) {
  const std::byte* kept = nullptr;
  { kept = ScratchBuffer(ScratchUse::PackedFrame, 20'000).data(); }
  EXPECT_EQ(ScratchBuffer(ScratchUse::PackedFrame, 5).data(), kept);
  EXPECT_EQ(ScratchBuffer(ScratchUse::PackedFrame, 20'000).data(), kept);
  EXPECT_NE(ScratchBuffer(ScratchUse::PackedFrame, kScratchKept + 1).data(), kept);
  EXPECT_EQ(ScratchBuffer(ScratchUse::PackedFrame, 100).data(), kept);
  const ScratchBuffer grown(ScratchUse::PackedFrame, kScratchKept);
  Fill(grown, std::byte{7});  // the whole of it is the buffer's
  EXPECT_EQ(grown.size(), kScratchKept);
}

}  // namespace
}  // namespace blankfill::testing
