#include "platform/file_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#endif

#include <set>
#include <string>
#include <utility>

#include "platform/byte_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

using platform::FileLock;
using platform::LockError;

// A lock keeps every other lock off its file, in this process too (each
// lock is its own open file), wherever it is moved to, until it goes; it
// hinders no read or write of the file through other handles, far beyond
// the file's old end too; it leaves nothing on disk.
TEST(FileLock, KeepsOtherLocksOffItsFileAndNothingElse) {
  TempDir dir;
  WriteFile(dir / "f.txt", "content");
  WriteFile(dir / "other.txt", "other");
  platform::FileStatus status;
  ASSERT_FALSE(platform::GetFileStatus(dir / "f.txt", status));

  FileLock first;
  platform::FileStatus locked;
  ASSERT_FALSE(first.Lock(platform::At(dir / "f.txt"), &locked));
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(platform::SameFile(locked, status));
  EXPECT_EQ(locked.size, 7);

  FileLock second;
  EXPECT_EQ(second.Lock(platform::At(dir / "f.txt")), LockError::Held);
  EXPECT_FALSE(second.Held());
  EXPECT_FALSE(second.Lock(platform::At(dir / "other.txt"))) << "another file is not locked";
  second.Unlock();

  // Reads and writes through other handles, the file grown by 1 MiB.
  {
    platform::ByteFile file;
    file.Bind(platform::At(dir / "f.txt"));
    ASSERT_FALSE(file.OpenForWriting());
    const std::string block(std::size_t{1} << 20, 'x');
    EXPECT_FALSE(file.Write(std::as_bytes(std::span(block.data(), block.size()))));
    EXPECT_FALSE(file.Close());
  }
  EXPECT_EQ(FileSize(dir / "f.txt"), std::int64_t{1} << 20);
  EXPECT_EQ(ReadAt(dir / "f.txt", 0, 3), "xxx");

  FileLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(second.Lock(platform::At(dir / "f.txt")), LockError::Held) << "the moved lock still holds";
  moved.Unlock();
  EXPECT_FALSE(second.Lock(platform::At(dir / "f.txt"))) << "released, it can be taken again";
  {
    FileLock third;
    EXPECT_EQ(third.Lock(platform::At(dir / "f.txt")), LockError::Held);
  }
  second.Unlock();
  EXPECT_FALSE(FileLock().Lock(platform::At(dir / "f.txt")));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "other.txt"}));
}

// What a lock reads is the file it locked, from any offset, short only at
// its end, whatever comes to its name after; with no lock held there is
// nothing to read.
TEST(FileLock, ReadsTheFileItLockedWhateverItsNameLeadsToNow) {
  TempDir dir;
  WriteFile(dir / "f.txt", "locked content");
  FileLock lock;
  ASSERT_FALSE(lock.Lock(platform::At(dir / "f.txt")));
#ifndef _WIN32
  // (Windows keeps a file open from being replaced.)
  WriteFile(dir / "other.txt", "another file");
  RenameOver(dir / "other.txt", dir / "f.txt");
#endif

  const auto read = [&](std::int64_t offset, std::size_t size) {
    std::string text(size, '?');
    std::size_t count = 99;
    EXPECT_FALSE(lock.ReadAt(offset, std::as_writable_bytes(std::span(text)), count));
    text.resize(count);
    return text;
  };
  EXPECT_EQ(read(0, 64), "locked content");
  EXPECT_EQ(read(7, 4), "cont");
  EXPECT_EQ(read(7, 64), "content");
  EXPECT_EQ(read(14, 8), "");
  EXPECT_EQ(read(100, 8), "");
#ifndef _WIN32
  EXPECT_EQ(ReadFile(dir / "f.txt"), "another file");
#endif

  lock.Unlock();
  std::string text(4, '?');
  std::size_t count = 99;
  EXPECT_EQ(lock.ReadAt(0, std::as_writable_bytes(std::span(text)), count),
            std::errc::bad_file_descriptor);
  EXPECT_EQ(count, 0u);
}

