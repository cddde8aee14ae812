#pragma once

// A set of threads that share the items of one piece of work at a time
// (the batch's stages, each run over all files of a group before the next
// begins), and a thread that runs a task beside its caller (a group's
// stages, while the next group is examined).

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
  // `threads` at most, the caller's among them: 1 (or 0) makes no thread
  // and runs everything on the caller's. A thread is made when a piece of
  // work first has an item for it, and kept until the pool goes: a pool
  // kept for a whole command makes its threads once.
  explicit WorkPool(unsigned threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  unsigned Threads() const { return threads_; }

  // Calls work(i) once for every i below `count`, each on one of the pool's
  // threads or the caller's, in no set order, and returns once every call
  // has returned. What a call throws is rethrown here once all are done (the
  // first, should several throw); the items not yet begun are then skipped.
  // Where the system makes no more threads, those there are do the work.
  // Several callers may share the pool at once (groups of a batch, each on
  // its own thread): each works on its own piece, and the pool's threads on
  // the oldest piece that has items left, so that the threads of a process
  // stay as many as its cores however many pieces are under way. A call
  // from inside an item, of this pool or another, runs too (its caller
  // alone works on it where every thread of the pool is busy).
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& work);

 private:
  // One caller's work.
  struct Piece {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t count = 0;
    std::size_t next = 0;   // the first item not yet taken
    std::size_t busy = 0;   // threads running its items
    std::exception_ptr failure;
  };
  void Serve();
  // Takes a run of the piece's items and runs it, with `held` locked
  // before and after.
  void Take(Piece& piece, std::unique_lock<std::mutex>& held);
  // The oldest piece with items not yet taken, or none.
  Piece* Open() const;

  unsigned threads_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
  std::vector<Piece*> pieces_;  // under way, oldest first
  bool stopping_ = false;
};

// One thread beside the caller's, which runs one task at a time: a stage
// that goes on while the caller goes on with the next. Its thread is made
// by the first task and kept for the next ones.
class SideThread {
 public:
  SideThread() = default;
  ~SideThread();  // waits for the task under way
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Runs `task` on the thread; the task before it must have been waited for.
  void Start(std::function<void()> task);
  // Waits for the task started last to end, and rethrows what it threw.
  // Returns at once where no task is under way.
  void Wait();

 private:
  void Serve();

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> task_;
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The number of threads for a batch asked for `jobs` (0: every core the
// system counts).
unsigned ThreadsFor(unsigned jobs);

}  // namespace blankfill
