#include "platform/folder.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

TEST(FolderOf, GivesEverythingBeforeTheLastSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
#ifdef _WIN32
      {"C:\\data\\notes.txt", "C:\\data"},
      {"C:\\notes.txt", "C:\\"},
      {"C:notes.txt", "C:"},
      {"C:/data/notes.txt", "C:/data"},
      {"\\\\server\\share\\notes.txt", "\\\\server\\share"},
      {"\\notes.txt", "\\"},
#else
      {"/data/notes.txt", "/data"},
      {"/notes.txt", "/"},
      {"data/a.b\\c", "data"},
#endif
      {"notes.txt", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FolderOf(c.path), c.folder) << "for " << c.path;
}

TEST(RemoveFile, RemovesTheNameAndTellsAMissingOne) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  EXPECT_FALSE(platform::RemoveFile(dir / "f"));
  EXPECT_FALSE(Exists(dir / "f"));
  EXPECT_EQ(platform::RemoveFile(dir / "f"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(platform::FlushFolder(dir.path()));
}

}  // namespace
}  // namespace blankfill::testing
