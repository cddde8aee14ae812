#pragma once

// A fixed set of threads that share the items of one piece of work at a
// time: the batch's stages, each run over all files of a group before the
// next begins.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace blankfill {

class WorkPool {
 public:
  // `threads` in all, the caller's among them: 1 (or 0) makes no thread and
  // runs everything on the caller's.
  explicit WorkPool(unsigned threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls work(i) once for every i below `count`, each on one of the pool's
  // threads or the caller's, in no set order, and returns once every call
  // has returned. What a call throws is rethrown here once all are done (the
  // first, should several throw); the items not yet begun are then skipped.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& work);

 private:
  void Serve();
  void Take(std::unique_lock<std::mutex>& held);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t busy_ = 0;       // threads inside the current piece of work
  std::size_t generation_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
};

// The number of threads for a batch asked for `jobs` (0: every core the
// system counts).
unsigned ThreadsFor(unsigned jobs);

}  // namespace blankfill
