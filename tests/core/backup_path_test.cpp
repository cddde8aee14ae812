#include "core/backup_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace blankfill {
namespace {

using testing::kWindows;

struct Case {
  const char* path;
  const char* backup;
};

void ExpectBackups(const PathStyle& style, std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(BackupPath(c.path, style), c.backup) << "for " << c.path;
}

TEST(BackupPath, PosixPaths) {
  ExpectBackups(kPosixPathStyle, {
                                     {"/data/notes.txt", "/data/notes.bak"},
                                     {"/data/Makefile", "/data/Makefile.bak"},
                                     {"/old.files/readme", "/old.files/readme.bak"},
                                     {"/data/a.tar.gz", "/data/a.tar.bak"},
                                     {"/data/.cfg", "/data/.bak"},
                                     {"/data/notes.", "/data/notes.bak"},
                                     {"notes.txt", "notes.bak"},
                                     {"notes", "notes.bak"},
                                     {"/data/notes.bak", "/data/notes.bak"},
                                     // A backslash is an ordinary character.
                                     {"/data/a.b\\c", "/data/a.bak"},
                                     // UTF-8: no byte of "é" is ASCII.
                                     {"/d\xc3\xa9j\xc3\xa0.vu/x", "/d\xc3\xa9j\xc3\xa0.vu/x.bak"},
                                 });
}

TEST(BackupPath, WindowsPaths) {
  ExpectBackups(WindowsPathStyle(), {
                                        {"C:\\data\\notes.txt", "C:\\data\\notes.bak"},
                                        {"C:\\data\\Makefile", "C:\\data\\Makefile.bak"},
                                        {"C:\\old.files\\readme", "C:\\old.files\\readme.bak"},
                                        {"C:\\data\\a.tar.gz", "C:\\data\\a.tar.bak"},
                                        {"C:\\data\\.cfg", "C:\\data\\.bak"},
                                        {"C:\\data\\notes.", "C:\\data\\notes.bak"},
                                        {"C:notes", "C:notes.bak"},
                                        {"D.x:notes", "D.x:notes.bak"},
                                        // UTF-8, as paths are on Windows too: no
                                        // byte of a character beyond ASCII is "\"
                                        // or ".".
                                        {"C:\\Ελληνικά\\文档.txt", "C:\\Ελληνικά\\文档.bak"},
                                        {"C:\\old.文\\readme", "C:\\old.文\\readme.bak"},
                                        {"C:\\v1.😀\\a.b.😀", "C:\\v1.😀\\a.b.bak"},
                                    });
}

// The system's own style reads UTF-8 paths whole. Read with the lead bytes
// of a double-byte code page instead, the last byte of "文" (0x87) would
// take the "\" after it for its trail byte.
// On Windows "/" separates as "\\" does: a dot in a folder's name never
// counts, whichever separator follows it.
TEST(BackupPath, TheNativeStyleTakesEverySeparatorOfTheSystem) {
  if (!kWindows) GTEST_SKIP() << "\"/\" is the only separator on POSIX";
  EXPECT_EQ(BackupPath("C:/old.files/readme"), "C:/old.files/readme.bak");
  EXPECT_EQ(BackupPath("C:\\data/a.tar.gz"), "C:\\data/a.tar.bak");
  EXPECT_EQ(FileNameOf("C:/data/notes.txt"), "notes.txt");
}

TEST(BackupPath, TheNativeStyleReadsUtf8) {
  const char* path = kWindows ? "C:\\old.文\\readme" : "/old.文/readme";
  EXPECT_EQ(BackupPath(path), std::string(path) + ".bak");
  EXPECT_EQ(BackupPath("C:\\old.文\\readme", WindowsPathStyle(IsShiftJisLeadByte)), "C:\\old.bak");
}

TEST(BackupPath, ADoubleByteTrailByteIsNoSeparator) {
  // 0x95 0x5C is one Shift-JIS character whose trail byte is "\".
  ExpectBackups(WindowsPathStyle(IsShiftJisLeadByte),
                {
                    {"C:\\v1.\x95\x5C", "C:\\v1.bak"},
                    {"C:\\data\\\x95\x5C.txt", "C:\\data\\\x95\x5C.bak"},
                    {"C:\\a.b\\\x95\x5C", "C:\\a.b\\\x95\x5C.bak"},
                    // A lone lead byte at the end stands for itself.
                    {"C:\\x.\x95", "C:\\x.bak"},
                });
  // In a single-byte code page the same bytes are two characters.
  EXPECT_EQ(BackupPath("C:\\v1.\x95\x5C", WindowsPathStyle()), "C:\\v1.\x95\x5C.bak");
}

TEST(FileNameOf, TakesWhatFollowsTheLastDelimiter) {
  const struct {
    const char* path;
    PathStyle style;
    const char* name;
  } cases[] = {
      {"/data/notes.txt", kPosixPathStyle, "notes.txt"},
      {"notes.txt", kPosixPathStyle, "notes.txt"},
      {"/data/a\\b", kPosixPathStyle, "a\\b"},
      {"C:\\data\\notes.txt", WindowsPathStyle(), "notes.txt"},
      {"C:notes", WindowsPathStyle(), "notes"},
      {"C:\\\x95\x5C", WindowsPathStyle(IsShiftJisLeadByte), "\x95\x5C"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path, c.style), c.name) << "for " << c.path;
}

}  // namespace
}  // namespace blankfill
