#pragma once

// Buffers kept from one file to the next.
//
// A batch reads, packs and expands each file in buffers of about the file's
// size. Allocated and freed again for each of a million files, their
// changing sizes leave the allocator's heaps (one for each thread) a little
// larger after each, and a long batch's memory creeps up with the number of
// files. The buffers are kept for reuse instead, in a few sizes (the power
// of two at or above the size asked for, 4 KiB at least), up to
// kScratchKept bytes each: a larger one is the ScratchBuffer's own, freed
// with it. They are kept for the whole process, not for each thread: a
// batch has several threads for each core (one group examined, others
// waiting for the disk, one ending), and a buffer that each of them kept
// for each use would cost more than the files under way need at any time.
// Those given back when kScratchKeptBytes are kept already are freed, so
// that what is kept stays bounded whatever the number of threads.

#include <cstddef>
#include <memory>
#include <span>

namespace blankfill {

// What a buffer is for: buffers of one use are kept together, and taken
// under a lock of their own.
enum class ScratchUse : std::size_t {
  PackedContent,  // a file's original, read to be packed
  PackedFrame,    // that original, compressed
  ReadFrame,      // a compressed original, read back from its record
  Unpacked,       // that original, unpacked
  BlockIn,        // a rewrite's block read
  BlockOut,       // that block, expanded
  kCount
};

// The largest buffer kept for reuse.
inline constexpr std::size_t kScratchKept = std::size_t{64} << 10;
// The most bytes kept for reuse, in all, while no ScratchBuffer holds them.
inline constexpr std::size_t kScratchKeptBytes = std::size_t{2} << 20;

class ScratchBuffer {
 public:
  // `size` bytes, of unspecified content. May be taken on any thread, and
  // go on another.
  ScratchBuffer(ScratchUse use, std::size_t size);
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<std::byte> bytes() const { return {data_, size_}; }

 private:
  std::unique_ptr<std::byte[]> bytes_;
  ScratchUse use_;
  std::size_t kept_ = 0;  // the size it was made with, where it is to be kept; else 0
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

// The bytes kept for reuse now, held by no ScratchBuffer (for tests).
std::size_t ScratchBytesKept();

}  // namespace blankfill
