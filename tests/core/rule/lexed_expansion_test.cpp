#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/rule/language.h"
#include "tests/support/expand_in_pieces.h"

namespace blankfill {
namespace {

using testing::ExpandInPieces;

constexpr ExpansionRule kTwo{};
constexpr ExpansionRule kStops4{ExpansionRule::Kind::TabStops, 4, false};
constexpr ExpansionRule kInitial{ExpansionRule::Kind::Spaces, 3, true};

struct Case {
  Language language;
  ExpansionRule rule;
  std::string in, out;
};

// The expansion under a lexer, whole and cut at every place: a data tab
// stays a tab and takes the columns to the next stop, as it is drawn.
TEST(LexedExpansion, DataTabsStayAndCountTheirColumnsWhereverThePiecesEnd) {
  const Case cases[] = {
      {Language::C, kTwo, "\tx = \"a\tb\";\tc\n", "  x = \"a\tb\";  c\n"},
      {Language::C, kStops4, "s = \"a\tb\"\t;\n", "s = \"a\tb\"  ;\n"},
      {Language::C, kStops4, "\"\t\"\tx\n\ty\n", "\"\t\"   x\n    y\n"},
      {Language::Shell, kInitial, "\techo '\t'\t\\\tz\n", "   echo '\t'\t\\\tz\n"},
      {Language::Shell, kTwo, "cat <<-E\n\tbody\n\tE\n\tls\n", "cat <<-E\n\tbody\n\tE\n  ls\n"},
      {Language::Python, kStops4, "x = '''\ta\n\tb'''\n\ty\n", "x = '''\ta\n\tb'''\n    y\n"},
      {Language::None, kTwo, "\"\t\"\n", "\"  \"\n"},
      // A mark of UTF-8 before the code; UTF-16 keeps every tab.
      {Language::C, kTwo, "\xEF\xBB\xBF\t\"\t\"", "\xEF\xBB\xBF  \"\t\""},
      {Language::C, kTwo, std::string("\xFF\xFE\t\0x\0", 6), std::string("\xFF\xFE\t\0x\0", 6)},
      {Language::C, kTwo, "", ""},
      {Language::C, kTwo, "\t", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExpandInPieces(c.rule, c.in, {}, nullptr, c.language), c.out);
    for (std::size_t cut = 1; cut < c.in.size(); ++cut)
      EXPECT_EQ(ExpandInPieces(c.rule, c.in, {cut}, nullptr, c.language), c.out) << "cut at " << cut;
    std::vector<std::size_t> every;
    for (std::size_t at = 1; at < c.in.size(); ++at) every.push_back(at);
    EXPECT_EQ(ExpandInPieces(c.rule, c.in, every, nullptr, c.language), c.out) << "byte by byte";
  }
}

// A long text whose lexer holds back bytes at every piece's end: the same
// as whole, the kept tabs counted.
TEST(LexedExpansion, LongTextInBlocksIsTheSameAsWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += i % 7 == 0 ? "\ts = \"a\tb\\\"\t\";\t// c\n" : i % 5 == 0 ? "R\"x(\t)\" \t)x\"\n" : "\tint\tx;\n";
  const std::string whole = ExpandInPieces(kStops4, text, {}, nullptr, Language::C);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at < text.size(); at += 1 + at % 61) cuts.push_back(at);
  EXPECT_EQ(ExpandInPieces(kStops4, text, cuts, nullptr, Language::C), whole);
  EXPECT_NE(whole.find("\"a\tb\\\"\t\""), std::string::npos);
  EXPECT_NE(whole.find("(\t)\" \t)x"), std::string::npos);
  EXPECT_EQ(whole.find("\tint"), std::string::npos);
}

}  // namespace
}  // namespace blankfill
