// Every service of the platform layer on names that no ANSI code page
// spells, in a folder whose path is longer than MAX_PATH (260 characters).

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <system_error>

#include "platform/byte_file.h"
#include "platform/file_copy.h"
#include "platform/file_status.h"
#include "platform/file_time.h"
#include "platform/folder.h"
#include "platform/small_file.h"
#include "tests/support/names.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

// Counts repeats of the whole text, so a character of several bytes is never split; a count of
// zero or less gives an empty string.
std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Puts the separator in unconditionally, so `folder` must come without one at its end.
std::string In(const std::string& folder, const std::string& name) {
  return folder + (kWindows ? "\\" : "/") + name;
}

TEST(UnicodeNames, EveryServiceTakesThem) {
  TempDir dir;
  // Three folders of 90 characters or more each: well beyond MAX_PATH.
  std::string deep = dir.path();
  for (const char* part : {"Ελληνικά", "文件夹", "😀"}) {
    // In UTF-16 units the three names are 140, 90 and 80 long, 310 in all; in UTF-8 bytes they are
    // 220, 150 and 100, each within the 255 that common file systems allow for one name.
    deep = In(deep, Repeated(part, 10) + std::string(60, 'd'));
    MakeFolder(deep);
  }
  for (const std::string& folder : {dir.path(), deep}) {
    for (const NamedFile& file : kUnicodeNames) {
      const std::string what = std::string(file.what) + " in " + folder;
      const std::string path = In(folder, file.name);
      const std::string copy = In(folder, file.backup);
      WriteFile(path, "a\tb");
      constexpr platform::FileTime kTime{1'600'000'000, 123'456'700};
      // Set after the write, which would move the time. The fraction is a multiple of 100 ns, the
      // step of Windows file times, so it can come back exactly.
      SetMtime(path, kTime);

      platform::FileStatus status;
      ASSERT_FALSE(platform::GetFileStatus(path, status)) << what;
      EXPECT_EQ(status.kind, platform::FileKind::Regular) << what;
      EXPECT_EQ(status.size, 3) << what;
      platform::FileTime time;
      ASSERT_FALSE(platform::GetLastWriteTime(path, time)) << what;
      EXPECT_EQ(time, kTime) << what;

      platform::FileStatus copied;
      ASSERT_FALSE(platform::CopyFile(path, copy, &copied)) << what;
      EXPECT_EQ(ReadFile(copy), "a\tb") << what;
      EXPECT_EQ(Mtime(copy), kTime) << what;
      EXPECT_TRUE(platform::SameFile(copied, status)) << what;

      platform::ByteFile bytes;
      bytes.Bind(platform::At(path));
      ASSERT_FALSE(bytes.OpenForWriting()) << what;
      const std::string text = "a  b";
      EXPECT_FALSE(bytes.Write(std::as_bytes(std::span(text.data(), text.size())))) << what;
      // Set after the write and while the file is still open, so that the check of the time below
      // also shows that neither flushing nor closing moves it.
      EXPECT_FALSE(platform::SetLastWriteTime(path, {1'500'000'000, 0})) << what;
      EXPECT_FALSE(bytes.Flush()) << what;
      EXPECT_FALSE(bytes.Close()) << what;
      EXPECT_EQ(ReadFile(path), "a  b") << what;
      EXPECT_EQ(Mtime(path), (platform::FileTime{1'500'000'000, 0})) << what;

      const std::string record = In(folder, "." + std::string(file.backup) + ".record");
      ASSERT_FALSE(platform::WriteSmallFile(record, record + ".new", "kept")) << what;
      std::string read;
      ASSERT_FALSE(platform::ReadSmallFile(record, 64, read)) << what;
      EXPECT_EQ(read, "kept") << what;

      for (const std::string& name : {path, copy, record}) {
        EXPECT_FALSE(platform::RemoveFile(name)) << what;
        EXPECT_FALSE(Exists(name)) << what;
      }
      // The top folder still holds the first of the three nested folders, the innermost holds
      // nothing. A temporary file left by WriteSmallFile would show here too.
      EXPECT_EQ(NamesIn(folder).size(), folder == deep ? 0u : 1u) << what << ": nothing left";
    }
  }
}

}  // namespace
}  // namespace blankfill::testing
