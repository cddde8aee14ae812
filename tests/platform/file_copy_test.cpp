#include "platform/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/fault_injection.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

using platform::CopyFile;

TEST(CopyFile, CopiesContentPermissionsAndTimeToTheNanosecond) {
  TempDir dir;
  const std::string content("a\tb\0\xff\r\n", 7);
  WriteFile(dir / "from", content, 0750);
  const platform::FileTime time{1'700'000'001, 123'456'789};
  SetMtime(dir / "from", time);

  platform::FileStatus copied;
  ASSERT_FALSE(CopyFile(dir / "from", dir / "to", &copied));
  EXPECT_EQ(ReadFile(dir / "to"), content);
  EXPECT_EQ(Permissions(dir / "to"), 0750u);
  EXPECT_EQ(Mtime(dir / "to"), time);
  EXPECT_EQ(copied.size, 7);
  EXPECT_EQ(copied.lastWrite, time);
  EXPECT_EQ(ReadFile(dir / "from"), content);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"from", "to"}));
}

TEST(CopyFile, ReplacesAnExistingTarget) {
  TempDir dir;
  WriteFile(dir / "from", "new");
  WriteFile(dir / "to", "an older and longer content");
  ASSERT_FALSE(CopyFile(dir / "from", dir / "to"));
  EXPECT_EQ(ReadFile(dir / "to"), "new");
}

TEST(CopyFile, KeepsAReadOnlyTarget) {
  TempDir dir;
  WriteFile(dir / "from", "new");
  WriteFile(dir / "to", "old", 0444);
  EXPECT_EQ(CopyFile(dir / "from", dir / "to").value(), EACCES);
  EXPECT_EQ(ReadFile(dir / "to"), "old");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"from", "to"}));
}

TEST(CopyFile, AReadOnlySourceGivesAReadOnlyCopy) {
  TempDir dir;
  WriteFile(dir / "from", "x", 0444);
  ASSERT_FALSE(CopyFile(dir / "from", dir / "to"));
  EXPECT_EQ(Permissions(dir / "to"), 0444u);
  EXPECT_EQ(ReadFile(dir / "to"), "x");
}

TEST(CopyFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const struct {
    const char* name;
    int error;
  } cases[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"fifo", EINVAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CopyFile(dir / c.name, dir / "to").value(), c.error);
    EXPECT_FALSE(Exists(dir / "to"));
  }
}

TEST(CopyFile, AFailureAtAnyStepKeepsTheEarlierCopyWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "from", "the new content");
  WriteFile(dir / "to", "the earlier copy");
  platform::FailAt(0);
  ASSERT_FALSE(CopyFile(dir / "from", dir / "probe"));
  const auto operations = platform::OperationCount();
  ASSERT_GT(operations, 5);
  ASSERT_EQ(::unlink((dir / "probe").c_str()), 0);

  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " fails");
    WriteFile(dir / "to", "the earlier copy");
    platform::FailAt(n);
    const auto error = CopyFile(dir / "from", dir / "to");
    platform::FailAt(0);
    EXPECT_TRUE(error);
    const std::string to = ReadFile(dir / "to");
    // The last step, flushing the folder, fails after the rename: the new
    // copy is in place, whole, but not known to be on disk.
    EXPECT_TRUE(to == "the earlier copy" || to == "the new content") << to;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"from", "to"}));
  }
}

}  // namespace
}  // namespace blankfill::testing
