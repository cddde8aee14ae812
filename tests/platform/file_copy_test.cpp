#include "platform/file_copy.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef CopyFile
#else
#include <sys/stat.h>
#endif

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "platform/fault_injection.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

using platform::CopyFile;

// Windows keeps times in steps of 100 ns, and of the permission bits only
// whether a file is read-only (0444 or 0666).
TEST(CopyFile, CopiesContentPermissionsAndTimeToTheNanosecond) {
  TempDir dir;
  const std::string content("a\tb\0\xff\r\n", 7);
  WriteFile(dir / "from", content, 0750);
  const platform::FileTime time{1'700'000'001, kWindows ? 123'456'700 : 123'456'789};
  SetMtime(dir / "from", time);

  platform::FileStatus copied;
  ASSERT_FALSE(CopyFile(dir / "from", dir / "to", &copied));
  EXPECT_EQ(ReadFile(dir / "to"), content);
  EXPECT_EQ(Permissions(dir / "to"), AsStored(0750));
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
  EXPECT_EQ(CopyFile(dir / "from", dir / "to"), std::errc::permission_denied);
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

#ifdef _WIN32
// Copies `from`, given `attributes`, to a fresh `to`, and gives the copy's
// attributes.
DWORD AttributesOfACopy(const TempDir& dir, DWORD attributes) {
  WriteFile(dir / "from", "x");
  EXPECT_TRUE(::SetFileAttributesA((dir / "from").c_str(), attributes));
  ::SetFileAttributesA((dir / "to").c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileA((dir / "to").c_str());
  EXPECT_FALSE(CopyFile(dir / "from", dir / "to"));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"from", "to"}));
  const DWORD copied = ::GetFileAttributesA((dir / "to").c_str());
  ::SetFileAttributesA((dir / "from").c_str(), FILE_ATTRIBUTE_NORMAL);
  return copied;
}

// The attributes travel with the copy, as with the system's copy; the
// temporary file's own "hidden" does not.
TEST(CopyFile, CopiesTheHiddenAndReadOnlyAttributesOnWindows) {
  TempDir dir;
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                                 DWORD{FILE_ATTRIBUTE_READONLY}}) {
    SCOPED_TRACE(attributes);
    EXPECT_EQ(AttributesOfACopy(dir, attributes) & kKept, attributes & kKept);
  }
}

TEST(CopyFile, CopiesAHiddenReadOnlyFileAsOneOnWindows) {
  if (UnderWine())
    GTEST_SKIP() << "Wine keeps \"hidden\" in an extended attribute, which it cannot write on a "
                    "read-only file: there no file is both";
  TempDir dir;
  constexpr DWORD kBoth = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(AttributesOfACopy(dir, kBoth) & kBoth, kBoth);
}

TEST(CopyFile, CopiesTheArchiveAttributeOnWindows) {
  if (UnderWine()) GTEST_SKIP() << "Wine shows every file with the archive attribute";
  TempDir dir;
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_ARCHIVE}}) {
    SCOPED_TRACE(attributes);
    EXPECT_EQ(AttributesOfACopy(dir, attributes) & FILE_ATTRIBUTE_ARCHIVE,
              attributes & FILE_ATTRIBUTE_ARCHIVE);
  }
}
#endif

TEST(CopyFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  TempDir dir;
  MakeFolder(dir / "folder");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
#endif
  const struct {
    const char* what;
    std::string path;
    std::errc error;
  } cases[] = {
      {"missing", dir / "missing", std::errc::no_such_file_or_directory},
      {"folder", dir / "folder", std::errc::is_a_directory},
      // Windows has no FIFOs; its NUL device is the same kind of trap.
      {"fifo", kWindows ? kDevicePath : dir / "fifo", std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CopyFile(c.path, dir / "to"), c.error);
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
  RemovePath(dir / "probe");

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

// A copy is a copy of its source at one instant, or none: a source written
// to, or given another time or mode, while it is copied fails the copy, and
// an earlier copy stays as it was. The change is made by the observer, after
// the first bytes have gone into the copy.
TEST(CopyFile, ASourceThatChangesWhileItIsCopiedFailsTheCopyAndKeepsTheEarlierOne) {
  TempDir dir;
  const std::string from = dir / "from";
  const struct {
    const char* what;
    bool windows;  // whether Windows lets it happen while the source is copied
    std::function<void()> change;
  } cases[] = {
      {"appended", false, [&] { std::ofstream(from, std::ios::app | std::ios::binary) << "more"; }},
      {"its time set", true, [&] { SetMtime(from, {1'600'000'000, 0}); }},
      // Only the change time tells of this one.
      {"its mode changed", true, [&] { SetPermissions(from, 0444); }},
  };
  for (const auto& c : cases) {
    if (kWindows && !c.windows) continue;
    SCOPED_TRACE(c.what);
    WriteFile(from, "the new content");
    SetMtime(from, {1'700'000'000, 0});
    WriteFile(dir / "to", "the earlier copy");
    bool changed = false;
    platform::SetOperationObserver([&](const platform::Operation& op) {
      if ((op.kind == platform::Operation::Kind::Write ||
           op.kind == platform::Operation::Kind::Copy) && !changed) {
        changed = true;
        c.change();
      }
    });
    const auto error = CopyFile(from, dir / "to");
    platform::SetOperationObserver({});
    ASSERT_TRUE(changed);
    EXPECT_EQ(error, platform::CopyError::SourceChanged) << error.message();
    EXPECT_EQ(ReadFile(dir / "to"), "the earlier copy");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"from", "to"}));
    SetPermissions(from, 0644);
  }
}

// What the caller checks just before the copy is moved into place can still
// refuse it; the earlier copy stays then.
TEST(CopyFile, ACheckBeforeThePlacementCanRefuseTheCopy) {
  TempDir dir;
  WriteFile(dir / "from", "the new content");
  WriteFile(dir / "to", "the earlier copy");
  platform::FileStatus seen;
  const auto error = CopyFile(dir / "from", dir / "to", nullptr,
                              [&](const platform::FileStatus& copied) {
                                seen = copied;
                                return std::make_error_code(std::errc::operation_canceled);
                              });
  EXPECT_EQ(error, std::errc::operation_canceled);
  EXPECT_EQ(seen.size, 15);
  EXPECT_EQ(ReadFile(dir / "to"), "the earlier copy");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"from", "to"}));
}

}  // namespace
}  // namespace blankfill::testing
