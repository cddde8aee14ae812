#pragma once

// The expansion of a pass's blocks, on threads of their own where the file
// is large: the blocks are expanded while the pass's thread writes the ones
// before them and reads the next, so that where the disk sets the pace the
// expansion costs the pass no time. A few blocks may wait to be written,
// since a write that the disk holds up is followed by others that go at
// once. Every read, write and progress call stays on the pass's thread.
//
// The blocks go through the one TabExpander one at a time and in their
// order, on one thread. A rule that counts columns costs several times what
// the default does, so helpers may share that work: a line's state just
// after a line feed is known without the text before it, so a helper
// expands each block from just after its first line feed on, with an
// expander of its own, while the ordered thread expands only what comes
// before and takes up the state the helper left.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "core/encoding.h"

namespace blankfill {

class BlockExpansion {
 public:
  // The most blocks under way at once.
  static constexpr std::size_t kMostDepth = 16;

  // Expands on a thread of its own when `ahead` says so and a thread can be
  // made, with up to `helpers` more threads sharing the work (started as
  // the blocks show they are needed); else each block in Start, on the
  // caller's thread.
  BlockExpansion(TabExpander& expander, bool ahead, std::size_t helpers = 0);
  // Waits for the blocks under way, if any.
  ~BlockExpansion();
  BlockExpansion(const BlockExpansion&) = delete;
  BlockExpansion& operator=(const BlockExpansion&) = delete;

  // Whether the blocks are expanded on threads of their own.
  bool Ahead() const { return ordered_.joinable(); }

  // How many blocks may be under way at once: 1 on the caller's thread, 8
  // on one thread, kMostDepth with helpers, which need more to share.
  std::size_t Depth() const { return !Ahead() ? 1 : helpers_.empty() ? 8 : kMostDepth; }

  // The bytes that a block's `out` must hold for `size` bytes in.
  static std::size_t Room(const TabExpander& expander, std::size_t size) {
    return expander.Room(size) + expander.Room(0);
  }

  // How many blocks are started and not yet taken.
  std::size_t Started() const { return started_ - taken_; }

  // Starts the expansion of `in`, the text's next bytes, into `out`, which
  // must hold Room(expander, in.size()) bytes; both stay untouched by the
  // caller until the block is taken. Fewer than Depth() blocks must be
  // under way.
  void Start(std::span<const std::byte> in, std::byte* out);

  // Waits for the oldest block under way and gives its expansion, which
  // lies within the block's `out`.
  std::span<const std::byte> Take();

 private:
  struct Block {
    std::span<const std::byte> in;
    std::byte* out = nullptr;
    std::uint64_t offset = 0;  // where `in` begins in the text
    bool shared = false;       // given to the helpers
    // A helper's share: the bytes through the first line feed (0 where
    // there is none, and it left the block whole), and the expander that
    // expanded the rest into `out` after room for those bytes.
    std::size_t head = 0;
    std::optional<TabExpander> later;
    std::size_t laterWritten = 0;
    std::span<const std::byte> written;
  };
  void Expand(Block& block);  // the ordered thread's part
  void Share(Block& block);   // a helper's
  void RunOrdered();
  void RunHelper();
  // Wakes the threads that wait on `wake`, should they sleep.
  void Wake(std::condition_variable& wake);
  // Wakes one sleeping helper, if one sleeps.
  void WakeHelper();
  void AddHelper();
  // Waits until `ready` holds of what another thread counts.
  template <typename Ready>
  void WaitFor(std::condition_variable& wake, Ready ready);

  TabExpander& expander_;
  // An expander at a line's start, for the helpers; once the text's first
  // bytes have decided its encoding.
  std::optional<TabExpander> lineStart_;
  std::uint64_t offset_ = 0;
  std::array<Block, kMostDepth> blocks_{};
  // The blocks started (the caller's count), claimed by a helper, and
  // expanded (the ordered thread's), as other threads read them; for each
  // block's place, 1 + the number of the last block a helper did there; the
  // caller's own count of those taken. A thread waits a while before it
  // sleeps: one woken from sleep takes far longer to come back than a block
  // takes to expand.
  std::atomic<std::size_t> started_{0}, claimed_{1}, expanded_{0};  // the first is never shared
  std::array<std::atomic<std::size_t>, kMostDepth> helped_{};
  std::size_t taken_ = 0;
  std::atomic<bool> ending_{false};
  std::mutex lock_;
  std::condition_variable asked_, shared_, done_;
  std::condition_variable helperWake_;  // helpers sleep apart, woken one by one
  std::atomic<int> sleepingHelpers_{0};  // counted under the lock, read without it
  std::thread ordered_;
  std::vector<std::thread> helpers_;  // the caller's alone, as is the most it may add
  std::size_t mostHelpers_ = 0;
};

// How many helpers a pass by `rule` takes: none for the default rule, whose
// expansion is cheap, nor on a machine with few cores.
std::size_t ExpansionHelpers(const ExpansionRule& rule);

// The size of a backup from which RunPass expands on a thread of its own:
// below it, a thread costs more than it wins. Open to the tests, which set
// it to 0 to take that road with small files.
std::int64_t ExpansionAheadFrom();
void SetExpansionAheadFrom(std::int64_t bytes);

}  // namespace blankfill
