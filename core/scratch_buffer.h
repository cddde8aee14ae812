#pragma once

// Buffers that a thread keeps from one file to the next.
//
// A batch reads, packs and expands each file in buffers of about the file's
// size. Allocated and freed again for each of a million files, their
// changing sizes leave the allocator's heaps (one for each thread) a little
// larger after each, and a long batch's memory creeps up with the number of
// files. Each thread keeps one buffer for each use instead, as large as the
// largest it was asked for, up to kScratchKept bytes: a larger one is the
// ScratchBuffer's own, freed with it, and so is one asked for while the
// thread's buffer for that use is still taken.

#include <cstddef>
#include <memory>
#include <span>

namespace blankfill {

enum class ScratchUse : std::size_t {
  PackedContent,  // a file's original, read to be packed
  PackedFrame,    // that original, compressed
  ReadFrame,      // a compressed original, read back from its record
  Unpacked,       // that original, unpacked
  BlockIn,        // a rewrite's block read
  BlockOut,       // that block, expanded
  kCount
};

// The most that a thread keeps for one use.
inline constexpr std::size_t kScratchKept = std::size_t{64} << 10;

class ScratchBuffer {
 public:
  // `size` bytes, of unspecified content.
  ScratchBuffer(ScratchUse use, std::size_t size);
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<std::byte> bytes() const { return {data_, size_}; }

 private:
  std::unique_ptr<std::byte[]> own_;
  bool* taken_ = nullptr;  // the thread's flag for this use, while this holds it
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace blankfill
