#include "platform/byte_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/fault_injection.h"
#include "platform/file_time.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

using platform::ByteFile;

std::string ReadAll(ByteFile& file) {
  std::string text;
  std::array<std::byte, 3> buffer;  // small, so that reads take several turns
  for (;;) {
    std::size_t count = 0;
    EXPECT_FALSE(file.Read(buffer, count));
    if (count == 0) return text;
    text.append(reinterpret_cast<const char*>(buffer.data()), count);
  }
}

std::span<const std::byte> Bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(ByteFile, BindingOpensNothing) {
  TempDir dir;
  ByteFile file;
  EXPECT_FALSE(file.IsBound());
  file.Bind(platform::At(dir / "missing"));
  EXPECT_TRUE(file.IsBound());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(Exists(dir / "missing"));
  EXPECT_EQ(file.Size(), -1);
}

TEST(ByteFile, OpenForUpdateReadsAnExistingFile) {
  TempDir dir;
  WriteFile(dir / "a", "hello, world");
  ByteFile file;
  file.Bind(platform::At(dir / "a"));
  ASSERT_FALSE(file.OpenForUpdate());
  EXPECT_EQ(file.Size(), 12);
  EXPECT_EQ(ReadAll(file), "hello, world");
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.IsOpen());
}

TEST(ByteFile, OpenForUpdateRefusesWhatItCannotUpdate) {
  TempDir dir;
  WriteFile(dir / "read-only", "x", 0444);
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
      // Read-only holds for the superuser too, who could open it otherwise.
      {"read-only", dir / "read-only", std::errc::permission_denied},
      {"folder", dir / "folder", std::errc::is_a_directory},
      // Opened without blocking, then refused: no writer will ever come.
      // Windows has no FIFOs; its NUL device is the same kind of trap.
      {"fifo", kWindows ? kDevicePath : dir / "fifo", std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ByteFile file;
    file.Bind(platform::At(c.path));
    EXPECT_EQ(file.OpenForUpdate(), c.error);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.LastError(), c.error);
    EXPECT_EQ(file.Size(), -1);
  }
}

// The pass rewrites in place: writes go over the old bytes from the start,
// and SetEnd drops what is left beyond the last one.
TEST(ByteFile, OpenForWritingRewritesInPlaceAndSetEndCutsTheRest) {
  TempDir dir;
  WriteFile(dir / "f", "old content");
  ByteFile file;
  file.Bind(platform::At(dir / "f"));
  ASSERT_FALSE(file.OpenForWriting());
  EXPECT_EQ(file.Size(), 11);
  EXPECT_EQ(ReadFile(dir / "f"), "old content");
  EXPECT_FALSE(file.Write(Bytes("fresh")));
  EXPECT_EQ(file.Position(), 5);
  EXPECT_EQ(ReadFile(dir / "f"), "freshontent");
  EXPECT_FALSE(file.StartWriteBack());
  ASSERT_FALSE(file.SetEnd());
  EXPECT_EQ(file.Size(), 5);
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(ReadFile(dir / "f"), "fresh");
}

// The pass sets the time by path before it flushes and closes the file it
// wrote. Windows stamps a file anew when a handle that wrote to it is
// closed, unless the time was set through that handle; Wine does not, so
// there this shows the contract, not that rule.
TEST(ByteFile, ATimeSetByPathWhileTheFileIsOpenOutlastsItsFlushAndClose) {
  TempDir dir;
  WriteFile(dir / "f", "old");
  ByteFile file;
  file.Bind(platform::At(dir / "f"));
  ASSERT_FALSE(file.OpenForWriting());
  EXPECT_FALSE(file.Write(Bytes("new content")));
  const platform::FileTime time{1'700'000'000, 0};
  ASSERT_FALSE(platform::SetLastWriteTime(dir / "f", time));
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(Mtime(dir / "f"), time);
  EXPECT_EQ(ReadFile(dir / "f"), "new content");
}

TEST(ByteFile, OpenForWritingRefusesWhatItCannotWriteAndMakesNothing) {
  TempDir dir;
  WriteFile(dir / "read-only", "keep me", 0444);
  const struct {
    const char* name;
    std::errc error;
  } cases[] = {{"missing", std::errc::no_such_file_or_directory},
               {"read-only", std::errc::permission_denied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteFile file;
    file.Bind(platform::At(dir / c.name));
    EXPECT_EQ(file.OpenForWriting(), c.error);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.SetEnd(), std::errc::bad_file_descriptor);
    EXPECT_EQ(file.Flush(), std::errc::bad_file_descriptor);
  }
  EXPECT_EQ(ReadFile(dir / "read-only"), "keep me");
  EXPECT_FALSE(Exists(dir / "missing"));
}

TEST(ByteFile, OperationsOnAClosedFileFailAndAreRecorded) {
  TempDir dir;
  ByteFile file;
  file.Bind(platform::At(dir / "a"));
  std::array<std::byte, 4> buffer;
  std::size_t count = 99;
  EXPECT_EQ(file.Read(buffer, count), std::errc::bad_file_descriptor);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(file.Write(Bytes("x")), std::errc::bad_file_descriptor);
  EXPECT_EQ(file.Close(), std::errc::bad_file_descriptor);
  EXPECT_EQ(file.LastError(), std::errc::bad_file_descriptor);
  EXPECT_FALSE(Exists(dir / "a"));
}

TEST(ByteFile, TheFaultSeamFailsTheArmedOperationOnly) {
  TempDir dir;
  WriteFile(dir / "a", "abc");
  ByteFile file;
  file.Bind(platform::At(dir / "a"));
  platform::FailAt(1);
  EXPECT_EQ(file.OpenForUpdate(), std::errc::io_error);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.OpenForUpdate());
  EXPECT_EQ(ReadAll(file), "abc");
  platform::FailAt(0);
}

TEST(ByteFile, MovingHandsOverTheOpenFile) {
  TempDir dir;
  WriteFile(dir / "a", "abc");
  ByteFile first;
  first.Bind(platform::At(dir / "a"));
  ASSERT_FALSE(first.OpenForUpdate());
  ByteFile second = std::move(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  EXPECT_EQ(ReadAll(second), "abc");
}

}  // namespace
}  // namespace blankfill::testing
