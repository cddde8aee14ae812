#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/byte_file.h"
#include "tests/support/temp_dir.h"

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
  ASSERT_FALSE(first.Lock(dir / "f.txt", &locked));
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(platform::SameFile(locked, status));
  EXPECT_EQ(locked.size, 7);

  FileLock second;
  EXPECT_EQ(second.Lock(dir / "f.txt"), LockError::Held);
  EXPECT_FALSE(second.Held());
  EXPECT_FALSE(second.Lock(dir / "other.txt")) << "another file is not locked";
  second.Unlock();

  // Reads and writes through other handles, the file grown by 1 MiB.
  {
    platform::ByteFile file;
    file.Bind(dir / "f.txt");
    ASSERT_FALSE(file.OpenForWriting());
    const std::string block(std::size_t{1} << 20, 'x');
    EXPECT_FALSE(file.Write(std::as_bytes(std::span(block.data(), block.size()))));
    EXPECT_FALSE(file.Close());
  }
  EXPECT_EQ(FileSize(dir / "f.txt"), std::int64_t{1} << 20);
  EXPECT_EQ(ReadAt(dir / "f.txt", 0, 3), "xxx");

  FileLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(second.Lock(dir / "f.txt"), LockError::Held) << "the moved lock still holds";
  moved.Unlock();
  EXPECT_FALSE(second.Lock(dir / "f.txt")) << "released, it can be taken again";
  {
    FileLock third;
    EXPECT_EQ(third.Lock(dir / "f.txt"), LockError::Held);
  }
  second.Unlock();
  EXPECT_FALSE(FileLock().Lock(dir / "f.txt"));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "other.txt"}));
}

TEST(FileLock, AMissingFileIsAnError) {
  TempDir dir;
  FileLock lock;
  EXPECT_EQ(lock.Lock(dir / "missing"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace blankfill::testing
