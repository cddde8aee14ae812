#include "core/block_expansion.h"

#include <chrono>
#include <system_error>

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

}  // namespace

std::int64_t ExpansionAheadFrom() { return aheadFrom.load(std::memory_order_relaxed); }

void SetExpansionAheadFrom(std::int64_t bytes) { aheadFrom.store(bytes, std::memory_order_relaxed); }

BlockExpansion::BlockExpansion(TabExpander& expander, bool ahead) : expander_(expander) {
  if (!ahead) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the caller's expands, as for a small file.
  }
}

BlockExpansion::~BlockExpansion() {
  if (!thread_.joinable()) return;
  // The blocks under way are finished first: their buffers are the caller's.
  const std::size_t started = started_.load(std::memory_order_relaxed);
  WaitFor(done_, [&] { return expanded_.load(std::memory_order_acquire) == started; });
  {
    const std::lock_guard held(lock_);
    ending_.store(true, std::memory_order_release);
  }
  asked_.notify_one();
  thread_.join();
}

void BlockExpansion::Wake(std::condition_variable& wake) {
  // Under the lock, so that a thread that has just found nothing and is
  // about to sleep does not miss it.
  { const std::lock_guard held(lock_); }
  wake.notify_one();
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
  Block& block = blocks_[started % kDepth];
  block.in = in;
  block.out = out;
  if (!thread_.joinable()) block.written = expander_.Expand(in, out);
  started_.store(started + 1, std::memory_order_release);
  if (thread_.joinable()) Wake(asked_);
}

std::size_t BlockExpansion::Take() {
  if (thread_.joinable())
    WaitFor(done_, [this] { return expanded_.load(std::memory_order_acquire) > taken_; });
  return blocks_[taken_++ % kDepth].written;
}

void BlockExpansion::Run() {
  for (std::size_t next = 0;; ++next) {
    WaitFor(asked_, [&] {
      return started_.load(std::memory_order_acquire) > next ||
             ending_.load(std::memory_order_acquire);
    });
    if (started_.load(std::memory_order_acquire) == next) return;  // ending, nothing left
    Block& block = blocks_[next % kDepth];
    block.written = expander_.Expand(block.in, block.out);
    expanded_.store(next + 1, std::memory_order_release);
    Wake(done_);
  }
}

}  // namespace blankfill
