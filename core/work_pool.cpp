#include "core/work_pool.h"

#include <algorithm>
#include <utility>

namespace blankfill {

WorkPool::WorkPool(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { Serve(); });
}

WorkPool::~WorkPool() {
  {
    const std::lock_guard held(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Takes items of the current work until none is left, with `held` locked
// between items.
void WorkPool::Take(std::unique_lock<std::mutex>& held) {
  ++busy_;
  while (next_ < count_) {
    // Runs of neighbouring items, so that threads work apart: a list's
    // neighbours share a folder, whose lock the system takes for each name
    // made, renamed or removed in it.
    const std::size_t first = next_;
    const std::size_t run = std::max<std::size_t>(1, (count_ - first) / (2 * Threads()));
    const std::size_t end = std::min(count_, first + run);
    next_ = end;
    const auto* work = work_;
    held.unlock();
    std::exception_ptr failed;
    try {
      for (std::size_t item = first; item < end; ++item) (*work)(item);
    } catch (...) {
      failed = std::current_exception();
    }
    held.lock();
    if (failed) {
      if (!failure_) failure_ = failed;
      next_ = count_;
    }
  }
  if (--busy_ == 0) done_.notify_all();
}

void WorkPool::Serve() {
  std::unique_lock held(lock_);
  std::size_t seen = generation_;
  for (;;) {
    wake_.wait(held, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    Take(held);
  }
}

void WorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::unique_lock held(lock_);
  work_ = &work;
  count_ = count;
  next_ = 0;
  failure_ = nullptr;
  ++generation_;
  if (!workers_.empty() && count > 1) wake_.notify_all();
  Take(held);
  done_.wait(held, [&] { return busy_ == 0; });
  work_ = nullptr;
  count_ = 0;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

unsigned ThreadsFor(unsigned jobs) {
  if (jobs > 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace blankfill
