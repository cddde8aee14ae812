// How names are printed: git's rule for a path, by a table of names, and
// against git itself on real files in a work tree.

#include "core/quote_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_output.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

TEST(QuoteName, ByGitsRule) {
  const struct {
    std::string name;
    std::string listed;  // NameQuoting::WhereNeeded
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"sub/with space.c", "sub/with space.c"},
      {"", ""},
      {"x\ny.txt", "\"x\\ny.txt\""},
      {"tab\there", "\"tab\\there\""},
      {"esc\x1b[31mred.txt", "\"esc\\033[31mred.txt\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\a\b\v\f\r", "\"\\a\\b\\v\\f\\r\""},
      {"del\x7f", "\"del\\177\""},
      {"\x01\x1f", "\"\\001\\037\""},
      // Valid UTF-8 beyond ASCII as it is (core.quotePath=false).
      {"\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"},
      {"\xe6\x96\x87\xf0\x9f\x98\x80", "\xe6\x96\x87\xf0\x9f\x98\x80"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      // C1 controls as UTF-8 (U+0085, U+009B, the escape's 8-bit form): each byte.
      {"nel\xc2\x85", "\"nel\\302\\205\""},
      {"csi\xc2\x9b" "31m", "\"csi\\302\\23331m\""},
      // Bytes that are not UTF-8, each in octal, what follows afresh.
      {"\xff.txt", "\"\\377.txt\""},
      {"\xc3(", "\"\\303(\""},
      {"cut\xe6\x96", "\"cut\\346\\226\""},
      {"\xc0\xaf", "\"\\300\\257\""},              // an overlong "/"
      {"\xed\xa0\x80", "\"\\355\\240\\200\""},     // a surrogate
      {"\xf4\x90\x80\x80", "\"\\364\\220\\200\\200\""},  // beyond U+10FFFF
      {"\xc3\xa9\xff", "\"\xc3\xa9\\377\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteName(c.name, NameQuoting::WhereNeeded, Backslash::Escaped), c.listed) << c.name;
    // Between quotes always: an ordinary name as messages always showed it.
    const std::string always = c.listed != c.name ? c.listed : "\"" + c.name + "\"";
    EXPECT_EQ(QuoteName(c.name, NameQuoting::Always, Backslash::Escaped), always) << c.name;
  }
}

// On Windows a backslash is the separator, printed as it is; the control
// characters are quoted as anywhere.
TEST(QuoteName, ABackslashAsTheSeparator) {
  const struct {
    std::string name, listed, always;
  } cases[] = {
      {"D:\\src\\tree\\a.c", "D:\\src\\tree\\a.c", "\"D:\\src\\tree\\a.c\""},
      {"tree\\x\ny.txt", "\"tree\\x\\ny.txt\"", "\"tree\\x\\ny.txt\""},
      {"tree\\esc\x1b.txt", "\"tree\\esc\\033.txt\"", "\"tree\\esc\\033.txt\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteName(c.name, NameQuoting::WhereNeeded, Backslash::Separator), c.listed) << c.name;
    EXPECT_EQ(QuoteName(c.name, NameQuoting::Always, Backslash::Separator), c.always) << c.name;
  }
  EXPECT_EQ(QuotedName("a\nb"), "\"a\\nb\"");
  EXPECT_EQ(QuotedName("a\\b"), kWindows ? "\"a\\b\"" : "\"a\\\\b\"");
}

#ifndef _WIN32
// git as the oracle: each name a file in a work tree, listed by
// `git ls-files`. A name whose bytes beyond ASCII are all valid UTF-8 and
// no C1 control is compared with core.quotePath=false; one whose bytes
// beyond ASCII are all quoted, with core.quotePath=true (octal for each).
TEST(QuoteName, AsGitListsNames) {
  TempDir dir;
  const std::string root = dir / "repo";
  const struct {
    std::string name;
    bool plainUtf8;
  } cases[] = {
      {"plain.txt", true},           {"x\ny.txt", true},         {"tab\there.txt", true},
      {"esc\x1b[31mred.txt", true},  {"say \"hi\".txt", true},   {"back\\slash.txt", true},
      {"bell\a\b\v\f\r.txt", true},  {"del\x7f.txt", true},      {"ctl\x01\x1f.txt", true},
      {"\xc3\xa9t\xc3\xa9.txt", true}, {"\xe6\x96\x87.txt", true}, {"sp ace.txt", true},
      {"\xff.txt", false},           {"nel\xc2\x85.txt", false}, {"cut\xe6\x96.txt", false},
      {"\xc0\xaf.txt", false},
  };
  Output("mkdir '" + root + "' && cd '" + root + "' && git init -q && echo ok");
  for (const auto& c : cases) WriteFile(root + "/" + c.name, "a\tb\n");
  Output("cd '" + root + "' && git add -A && echo ok");
  for (const bool plainUtf8 : {true, false}) {
    const std::string listed = Output("cd '" + root + "' && git -c core.quotePath=" +
                                   (plainUtf8 ? "false" : "true") + " ls-files");
    std::set<std::string> lines;
    for (std::size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1)
      lines.insert(listed.substr(at, end - at));
    for (const auto& c : cases) {
      if (c.plainUtf8 != plainUtf8) continue;
      const std::string line = QuoteName(c.name, NameQuoting::WhereNeeded, Backslash::Escaped);
      EXPECT_EQ(lines.count(line), 1u) << "[" << c.name << "] as " << line << " not in\n" << listed;
    }
  }
}
#endif

}  // namespace
}  // namespace blankfill::testing
