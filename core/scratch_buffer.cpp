#include "core/scratch_buffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <vector>

namespace blankfill {
namespace {

constexpr std::size_t kSmallest = 4096;
// The sizes kept: kSmallest, twice that, and so on up to kScratchKept.
constexpr std::size_t kSizes = std::bit_width(kScratchKept / kSmallest);
static_assert(kSmallest << (kSizes - 1) == kScratchKept);

// The buffers of one use that no ScratchBuffer holds, by size.
struct Free {
  std::mutex lock;
  std::array<std::vector<std::unique_ptr<std::byte[]>>, kSizes> bySize;
};

struct Kept {
  std::array<Free, static_cast<std::size_t>(ScratchUse::kCount)> uses;
  std::atomic<std::size_t> bytes{0};  // in all of them
};

// Never destroyed: a thread that outlives main's return (a window's pass
// under way as the process exits) may still give its buffers back.
Kept& TheKept() {
  static Kept* const kept = new Kept;
  return *kept;
}

// Of the sizes kept, the one for a buffer of `size` bytes (at most
// kScratchKept).
std::size_t SizeIndex(std::size_t size) {
  return static_cast<std::size_t>(std::bit_width(std::max(size, kSmallest) - 1)) -
         static_cast<std::size_t>(std::bit_width(kSmallest - 1));
}

}  // namespace

ScratchBuffer::ScratchBuffer(ScratchUse use, std::size_t size) : use_(use), size_(size) {
  if (size > kScratchKept) {
    bytes_ = std::make_unique_for_overwrite<std::byte[]>(size);
    data_ = bytes_.get();
    return;
  }
  const std::size_t index = SizeIndex(size);
  kept_ = kSmallest << index;
  Kept& kept = TheKept();
  Free& free = kept.uses[static_cast<std::size_t>(use)];
  {
    const std::lock_guard held(free.lock);
    auto& list = free.bySize[index];
    if (!list.empty()) {
      bytes_ = std::move(list.back());
      list.pop_back();
      kept.bytes.fetch_sub(kept_, std::memory_order_relaxed);
    }
  }
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::byte[]>(kept_);
  data_ = bytes_.get();
}

ScratchBuffer::~ScratchBuffer() {
  if (kept_ == 0 || !bytes_) return;
  Kept& kept = TheKept();
  // Kept while the bound allows it (a race past it by a few buffers is of
  // no matter); freed otherwise.
  if (kept.bytes.load(std::memory_order_relaxed) + kept_ > kScratchKeptBytes) return;
  Free& free = kept.uses[static_cast<std::size_t>(use_)];
  try {
    const std::lock_guard held(free.lock);
    free.bySize[SizeIndex(kept_)].push_back(std::move(bytes_));
    kept.bytes.fetch_add(kept_, std::memory_order_relaxed);
  } catch (...) {
    // No room in the list, or no lock: the buffer is freed with this.
  }
}

std::size_t ScratchBytesKept() { return TheKept().bytes.load(std::memory_order_relaxed); }

}  // namespace blankfill
