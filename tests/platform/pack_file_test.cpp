// The batch record's file: written without a name, then given names.

#include "platform/pack_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file_copy.h"
#include "platform/file_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

std::span<const std::byte> Bytes(const std::string& text) { return std::as_bytes(std::span(text)); }

std::string ReadAt(const platform::PackFile& file, std::int64_t offset, std::size_t size) {
  std::string out(size, '\0');
  std::size_t count = 0;
  EXPECT_FALSE(file.Read(offset, std::as_writable_bytes(std::span(out)), count));
  out.resize(count);
  return out;
}

// Until it is named it shows nowhere, and closed unnamed it is gone; each
// name shows the one file, and a name taken already is refused.
TEST(PackFile, ShowsOnlyUnderTheNamesItIsGiven) {
  TempDir dir;
  {
    platform::PackFile unnamed;
    ASSERT_FALSE(unnamed.Create(platform::FolderAt(dir.path())));
    ASSERT_FALSE(unnamed.Write(0, Bytes("never seen")));
    EXPECT_TRUE(dir.Names().empty());
  }
  EXPECT_TRUE(dir.Names().empty());

  platform::PackFile file;
  ASSERT_FALSE(file.Create(platform::FolderAt(dir.path())));
  ASSERT_FALSE(file.Write(4, Bytes("tail")));
  ASSERT_FALSE(file.Write(0, Bytes("head")));
  EXPECT_EQ(ReadAt(file, 0, 100), "headtail");
  EXPECT_EQ(ReadAt(file, 6, 100), "il");
  ASSERT_FALSE(file.Link(platform::At(dir / "one")));
  ASSERT_FALSE(file.Link(platform::At(dir / "two")));
  WriteFile(dir / "taken", "mine");
  EXPECT_EQ(file.Link(platform::At(dir / "taken")), std::errc::file_exists);
  EXPECT_EQ(ReadFile(dir / "taken"), "mine");
  file.Close();
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"one", "two", "taken"}));
  EXPECT_EQ(ReadFile(dir / "one"), "headtail");
  struct stat st;
  ASSERT_EQ(::stat((dir / "two").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "it may hold others' content";
}

// A file copied in whole at an offset, as CopyFile copies; one larger
// than the room, or that changes while it is copied, is refused.
TEST(PackFile, CopiesAFileInAtOneInstant) {
  TempDir dir;
  WriteFile(dir / "a", "first\tfile");
  WriteFile(dir / "big", std::string(100, 'x'));
  platform::PackFile file;
  ASSERT_FALSE(file.Create(platform::FolderAt(dir.path())));
  ASSERT_FALSE(file.Write(0, Bytes("0123")));
  platform::FileStatus copied;
  ASSERT_FALSE(file.CopyIn(platform::At(dir / "a"), 4, 64, copied));
  EXPECT_EQ(copied.size, 10);
  EXPECT_EQ(ReadAt(file, 0, 100), "0123first\tfile");
  EXPECT_EQ(file.CopyIn(platform::At(dir / "big"), 14, 99, copied), std::errc::file_too_large);
  EXPECT_EQ(ReadAt(file, 0, 100), "0123first\tfile");
  EXPECT_EQ(file.CopyIn(platform::At(dir.path()), 14, 99, copied), std::errc::is_a_directory);

  bool changed = false;
  platform::SetOperationObserver([&](const platform::Operation& op) {
    if (op.kind == platform::Operation::Kind::Write && !changed) {
      changed = true;
      std::ofstream(dir / "a", std::ios::app | std::ios::binary) << "more";
    }
  });
  const auto error = file.CopyIn(platform::At(dir / "a"), 14, 64, copied);
  platform::SetOperationObserver({});
  ASSERT_TRUE(changed);
  EXPECT_EQ(error, platform::CopyError::SourceChanged);

  // One that grows far beyond the room while it is copied writes no more
  // than the room.
  changed = false;
  WriteFile(dir / "a", std::string(10, 'a'));
  platform::SetOperationObserver([&](const platform::Operation& op) {
    if (op.kind == platform::Operation::Kind::Write && !changed) {
      changed = true;
      std::ofstream(dir / "a", std::ios::app | std::ios::binary) << std::string(1 << 20, 'x');
    }
  });
  EXPECT_EQ(file.CopyIn(platform::At(dir / "a"), 100, 64, copied), platform::CopyError::SourceChanged);
  platform::SetOperationObserver({});
  ASSERT_TRUE(changed);
  platform::FileStatus status;
  ASSERT_FALSE(file.Status(status));
  EXPECT_LE(status.size, 100 + 64);
}

// Through the lock held on a file, the file copied in is the one locked,
// whatever its name leads to by then, at its size as the copy began.
TEST(PackFile, CopiesInTheLockedFileThroughItsLock) {
  TempDir dir;
  WriteFile(dir / "a", "locked\tfile");
  platform::FileLock lock;
  ASSERT_FALSE(lock.Lock(platform::At(dir / "a")));
  WriteFile(dir / "a", "locked\tfile, grown");  // the same file, written to
  WriteFile(dir / "b", "another file put in its place");
  RenameOver(dir / "b", dir / "a");
  platform::PackFile file;
  ASSERT_FALSE(file.Create(platform::FolderAt(dir.path())));
  platform::FileStatus copied;
  ASSERT_FALSE(file.CopyIn(platform::At(dir / "a"), 0, 64, copied, &lock));
  EXPECT_EQ(copied.size, 18);
  EXPECT_EQ(ReadAt(file, 0, 100), "locked\tfile, grown");
  EXPECT_EQ(file.CopyIn(platform::At(dir / "a"), 18, 8, copied, &lock), std::errc::file_too_large);

  // With no lock held, the file is opened by its name.
  lock.Unlock();
  ASSERT_FALSE(file.CopyIn(platform::At(dir / "a"), 18, 64, copied, &lock));
  EXPECT_EQ(ReadAt(file, 18, 100), "another file put in its place");
}

// A copy it makes as a backup: mode, time, and content made durable.
TEST(PackFile, TakesTheModeAndTimeOfABackup) {
  TempDir dir;
  platform::PackFile file;
  ASSERT_FALSE(file.Create(platform::FolderAt(dir.path())));
  ASSERT_FALSE(file.Write(0, Bytes("original")));
  ASSERT_FALSE(file.SetModeAndTime(0640, {1'702'203'337, 800'000'000}));
  ASSERT_FALSE(file.Flush());
  ASSERT_FALSE(file.Link(platform::At(dir / "backup")));
  platform::FileStatus status;
  ASSERT_FALSE(file.Status(status));
  EXPECT_EQ(status.size, 8);
  EXPECT_EQ(status.permissions, 0640u);
  EXPECT_EQ(Mtime(dir / "backup"), (platform::FileTime{1'702'203'337, 800'000'000}));
}

}  // namespace
}  // namespace blankfill::testing