#ifndef _WIN32
// Reads through a lock leave the file's last-access time as it was, on a
// file of the caller's own.
TEST(FileLock, ReadsLeaveTheAccessTime) {
  TempDir dir;
  WriteFile(dir / "f.txt", "content");
  const platform::FileTime old{1'600'000'000, 0};
  SetAccessTime(dir / "f.txt", old);
  FileLock lock;
  ASSERT_FALSE(lock.Lock(platform::At(dir / "f.txt")));
  std::string text(16, '?');
  std::size_t count = 0;
  ASSERT_FALSE(lock.ReadAt(0, std::as_writable_bytes(std::span(text)), count));
  EXPECT_EQ(count, 7u);
  lock.Unlock();
  EXPECT_EQ(AccessTime(dir / "f.txt").seconds, old.seconds);
}
#endif

TEST(FileLock, AMissingFileIsAnError) {
  TempDir dir;
  FileLock lock;
  EXPECT_EQ(lock.Lock(platform::At(dir / "missing")), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(lock.Held());
}

#ifndef _WIN32
// The soft limit on descriptors set to `soft` (within the hard limit) for a
// test, and put back after it.
class SoftLimit {
 public:
  explicit SoftLimit(rlim_t soft) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit");
    struct rlimit limit = saved_;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? soft : std::min(soft, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit");
  }
  ~SoftLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  SoftLimit(const SoftLimit&) = delete;
  SoftLimit& operator=(const SoftLimit&) = delete;

 private:
  struct rlimit saved_{};
};

struct rlimit CurrentLimit() {
  struct rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return limit;
}

TEST(DescriptorLimit, RaisedToWhatIsWantedWithinTheHardLimitAndNeverLowered) {
  SoftLimit low(200);
  if (CurrentLimit().rlim_cur != 200) GTEST_SKIP() << "the hard limit is below 200";
  platform::RaiseDescriptorLimit(250);
  const rlim_t hard = CurrentLimit().rlim_max;
  EXPECT_EQ(CurrentLimit().rlim_cur, std::min<rlim_t>(250, hard));
  platform::RaiseDescriptorLimit(100);
  EXPECT_EQ(CurrentLimit().rlim_cur, std::min<rlim_t>(250, hard)) << "never lowered";
  if (hard != RLIM_INFINITY && hard < (rlim_t{1} << 24)) {
    platform::RaiseDescriptorLimit(static_cast<std::size_t>(hard) + 1000);
    EXPECT_EQ(CurrentLimit().rlim_cur, hard) << "no further than the hard limit";
  }
  EXPECT_EQ(CurrentLimit().rlim_max, hard) << "the hard limit stays";
}

// The size of the process's table of descriptors (FDSize), and how many
// are open.
std::size_t TableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
  return 0;
}
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator{}));
}

// Room is made at once, as far as the soft limit allows, and no descriptor
// is left open by it.
TEST(DescriptorLimit, RoomIsMadeForTheDescriptorsAskedForUpToTheSoftLimit) {
  if (TableSize() == 0) GTEST_SKIP() << "no FDSize in /proc/self/status";
  struct Case {
    rlim_t soft;
    std::size_t asked;
    std::size_t room;  // at least
  };
  for (const Case& c : {Case{300, 100000, 300}, Case{5000, 3000, 3000}}) {
    SoftLimit limit(c.soft);
    if (CurrentLimit().rlim_cur != c.soft) GTEST_SKIP() << "the hard limit is below " << c.soft;
    const std::size_t open = OpenDescriptors();
    platform::ReserveDescriptors(c.asked);
    EXPECT_GE(TableSize(), c.room) << "soft limit " << c.soft << ", asked " << c.asked;
    EXPECT_EQ(OpenDescriptors(), open);
  }
}
#endif

}  // namespace
}  // namespace blankfill::testing
