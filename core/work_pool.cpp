#include "core/work_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace blankfill {

WorkPool::WorkPool(unsigned threads) : threads_(std::max(threads, 1u)) {}

WorkPool::~WorkPool() {
  {
    const std::lock_guard held(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

WorkPool::Piece* WorkPool::Open() const {
  for (Piece* piece : pieces_)
    if (piece->next < piece->count) return piece;
  return nullptr;
}

void WorkPool::Take(Piece& piece, std::unique_lock<std::mutex>& held) {
  // Runs of neighbouring items, so that threads work apart: a list's
  // neighbours share a folder, whose lock the system takes for each name
  // made, renamed or removed in it.
  const std::size_t first = piece.next;
  const std::size_t run = std::max<std::size_t>(1, (piece.count - first) / (2 * threads_));
  const std::size_t end = std::min(piece.count, first + run);
  piece.next = end;
  ++piece.busy;
  const auto* work = piece.work;
  held.unlock();
  std::exception_ptr failed;
  try {
    for (std::size_t item = first; item < end; ++item) (*work)(item);
  } catch (...) {
    failed = std::current_exception();
  }
  held.lock();
  if (failed) {
    if (!piece.failure) piece.failure = failed;
    piece.next = piece.count;
  }
  if (--piece.busy == 0 && piece.next >= piece.count) done_.notify_all();
}

// A worker's loop: runs of the oldest piece that has items left.
void WorkPool::Serve() {
  std::unique_lock held(lock_);
  for (;;) {
    Piece* piece = nullptr;
    wake_.wait(held, [&] { return stopping_ || (piece = Open()) != nullptr; });
    if (stopping_) return;
    Take(*piece, held);
  }
}

void WorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::unique_lock held(lock_);
  // The threads this work has items for, made before it is announced: a
  // new one waits on the lock, then finds the pieces there are.
  const std::size_t wanted = std::min<std::size_t>(threads_, count) - 1;
  try {
    while (workers_.size() < wanted) workers_.emplace_back([this] { Serve(); });
  } catch (const std::system_error&) {
    threads_ = static_cast<unsigned>(workers_.size()) + 1;
  }
  Piece piece;
  piece.work = &work;
  piece.count = count;
  pieces_.push_back(&piece);
  if (!workers_.empty() && count > 1) wake_.notify_all();
  while (piece.next < piece.count) Take(piece, held);
  done_.wait(held, [&] { return piece.busy == 0; });
  pieces_.erase(std::find(pieces_.begin(), pieces_.end(), &piece));
  if (piece.failure) std::rethrow_exception(piece.failure);
}

SideThread::~SideThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock held(lock_);
    done_.wait(held, [&] { return !busy_; });
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SideThread::Start(std::function<void()> task) {
  {
    const std::lock_guard held(lock_);
    task_ = std::move(task);
    failure_ = nullptr;
    busy_ = true;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (...) {
      const std::lock_guard held(lock_);
      task_ = nullptr;
      busy_ = false;
      throw;
    }
  }
  wake_.notify_one();
}

void SideThread::Wait() {
  std::unique_lock held(lock_);
  done_.wait(held, [&] { return !busy_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void SideThread::Serve() {
  std::unique_lock held(lock_);
  for (;;) {
    wake_.wait(held, [&] { return stopping_ || task_; });
    if (stopping_) return;
    std::function<void()> task = std::exchange(task_, nullptr);
    held.unlock();
    std::exception_ptr failed;
    try {
      task();
    } catch (...) {
      failed = std::current_exception();
    }
    task = nullptr;  // what it holds goes before the task is told done
    held.lock();
    failure_ = failed;
    busy_ = false;
    done_.notify_all();
  }
}

unsigned ThreadsFor(unsigned jobs) {
  if (jobs > 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace blankfill
