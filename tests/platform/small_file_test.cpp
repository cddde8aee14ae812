#include "platform/small_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <set>
#include <string>

#include "platform/fault_injection.h"
#include "platform/folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

TEST(SmallFile, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "r", "an older record");
  WriteFile(dir / "r.new", "left behind by a crash");
  ASSERT_FALSE(platform::WriteSmallFile(dir / "r", dir / "r.new", "new\ncontent\n"));
  EXPECT_EQ(ReadFile(dir / "r"), "new\ncontent\n");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"r"});

  std::string read;
  ASSERT_FALSE(platform::ReadSmallFile(dir / "r", 64, read));
  EXPECT_EQ(read, "new\ncontent\n");
}

// A failure at any step leaves the file as it was and removes the
// temporary one.
TEST(SmallFile, AFailureAtAnyStepKeepsTheEarlierContent) {
  std::int64_t steps = 0;
  {
    TempDir dir;
    platform::FailAt(0);
    ASSERT_FALSE(platform::WriteSmallFile(dir / "r", dir / "r.new", "later"));
    steps = platform::OperationCount();
  }
  // Before the rename the file keeps its earlier content, after it the new;
  // never anything else, and every failure is told.
  bool replaced = false;
  for (std::int64_t n = 1; n <= steps; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(steps) + " fails");
    TempDir dir;
    WriteFile(dir / "r", "earlier");
    platform::FailAt(n);
    EXPECT_TRUE(platform::WriteSmallFile(dir / "r", dir / "r.new", "later"));
    platform::FailAt(0);
    const std::string content = ReadFile(dir / "r");
    if (n == 1 || !replaced)
      EXPECT_TRUE(content == "earlier" || (n > 1 && content == "later")) << content;
    else
      EXPECT_EQ(content, "later") << "the earlier content came back";
    replaced = content == "later";
    EXPECT_EQ(dir.Names(), std::set<std::string>{"r"});
  }
}

// A symbolic link planted at the temporary name is not followed.
TEST(SmallFile, DoesNotWriteThroughALinkAtTheTemporaryName) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links takes a privilege on Windows";
#else
  TempDir dir;
  WriteFile(dir / "victim", "keep me");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "r.new").c_str()), 0);
  EXPECT_EQ(platform::WriteSmallFile(dir / "r", dir / "r.new", "x").value(), ELOOP);
  EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
  EXPECT_FALSE(Exists(dir / "r"));
#endif
}

// A symbolic link at the name itself is replaced, not written through.
TEST(SmallFile, ReplacesALinkAtTheName) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links takes a privilege on Windows";
#else
  TempDir dir;
  WriteFile(dir / "victim", "keep me");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "r").c_str()), 0);
  ASSERT_FALSE(platform::WriteSmallFile(dir / "r", dir / "r.new", "x"));
  EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
  EXPECT_EQ(ReadFile(dir / "r"), "x");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"r", "victim"}));
#endif
}

// A symbolic link at the name is not read through, wherever it leads.
TEST(SmallFile, ReadingDoesNotFollowALink) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links takes a privilege on Windows";
#else
  TempDir dir;
  WriteFile(dir / "elsewhere", "a record");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "r").c_str()), 0);
  std::string read = "untouched";
  platform::FileOwner owner{"untouched"};
  EXPECT_EQ(platform::ReadSmallFile(dir / "r", 64, read, &owner),
            std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(read, "untouched");
  EXPECT_EQ(owner.id, "untouched");
#endif
}

TEST(SmallFile, ReadingRefusesWhatIsMissingOrTooLarge) {
  TempDir dir;
  WriteFile(dir / "big", std::string(100, 'x'));
  std::string read = "untouched";
  EXPECT_EQ(platform::ReadSmallFile(dir / "missing", 64, read), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::ReadSmallFile(dir / "big", 64, read), std::errc::file_too_large);
  EXPECT_TRUE(platform::ReadSmallFile(dir.path(), 64, read));
  EXPECT_EQ(read, "untouched");
}

// A name of exactly the folder's limit can be made, one byte more cannot.
TEST(MaxNameLength, IsTheLongestNameTheFolderTakes) {
  TempDir dir;
  const std::size_t max = platform::MaxNameLength(dir.path());
  EXPECT_GE(max, 14u);
  WriteFile(dir / std::string(max, 'n'), "x");
  EXPECT_THROW(WriteFile(dir / std::string(max + 1, 'n'), "x"), std::exception);
}

}  // namespace
}  // namespace blankfill::testing
