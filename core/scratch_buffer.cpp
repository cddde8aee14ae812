#include "core/scratch_buffer.h"

#include <algorithm>
#include <array>

namespace blankfill {
namespace {

struct Kept {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t size = 0;
  bool taken = false;
};
thread_local std::array<Kept, static_cast<std::size_t>(ScratchUse::kCount)> kept;

}  // namespace

ScratchBuffer::ScratchBuffer(ScratchUse use, std::size_t size) : size_(size) {
  Kept& mine = kept[static_cast<std::size_t>(use)];
  if (size > kScratchKept || mine.taken) {
    own_ = std::make_unique_for_overwrite<std::byte[]>(size);
    data_ = own_.get();
    return;
  }
  if (mine.size < size || !mine.bytes) {
    // Grown in steps, so that a thread's files of rising sizes cost a few
    // allocations, not one each.
    std::size_t grown = std::max<std::size_t>(mine.size, 4096);
    while (grown < size) grown *= 2;
    grown = std::min(grown, kScratchKept);
    mine.bytes.reset();
    mine.bytes = std::make_unique_for_overwrite<std::byte[]>(grown);
    mine.size = grown;
  }
  mine.taken = true;
  taken_ = &mine.taken;
  data_ = mine.bytes.get();
}

ScratchBuffer::~ScratchBuffer() {
  if (taken_ != nullptr) *taken_ = false;
}

}  // namespace blankfill
