#include "platform/folder.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide_path.h"
#else
#include <unistd.h>
#endif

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

namespace blankfill::testing {
namespace {

// A folder below another is opened from the one above, never through a
// link, and is refused when it is not the folder it was said to be.
TEST(FolderHandle, OpensAFolderBelowOnlyAsItIs) {
  TempDir dir;
  MakeFolder(dir / "sub");
  MakeFolder(dir / "other");
  WriteFile(dir / "file", "x");
  const platform::FolderRef top = platform::FolderAt(dir.path());
  platform::FolderRef sub;
  ASSERT_FALSE(platform::FolderHandle::OpenIn(top, "sub", dir / "sub", sub));
  EXPECT_EQ(sub->Path(), dir / "sub");
  platform::FolderRef other;
  ASSERT_FALSE(platform::FolderHandle::OpenIn(top, "other", dir / "other", other));
  EXPECT_FALSE(platform::SameFile(sub->Status(), other->Status()));

  platform::FolderRef refused;
  EXPECT_EQ(platform::FolderHandle::OpenIn(top, "file", dir / "file", refused),
            std::errc::not_a_directory);
  EXPECT_EQ(platform::FolderHandle::OpenIn(top, "missing", dir / "missing", refused),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::FolderHandle::OpenIn(top, "other", dir / "other", refused, &sub->Status()),
            platform::FolderError::Replaced);
  for (const char* name : {"..", ".", "sub/..", ""})
    EXPECT_EQ(platform::FolderHandle::OpenIn(top, name, dir / name, refused),
              std::errc::invalid_argument)
        << name;
  EXPECT_FALSE(refused);
#ifndef _WIN32
  ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);
  EXPECT_EQ(platform::FolderHandle::OpenIn(top, "link", dir / "link", refused),
            std::errc::too_many_symbolic_link_levels);
  // Named, a link to a folder is followed.
  EXPECT_FALSE(platform::FolderHandle::Open(dir / "link", refused));
#endif
}

#ifdef _WIN32
// On Windows a folder held cannot be renamed: its path keeps naming it.
TEST(FolderHandle, AFolderHeldCannotBeRenamed) {
  TempDir dir;
  MakeFolder(dir / "d");
  {
    const platform::FolderRef held = platform::FolderAt(dir / "d");
    std::wstring from, to;
    ASSERT_FALSE(platform::win32::SystemPath(dir / "d", from));
    ASSERT_FALSE(platform::win32::SystemPath(dir / "moved", to));
    const bool moved = ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
    // Wine keeps no such rule (its folders are the host's): there the test
    // says so instead of failing.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (moved && ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
      ::MoveFileExW(to.c_str(), from.c_str(), 0);
      GTEST_SKIP() << "Wine lets a folder held without FILE_SHARE_DELETE be renamed";
    }
    EXPECT_FALSE(moved);
  }
  EXPECT_TRUE(Exists(dir / "d"));
}
#else

// Files named one after another in one folder share its handle while the
// path leads to that folder; once it leads to another, the file is placed
// in that one.
TEST(FilePlace, FilesOfOneFolderShareItsHandleWhileItsPathLeadsToIt) {
  TempDir dir;
  MakeFolder(dir / "d");
  WriteFile(dir / "d/f.txt", "mine");
  WriteFile(dir / "d/g.txt", "mine too");
  platform::FilePlace first, second, third, elsewhere;
  ASSERT_FALSE(platform::PlaceOf(dir / "d/f.txt", first));
  ASSERT_FALSE(platform::PlaceOf(dir / "d/g.txt", second, &first.folder));
  EXPECT_EQ(second.folder, first.folder);
  EXPECT_EQ(second.name, "g.txt");
  EXPECT_EQ(second.shown, dir / "d/g.txt");
  MakeFolder(dir / "e");
  ASSERT_FALSE(platform::PlaceOf(dir / "e/../d/g.txt", elsewhere, &first.folder));
  EXPECT_NE(elsewhere.folder, first.folder) << "another path: a handle of its own";

  RenameOver(dir / "d", dir / "moved");
  MakeFolder(dir / "d");
  WriteFile(dir / "d/g.txt", "another");
  ASSERT_FALSE(platform::PlaceOf(dir / "d/g.txt", third, &first.folder));
  EXPECT_NE(third.folder, first.folder);
  platform::FileStatus status;
  ASSERT_FALSE(platform::GetFileStatus(third, status));
  EXPECT_EQ(status.size, 7) << "the file in the folder the path leads to now";
}

// A file's place is reached through its folder's handle: the folder's path
// renamed, the place still names the file in it.
TEST(FilePlace, FollowsItsFolderNotItsPath) {
  TempDir dir;
  MakeFolder(dir / "d");
  WriteFile(dir / "d/f.txt", "mine");
  const platform::FilePlace place = platform::At(dir / "d/f.txt");
  EXPECT_EQ(place.name, "f.txt");
  EXPECT_EQ(place.shown, dir / "d/f.txt");
  RenameOver(dir / "d", dir / "moved");
  MakeFolder(dir / "d");
  WriteFile(dir / "d/f.txt", "another");
  platform::FileStatus status;
  ASSERT_FALSE(platform::GetFileStatus(place, status));
  EXPECT_EQ(status.size, 4);
  const platform::FilePlace beside = platform::Beside(place, "f.bak");
  EXPECT_EQ(beside.shown, dir / "d/f.bak");
  ASSERT_FALSE(platform::CopyFile(place, beside));
  EXPECT_EQ(ReadFile(dir / "moved/f.bak"), "mine");
  EXPECT_FALSE(Exists(dir / "d/f.bak"));
}
#endif

}  // namespace
}  // namespace blankfill::testing
