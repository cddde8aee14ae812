#include "core/rule/tab_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/pass_record.h"
#include "core/tab_scan.h"
#include "tests/support/encoded_text.h"
#include "tests/support/expand_in_pieces.h"
#include "tests/support/places.h"
#include "tests/support/temp_dir.h"

namespace blankfill {
namespace {

using testing::ExpandInPieces;

ExpansionRule On(std::vector<LineRange> lines, ExpansionRule rule = {}) {
  rule.lines = std::move(lines);
  return rule;
}

struct Case {
  const char* what;
  Language language;
  ExpansionRule rule;
  std::string in, out;
};

// A rule of some lines converts the tabs on them and leaves every other
// line byte for byte, whole and cut at every place; the lexer reads the
// whole text, so a line converted inside a literal that began above keeps
// its data tab.
TEST(TabClassifier, OnlyTheLinesAskedForAreConvertedWhereverThePiecesEnd) {
  const ExpansionRule stops4{ExpansionRule::Kind::TabStops, 4};
  const std::vector<Case> cases = {
      {"the middle line", Language::None, On({{2, 2}}), "a\tb\n\tc\n\td\n", "a\tb\n  c\n\td\n"},
      {"first and last", Language::None, On({{1, 1}, {3, 3}}), "\ta\n\tb\n\tc", "  a\n\tb\n  c"},
      {"a range past the end", Language::None, On({{2, 99}}), "\ta\n\tb\n", "\ta\n  b\n"},
      {"CR LF lines", Language::None, On({{2, 2}}), "\ta\r\n\tb\r\n\tc\r\n", "\ta\r\n  b\r\n\tc\r\n"},
      {"tab stops on a line", Language::None, On({{1, 1}}, stops4), "ab\tc\nab\tc\n", "ab  c\nab\tc\n"},
      {"no line of the text", Language::None, On({{7, 9}}), "\ta\n\tb\n", "\ta\n\tb\n"},
      {"inside a raw string begun above", Language::C, On({{2, 4}}),
       "auto s = R\"(\n\tx\n)\";\n\ty();\n", "auto s = R\"(\n\tx\n)\";\n  y();\n"},
      {"a here-document's body", Language::Shell, On({{2, 2}, {4, 4}}),
       "cat <<EOF\n\ta\nEOF\n\techo \"\tq\"\n", "cat <<EOF\n\ta\nEOF\n  echo \"\tq\"\n"},
      {"Markdown's tab stops, a code block's tab", Language::Markdown,
       FormatRule(Language::Markdown, On({{1, 3}})), "a\tb\n\n\tco\tde\n\tc\n",
       "a   b\n\n    co\tde\n\tc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExpandInPieces(c.rule, c.in, {}, nullptr, c.language), c.out);
    for (std::size_t cut = 1; cut < c.in.size(); ++cut)
      EXPECT_EQ(ExpandInPieces(c.rule, c.in, {cut}, nullptr, c.language), c.out) << "cut at " << cut;
    std::vector<std::size_t> every;
    for (std::size_t cut = 1; cut < c.in.size(); ++cut) every.push_back(cut);
    EXPECT_EQ(ExpandInPieces(c.rule, c.in, every, nullptr, c.language), c.out) << "byte by byte";
  }
}

// A long text in blocks, against the plain reference: the same bytes.
TEST(TabClassifier, ALongTextMatchesTheReference) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += (i % 3 == 0 ? "\tx\ty\n" : "ab\tc\n");
  ExpansionRule rule{ExpansionRule::Kind::TabStops, 8};
  rule.lines = {{1, 1}, {10, 20}, {2000, 2100}, {4999, 6000}};
  std::vector<std::size_t> cuts;
  for (std::size_t at = 4093; at < text.size(); at += 4093) cuts.push_back(at);
  EXPECT_EQ(ExpandInPieces(rule, text, cuts), testing::ConvertedBy(rule, Encoding::Bytes, text));
}

// The check that keeps a file untouched: with lines, only a tab of layout
// on them counts, and data tabs are told only on them.
TEST(TabClassifier, AScanCountsOnlyTheTabsOnTheLines) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a.c", "\tint a;\nchar* s = \"x\ty\";\nint b;\n\tint c;\n");
  struct Row {
    std::vector<LineRange> lines;
    bool holdsTab;
    std::uint64_t dataTabs;
  } rows[] = {
      {{}, true, 1}, {{{3, 3}}, false, 0}, {{{2, 3}}, false, 1}, {{{4, 4}}, true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(LinesText(row.lines));
    TabScan scan;
    ASSERT_FALSE(ScanFile(platform::At(dir / "a.c"), scan, DataTabs::Kept, true, {}, row.lines));
    EXPECT_EQ(scan.holdsTab, row.holdsTab);
    EXPECT_EQ(scan.dataTabs, row.dataTabs);
  }
}

// The record's text of lines, and back.
TEST(TabClassifier, LinesAsTheRecordWritesThem) {
  EXPECT_EQ(NormalizedLines({{9, 9}, {3, 5}, {6, 7}, {12, 11}, {4, 4}}),
            (std::vector<LineRange>{{3, 7}, {9, 9}}));
  ExpansionRule rule{ExpansionRule::Kind::TabStops, 4, true};
  rule.lines = {{3, 5}, {9, 9}};
  EXPECT_EQ(RuleText(rule), "tab-stops 4 initial lines 3-5,9");
  EXPECT_EQ(ParseRuleText(RuleText(rule)), rule);
  EXPECT_EQ(RuleOptions(rule), "--tab-stops 4 --initial --lines 3:5 --lines 9:9");
  EXPECT_EQ(RuleWords(rule), "spaces to the next tab stop, every 4 columns, in leading blanks only, "
                             "on lines 3 to 5 and 9 only");
  rule.lines = {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}, {11, 11}};
  EXPECT_EQ(RuleOptions(rule), "--tab-stops 4 --initial --lines 1:1 --lines 3:3 --lines 5:5 "
                               "--lines 7:7 and 2 more --lines");
  for (const char* bad : {"", "0", "3-3", "5-3", "3,4", "3-5,5", "3,,4", "03", "3-", "-3", "3 4", "x"}) {
    EXPECT_FALSE(ParseLinesText(bad)) << bad;
    EXPECT_FALSE(ParseRuleText(std::string("spaces 2 lines ") + bad)) << bad;
  }
  // The most ranges, of the largest numbers, with long names: a record
  // still, that reads back.
  PassRecord record{std::string(255, 'a'), std::string(255, 'b'), 1, {}, {}, DataTabs::Kept};
  for (std::uint64_t i = 0; i < kMaxLineRanges; ++i)
    record.rule.lines.push_back({UINT64_MAX - 4 * kMaxLineRanges + 4 * i, UINT64_MAX - 4 * kMaxLineRanges + 4 * i + 2});
  const std::string text = FormatRecord(record);
  EXPECT_LE(text.size(), kMaxRecordSize);
  EXPECT_EQ(ParseRecord(text), record);
  record.rule.lines.push_back({UINT64_MAX, UINT64_MAX});
  EXPECT_FALSE(ParseRecord(FormatRecord(record)));
  EXPECT_EQ(ParseLinesText("3,5-9,18446744073709551615"),
            (std::vector<LineRange>{{3, 3}, {5, 9}, {18446744073709551615u, 18446744073709551615u}}));
}

}  // namespace
}  // namespace blankfill
