#include "core/scratch_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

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
// one larger than those kept, and those of other threads.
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

// A buffer given back serves the next one of its use and size (the power
// of two above it), on whichever thread, with no allocation of its own;
// one above kScratchKept is its own, and leaves the kept one as it was.
TEST(ScratchBuffer, ABufferGivenBackServesTheNextOfItsSizeOnAnyThread) {
  const std::byte* kept = nullptr;
  { kept = ScratchBuffer(ScratchUse::PackedFrame, 20'000).data(); }
  EXPECT_EQ(ScratchBuffer(ScratchUse::PackedFrame, 20'000).data(), kept);
  EXPECT_EQ(ScratchBuffer(ScratchUse::PackedFrame, 17'000).data(), kept);
  EXPECT_NE(ScratchBuffer(ScratchUse::PackedFrame, kScratchKept + 1).data(), kept);
  std::thread([&] { EXPECT_EQ(ScratchBuffer(ScratchUse::PackedFrame, 30'000).data(), kept); }).join();
  std::thread([&] { kept = ScratchBuffer(ScratchUse::Unpacked, 3'000).data(); }).join();
  EXPECT_EQ(ScratchBuffer(ScratchUse::Unpacked, 4'096).data(), kept);
  const ScratchBuffer grown(ScratchUse::PackedFrame, kScratchKept);
  Fill(grown, std::byte{7});  // the whole of it is the buffer's
  EXPECT_EQ(grown.size(), kScratchKept);
}

// However many buffers were held at once (a batch's threads, each at a
// file), what is kept once they are given back stays within
// kScratchKeptBytes: the rest are freed.
TEST(ScratchBuffer, WhatIsKeptStaysWithinItsBound) {
  std::vector<std::unique_ptr<ScratchBuffer>> held;
  for (std::size_t i = 0; i < 2 * kScratchKeptBytes / kScratchKept; ++i) {
    held.push_back(std::make_unique<ScratchBuffer>(ScratchUse::BlockOut, kScratchKept));
    Fill(*held.back(), std::byte{9});
  }
  held.clear();
  EXPECT_LE(ScratchBytesKept(), kScratchKeptBytes);
  EXPECT_GT(ScratchBytesKept(), kScratchKeptBytes - kScratchKept);
  // Taken again, they come from what is kept.
  const std::size_t before = ScratchBytesKept();
  {
    const ScratchBuffer again(ScratchUse::BlockOut, kScratchKept);
    EXPECT_EQ(ScratchBytesKept(), before - kScratchKept);
  }
  EXPECT_EQ(ScratchBytesKept(), before);
}

}  // namespace
}  // namespace blankfill::testing
