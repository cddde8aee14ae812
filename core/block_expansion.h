#pragma once

// The expansion of a pass's blocks, on a thread of its own where the file
// is large: the blocks are expanded while the pass's thread writes the ones
// before them and reads the next, so that where the disk sets the pace the
// expansion costs the pass no time. A few blocks may wait to be written,
// since a write that the disk holds up is followed by others that go at
// once. The blocks go through the one TabExpander one at a time and in
// their order; every read, write and progress call stays on the pass's
// thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "core/encoding.h"

namespace blankfill {

class BlockExpansion {
 public:
  // The most blocks started and not yet taken.
  static constexpr std::size_t kDepth = 8;

  // Expands on a thread of its own when `ahead` says so and a thread can be
  // made; else each block in Start, on the caller's thread.
  BlockExpansion(TabExpander& expander, bool ahead);
  // Waits for the blocks under way, if any.
  ~BlockExpansion();
  BlockExpansion(const BlockExpansion&) = delete;
  BlockExpansion& operator=(const BlockExpansion&) = delete;

  // Whether the blocks are expanded on a thread of their own.
  bool Ahead() const { return thread_.joinable(); }

  // How many blocks are started and not yet taken.
  std::size_t Started() const { return started_ - taken_; }

  // Starts the expansion of `in` into `out`, which must hold
  // expander.Room(in.size()) bytes; both stay untouched by the caller until
  // the block is taken. Fewer than kDepth blocks must be under way.
  void Start(std::span<const std::byte> in, std::byte* out);

  // Waits for the oldest block under way and gives the bytes it wrote.
  std::size_t Take();

 private:
  struct Block {
    std::span<const std::byte> in;
    std::byte* out = nullptr;
    std::size_t written = 0;
  };
  void Run();
  // Wakes the other thread, should it sleep.
  void Wake(std::condition_variable& wake);
  // Waits until `ready` holds of what the other thread counts.
  template <typename Ready>
  void WaitFor(std::condition_variable& wake, Ready ready);

  TabExpander& expander_;
  std::array<Block, kDepth> blocks_{};
  // The blocks started (the caller's count) and those expanded (the
  // thread's), as the other thread reads them; the caller's own count of
  // those taken. A thread waits a while before it sleeps: one woken from
  // sleep takes far longer to come back than a block takes to expand.
  std::atomic<std::size_t> started_{0}, expanded_{0};
  std::size_t taken_ = 0;
  std::atomic<bool> ending_{false};
  std::mutex lock_;
  std::condition_variable asked_, done_;
  std::thread thread_;
};

// The size of a backup from which RunPass expands on a thread of its own:
// below it, a thread costs more than it wins. Open to the tests, which set
// it to 0 to take that road with small files.
std::int64_t ExpansionAheadFrom();
void SetExpansionAheadFrom(std::int64_t bytes);

}  // namespace blankfill
