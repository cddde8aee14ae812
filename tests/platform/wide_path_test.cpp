// The seam between the program's UTF-8 and the system's UTF-16 on Windows.

#include "platform/win32/wide_path.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "platform/byte_file.h"
#include "platform/file_copy.h"
#include "platform/file_status.h"
#include "platform/folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

// After the platform's headers: <windows.h> makes CopyFile a macro.
#include <windows.h>
#undef CopyFile

namespace blankfill::testing {
namespace {

using platform::win32::SystemPath;
using platform::win32::ToUtf8;
using platform::win32::ToWide;

TEST(WidePath, ConvertsEveryCharacterBothWays) {
  // Hex escapes fix the bytes whatever encoding the compiler reads the source in. In the last case
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"notes.txt", L"notes.txt"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xCE\x95\xCE\xBB", L"\u0395\u03BB"},
      {"\xE6\x96\x87\xE6\xA1\xA3", L"\u6587\u6863"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // one character, two UTF-16 units
  };
  for (const auto& c : cases) {
    // Starts out non-empty, so that the case of the empty string shows the output being cleared
    // and not just left alone.
    std::wstring wide = L"?";
    EXPECT_FALSE(ToWide(c.utf8, wide)) << c.utf8;
    EXPECT_EQ(wide, c.wide) << c.utf8;
    std::string utf8 = "?";
    EXPECT_FALSE(ToUtf8(c.wide, utf8)) << c.utf8;
    EXPECT_EQ(utf8, c.utf8);
  }
}

// Never a '?': what cannot be converted is an error, and the output is
// left alone.
TEST(WidePath, WhatCannotBeConvertedIsAnError) {
  // In turn: a byte that UTF-8 never uses, a lead byte followed by a plain '.', a lead byte at the
  // end of the text, the surrogate U+D800 in three bytes, and a four-byte character without its
  // last byte.
  for (const char* bad : {"\xFF", "a\xE9.txt", "\xC3", "\xED\xA0\x80", "\xF0\x9F\x98"}) {
    std::wstring wide = L"kept";
    EXPECT_EQ(ToWide(bad, wide), std::errc::illegal_byte_sequence);
    EXPECT_EQ(wide, L"kept");
  }
  // A high surrogate with no low one after it, then a low one with no high one before it.
  for (const std::wstring& bad : {std::wstring(L"\xD83D"), std::wstring(L"a\xDE00.txt")}) {
    std::string utf8 = "kept";
    EXPECT_EQ(ToUtf8(bad, utf8), std::errc::illegal_byte_sequence);
    EXPECT_EQ(utf8, "kept");
  }
}

TEST(WidePath, SystemPathsAreFullAndPrefixed) {
  wchar_t current[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  std::wstring here = current;
  // The root of a drive, such as C:\, already ends in a backslash; a second one would spoil the
  // expected path.
  if (here.back() != L'\\') here += L'\\';
  const struct {
    const char* path;
    std::wstring system;
  } cases[] = {
      {"C:\\data\\notes.txt", L"\\\\?\\C:\\data\\notes.txt"},
      {"C:/data/./old/../notes.txt", L"\\\\?\\C:\\data\\notes.txt"},
      {"\\\\server\\share\\notes.txt", L"\\\\?\\UNC\\server\\share\\notes.txt"},
      {"//server/share/notes.txt", L"\\\\?\\UNC\\server\\share\\notes.txt"},
      {"\\\\?\\C:\\a\\.\\b", L"\\\\?\\C:\\a\\.\\b"},  // taken as it stands
      {"\\\\.\\NUL", L"\\\\.\\NUL"},
      {"NUL", L"\\\\.\\NUL"},
      {"notes.txt", L"\\\\?\\" + here + L"notes.txt"},
      {"", L""},
  };
  for (const auto& c : cases) {
    std::wstring system;
    EXPECT_FALSE(SystemPath(c.path, system)) << c.path;
    EXPECT_EQ(system, c.system) << c.path;
  }
  std::wstring system = L"kept";
  EXPECT_EQ(SystemPath("C:\\\xFF.txt", system), std::errc::illegal_byte_sequence);
  EXPECT_EQ(system, L"kept");
}

// A path that is no UTF-8 reaches no system call: every service refuses it.
TEST(WidePath, EveryServiceRefusesAPathThatIsNoUtf8) {
  TempDir dir;
  WriteFile(dir / "good.txt", "x");
  const std::string bad = dir / "\xE9t\xE9.txt";  // "été" in code page 1252
  const auto illegal = std::errc::illegal_byte_sequence;
  platform::ByteFile file;
  file.Bind(platform::At(bad));
  EXPECT_EQ(file.OpenForUpdate(), illegal);
  platform::FileStatus status;
  EXPECT_EQ(platform::GetFileStatus(bad, status), illegal);
  platform::FileTime time;
  EXPECT_EQ(platform::GetLastWriteTime(bad, time), illegal);
  EXPECT_EQ(platform::SetLastWriteTime(bad, {0, 0}), illegal);
  // The bad path is tried as the target of a good source, then as the source, so each end is
  // checked by itself.
  EXPECT_EQ(platform::CopyFile(dir / "good.txt", bad), illegal);
  EXPECT_EQ(platform::CopyFile(bad, dir / "copy.txt"), illegal);
  EXPECT_EQ(platform::RemoveFile(bad), illegal);
  // Neither copy.txt nor a file under a mangled name was made, and good.txt is still there.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"good.txt"});
}

}  // namespace
}  // namespace blankfill::testing
