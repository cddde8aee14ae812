#include "core/block_expansion.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/column_expand.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define BLANKFILL_PAUSE() _mm_pause()
#else
#define BLANKFILL_PAUSE() std::this_thread::yield()
#endif

namespace blankfill {
namespace {

// A few blocks: a pass over less is over before a thread has paid for itself.
std::atomic<std::int64_t> aheadFrom{std::int64_t{1} << 20};

// How long a thread looks for the other's answer before it sleeps: a few
// times what a block takes to be written or expanded.
constexpr auto kSpinTime = std::chrono::microseconds(500);

// How long a helper looks for a block before it sleeps: about what a
// block takes to expand.
constexpr auto kHelperSpinTime = std::chrono::microseconds(50);

// Enough helpers that the ordered thread, whose share of a block is one
// line, keeps ahead of the writes with the costliest rule and text. A pass
// begins with fewer, which are enough for most (each helper more that
// waits takes a processor from the threads that work), and adds one each
// time more than kHelperBacklog blocks wait for a helper.
constexpr std::size_t kMostHelpers = 4;
constexpr std::size_t kFirstHelpers = 2;
constexpr std::size_t kHelperBacklog = 4;

}  // namespace

std::int64_t ExpansionAheadFrom() { return aheadFrom.load(std::memory_order_relaxed); }

void SetExpansionAheadFrom(std::int64_t bytes) { aheadFrom.store(bytes, std::memory_order_relaxed); }

std::size_t ExpansionHelpers(const ExpansionRule& rule) {
  if (IsDefault(rule)) return 0;
  // The pass's thread and the ordered one have a core each.
  const std::size_t cores = std::thread::hardware_concurrency();
  return cores > 2 ? std::min(cores - 2, kMostHelpers) : 0;
}

BlockExpansion::BlockExpansion(TabExpander& expander, bool ahead, std::size_t helpers)
    : expander_(expander) {
  if (!ahead) return;
  try {
    ordered_ = std::thread([this] { RunOrdered(); });
    mostHelpers_ = helpers;
    for (std::size_t k = std::min(helpers, kFirstHelpers); k > 0; --k) AddHelper();
  } catch (const std::system_error&) {
    // Fewer threads to be had: those made share the work, and without any
    // the caller's thread expands, as for a small file.
  }
}

BlockExpansion::~BlockExpansion() {
  if (!Ahead()) return;
  // The blocks under way are finished first: their buffers are the caller's.
  const std::size_t started = started_.load(std::memory_order_relaxed);
  WaitFor(done_, [&] { return expanded_.load(std::memory_order_acquire) == started; });
  {
    const std::lock_guard held(lock_);
    ending_.store(true, std::memory_order_release);
  }
  asked_.notify_all();
  helperWake_.notify_all();
  ordered_.join();
  for (std::thread& helper : helpers_) helper.join();
}

void BlockExpansion::AddHelper() { helpers_.emplace_back([this] { RunHelper(); }); }

void BlockExpansion::WakeHelper() {
  // A helper that has not found the block sleeps only after counting
  // itself, under the lock; the count is read after the block was counted.
  if (sleepingHelpers_.load() == 0) return;
  { const std::lock_guard held(lock_); }
  helperWake_.notify_one();
}

void BlockExpansion::Wake(std::condition_variable& wake) {
  // Under the lock, so that a thread that has just found nothing and is
  // about to sleep does not miss it.
  { const std::lock_guard held(lock_); }
  wake.notify_all();
}

template <typename Ready>
void BlockExpansion::WaitFor(std::condition_variable& wake, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (unsigned round = 0;; ++round) {
    if (ready()) return;
    if (round % 64 == 63 && std::chrono::steady_clock::now() > until) break;
    BLANKFILL_PAUSE();
  }
  std::unique_lock held(lock_);
  wake.wait(held, ready);
}

void BlockExpansion::Start(std::span<const std::byte> in, std::byte* out) {
  const std::size_t started = started_.load(std::memory_order_relaxed);
  Block& block = blocks_[started % kMostDepth];
  block.in = in;
  block.out = out;
  block.offset = offset_;
  offset_ += in.size();
  if (!Ahead()) {
    block.written = {out, expander_.Expand(in, out)};
  } else if (!helpers_.empty()) {
    // The first block decides the encoding, and is the ordered thread's
    // alone; so is every block of a text that began with less than a mark.
    // Under a lexer a line's state after a line feed is not known without
    // what came before it (a string may span lines): nothing is shared.
    if (started == 0 && in.size() >= kMarkBytes && !expander_.Lexed())
      lineStart_.emplace(expander_.AtLineStart(in));
    block.shared = started > 0 && lineStart_.has_value();
  }
  started_.store(started + 1);
  if (!Ahead()) return;
  Wake(asked_);
  if (!block.shared) return;
  WakeHelper();
  // Blocks waiting for a helper pile up where the helpers are too few for
  // what the rule costs on this text: one more, up to the most.
  if (started + 1 - claimed_.load() > kHelperBacklog && helpers_.size() < mostHelpers_) try {
      AddHelper();
    } catch (const std::system_error&) {
      mostHelpers_ = helpers_.size();  // those there are go on
    }
}

std::span<const std::byte> BlockExpansion::Take() {
  if (Ahead()) WaitFor(done_, [this] { return expanded_.load(std::memory_order_acquire) > taken_; });
  return blocks_[taken_++ % kMostDepth].written;
}

void BlockExpansion::Share(Block& block) {
  const std::size_t unit = UnitSize(lineStart_->encoding());
  const std::size_t skip = (unit - block.offset % unit) % unit;
  block.head = ThroughFirstLineFeed(lineStart_->encoding(), block.in, skip);
  if (block.head == 0) return;
  block.later = *lineStart_;
  block.laterWritten =
      block.later->Expand(block.in.subspan(block.head), block.out + lineStart_->Room(block.head));
}

void BlockExpansion::Expand(Block& block) {
  if (!block.shared || block.head == 0) {
    block.written = {block.out, expander_.Expand(block.in, block.out)};
    return;
  }
  // The head, which ends just after a line feed, goes right before what the
  // helper wrote; the expander then stands where the helper's left off.
  const std::size_t room = expander_.Room(block.head);
  const std::size_t n = expander_.Expand(block.in.first(block.head), block.out);
  std::memmove(block.out + room - n, block.out, n);
  expander_.TakeUp(*block.later);
  block.written = {block.out + room - n, n + block.laterWritten};
}

void BlockExpansion::RunOrdered() {
  for (std::size_t next = 0;; ++next) {
    WaitFor(asked_, [&] {
      return started_.load(std::memory_order_acquire) > next ||
             ending_.load(std::memory_order_acquire);
    });
    if (started_.load(std::memory_order_acquire) == next) return;  // ending, nothing left
    Block& block = blocks_[next % kMostDepth];
    if (block.shared) {
      const std::atomic<std::size_t>& helped = helped_[next % kMostDepth];
      WaitFor(shared_, [&] { return helped.load(std::memory_order_acquire) == next + 1; });
    }
    Expand(block);
    expanded_.store(next + 1, std::memory_order_release);
    Wake(done_);
  }
}

void BlockExpansion::RunHelper() {
  for (;;) {
    // The oldest block that no helper has claimed, once it is started: all
    // but the first are shared, if any is.
    std::size_t next = 0;
    const auto ready = [&] {
      next = claimed_.load(std::memory_order_relaxed);
      return started_.load() > next || ending_.load();
    };
    // A helper looks only a little while before it sleeps, and is woken one
    // at a time: helpers that wait on a pass the disk holds up would
    // otherwise take the processor from the threads that work.
    const auto until = std::chrono::steady_clock::now() + kHelperSpinTime;
    for (unsigned round = 0; !ready(); ++round) {
      if (round % 64 == 63 && std::chrono::steady_clock::now() > until) {
        std::unique_lock held(lock_);
        ++sleepingHelpers_;
        helperWake_.wait(held, ready);
        --sleepingHelpers_;
        break;
      }
      BLANKFILL_PAUSE();
    }
    if (started_.load(std::memory_order_acquire) <= next || !lineStart_)
      return;  // ending with nothing left, or nothing to share
    if (!claimed_.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) continue;
    // More blocks waiting: another helper for them.
    if (started_.load() > next + 1) WakeHelper();
    Share(blocks_[next % kMostDepth]);
    helped_[next % kMostDepth].store(next + 1, std::memory_order_release);
    Wake(shared_);
  }
}

}  // namespace blankfill
