// The window's two text rules, on the system's own strings.

#include "ui/common/text_rules.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace blankfill {
namespace {

using testing::kWindows;

// Checks two text functions by tables: a test lists inputs with the results they must give, then
// compares them row by row. EXPECT_EQ lets the loop go on after a mismatch, and the row's name in
// the message tells which one failed. Title rows can be limited to one system, because what
// separates a folder from a file name differs between them.
struct TitleRow {
  const char* name;
  const char* program;
  const char* title;
  bool windowsOnly = false;
  bool posixOnly = false;
};

TEST(ApplicationTitle, FileNameCutAtTheFirstDotWithTheRestInLowerCase) {
  const TitleRow rows[] = {
      {"plain", "/usr/bin/blankfill", "blankfill"},
      {"upper case, extension", "/opt/BLANKFILL.EXE", "Blankfill"},
      {"cut at the first dot", "/opt/My.Tool.bin", "My"},
      {"dot in a folder", "/a.b/prog", "prog"},
      {"one letter", "X", "X"},
      {"no name before the dot", "/opt/.hidden", ""},
      {"a Windows path", "C:\\Program Files\\BlankFill\\BLANKFILL.EXE", "Blankfill", true},
      {"a drive and no folder", "C:BLANK.EXE", "Blank", true},
      {"a slash on Windows", "C:/tools/BLANK.exe", "Blank", true},
      {"a backslash on Linux is no folder", "/opt/A\\B", "A\\b", false, true},
      {"beyond ASCII, first kept", "/opt/\xC3\x89" "COLE", "\xC3\x89" "cole"},
      {"beyond ASCII, lowered", "/opt/BL\xC3\x84", "Bl\xC3\xA4"},
      // Greek, beyond code page 1252; then a first character outside the
      // Basic Multilingual Plane (two UTF-16 units), kept whole.
      {"Greek", "/opt/\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD"},
      {"outside the BMP", "/opt/\xF0\x9F\x98\x80" "AB", "\xF0\x9F\x98\x80" "ab"},
  };
  for (const TitleRow& row : rows) {
    // Skips a row bound to the other system; a row that leaves both flags out runs on both.
    if ((row.windowsOnly && !kWindows) || (row.posixOnly && kWindows)) continue;
    EXPECT_EQ(ApplicationTitle(row.program), row.title) << row.name;
  }
}

struct FullStopRow {
  const char* name;
  const char* message;
  const char* shown;
};

// The last character decides by its code: a comma (2C) or hyphen (2D) lies below the full stop
// (2E) and gets none, while a slash (2F) is just above and gets one. The last UTF-8 byte of the
// accented row, A9, must count as above too, though it is negative in a signed char.
TEST(WithFullStop, AddsAFullStopAfterACharacterAboveIt) {
  const FullStopRow rows[] = {
      {"empty", "", ""},
      {"a letter", "out of range", "out of range."},
      {"a full stop", "done.", "done."},
      {"an exclamation mark", "stop!", "stop!"},
      {"a comma", "a,", "a,"},
      {"a hyphen", "a-", "a-"},
      {"a space", "a ", "a "},
      {"a quote", "in \"x\"", "in \"x\""},
      {"a slash", "in /tmp/", "in /tmp/."},
      {"a digit", "error 5", "error 5."},
      {"beyond ASCII", "caf\xC3\xA9", "caf\xC3\xA9."},
  };
  for (const FullStopRow& row : rows) EXPECT_EQ(WithFullStop(row.message), row.shown) << row.name;
}

}  // namespace
}  // namespace blankfill
