#include "core/work_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace blankfill::testing {
namespace {

using namespace std::chrono_literals;

// The pieces of work a thread has taken part in: a thread kept by its pool
// remembers the ones before, a thread made again starts at none.
thread_local int worksSeen = 0;

// Holds each caller until `count` have arrived, or a while has passed
// (false: fewer threads ever came at once).
class Meeting {
 public:
  explicit Meeting(int count) : count_(count) {}
  bool Arrive() {
    std::unique_lock held(lock_);
    if (++arrived_ == count_) all_.notify_all();
    return all_.wait_for(held, 20s, [&] { return arrived_ >= count_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable all_;
  int count_;
  int arrived_ = 0;
};

// A piece of work of one item runs on the caller's thread alone, and makes
// none; one with an item for each thread has them all at once, and the
// next piece finds the same threads, kept.
TEST(WorkPool, MakesItsThreadsForTheFirstWorkThatHasItemsForThemAndKeepsThem) {
  WorkPool pool(4);
  std::thread::id ran;
  pool.ForEach(1, [&](std::size_t) { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, std::this_thread::get_id());
  std::map<std::thread::id, int> atFirst;  // each thread's count at the first piece
  for (int piece = 1; piece <= 3; ++piece) {
    SCOPED_TRACE(piece);
    Meeting meeting(4);
    std::mutex lock;
    std::map<std::thread::id, int> seen;
    pool.ForEach(4, [&](std::size_t) {
      const bool met = meeting.Arrive();
      const std::lock_guard held(lock);
      EXPECT_TRUE(met) << "the four items did not run at once";
      seen[std::this_thread::get_id()] = worksSeen++;
    });
    EXPECT_EQ(seen.size(), 4u);
    for (const auto& [thread, count] : seen) {
      if (piece == 1) {
        atFirst[thread] = count;
        continue;
      }
      const auto first = atFirst.find(thread);
      ASSERT_NE(first, atFirst.end()) << "a thread that the first piece had not";
      EXPECT_EQ(count, first->second + piece - 1) << "a thread made again";
    }
  }
}

// What an item throws comes out of ForEach once every item under way has
// returned, and the pool serves the next piece.
TEST(WorkPool, RethrowsWhatAnItemThrewAndServesTheNextWork) {
  WorkPool pool(3);
  std::atomic<int> running{0};
  EXPECT_THROW(pool.ForEach(100,
                            [&](std::size_t i) {
                              ++running;
                              std::this_thread::sleep_for(1ms);
                              if (i == 5) throw std::runtime_error("item 5");
                              --running;
                            }),
               std::runtime_error);
  const int left = running.load();  // the throwing item never came back down
  EXPECT_EQ(left, 1);
  std::atomic<int> done{0};
  pool.ForEach(50, [&](std::size_t) { ++done; });
  EXPECT_EQ(done.load(), 50);
}

// Two callers share one pool at once: their pieces go on together (an item
// of each meets the other's), every item of each runs once, what one
// piece throws comes out of its own call only, and no more threads work
// than the pool's and the two callers'.
TEST(WorkPool, ServesSeveralCallersAtOnce) {
  WorkPool pool(4);
  Meeting meeting(2);
  std::mutex lock;
  std::set<std::thread::id> ran;
  std::atomic<bool> met{true};
  std::array<std::vector<std::atomic<int>>, 2> runs{std::vector<std::atomic<int>>(200),
                                                     std::vector<std::atomic<int>>(200)};
  std::array<std::thread::id, 2> callers;
  std::array<bool, 2> threw{false, false};
  std::array<std::thread, 2> threads;
  for (std::size_t k = 0; k < 2; ++k)
    threads[k] = std::thread([&, k] {
      callers[k] = std::this_thread::get_id();
      try {
        pool.ForEach(200, [&, k](std::size_t i) {
          if (i == 0 && !meeting.Arrive()) met = false;
          ++runs[k][i];
          {
            const std::lock_guard held(lock);
            ran.insert(std::this_thread::get_id());
          }
          std::this_thread::sleep_for(100us);
          if (k == 1 && i == 150) throw std::runtime_error("item 150");
        });
      } catch (const std::runtime_error&) {
        threw[k] = true;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(met) << "one caller's piece waited for the other's";
  EXPECT_FALSE(threw[0]);
  EXPECT_TRUE(threw[1]);
  for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(runs[0][i].load(), 1) << i;
  EXPECT_EQ(runs[1][150].load(), 1);
  for (std::size_t i = 0; i < 200; ++i) EXPECT_LE(runs[1][i].load(), 1) << i;
  std::size_t workers = 0;
  for (const std::thread::id id : ran) workers += id != callers[0] && id != callers[1];
  EXPECT_LE(workers, 3u);
  // The pool goes on serving once both are done.
  std::atomic<int> done{0};
  pool.ForEach(50, [&](std::size_t) { ++done; });
  EXPECT_EQ(done.load(), 50);
}

// A task runs beside its caller, which goes on until it waits; what the
// task threw comes out of Wait; the next task runs on the same thread; and
// the thread's end waits for the task under way.
TEST(SideThread, RunsEachTaskBesideItsCallerOnOneThreadKept) {
  std::atomic<bool> finished{false};
  std::atomic<bool> release{false};
  bool released = false;
  int seenByThird = -1;
  {
    SideThread side;
    side.Wait();  // nothing under way
    std::thread::id first;
    side.Start([&] {
      first = std::this_thread::get_id();
      ++worksSeen;
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
      released = release;
    });
    release = true;  // the task waits for this: Start returned before it ended
    side.Wait();
    EXPECT_TRUE(released);
    EXPECT_NE(first, std::this_thread::get_id());
    side.Start([] { throw std::runtime_error("the task's"); });
    EXPECT_THROW(side.Wait(), std::runtime_error);
    side.Wait();  // thrown once
    side.Start([&] {
      seenByThird = worksSeen;
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
  }
  EXPECT_EQ(seenByThird, 1) << "the third task ran on a thread of its own";
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace blankfill::testing
