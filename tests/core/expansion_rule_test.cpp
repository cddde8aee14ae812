#include "core/expansion_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace blankfill {
namespace {

using Kind = ExpansionRule::Kind;

// `size` is the interval that goes on after the last stop, 0 for none. With `relative` it is
// counted from the last stop (the + form), otherwise from column 0 (the / form).
ExpansionRule List(std::vector<int> stops, int size = 0, bool relative = false) {
  ExpansionRule rule{Kind::TabList, size, false};
  rule.stops = std::move(stops);
  rule.relative = relative;
  return rule;
}

// The tab stops as `expand -t` reads them (its checks run by hand against
// GNU expand 9.1): a number alone is every N columns however it is spelled,
// a list its columns and what follows its last.
TEST(ParseTabStops, ReadsWhatExpandTakes) {
  // A single number becomes Kind::TabStops even with a comma, / or + beside it; only two or more
  // entries make a TabList. "4,/8" therefore keeps 4 as its one stop and 8 as the interval, not as
  // a second stop.
  const struct {
    const char* text;
    ExpansionRule rule;
  } cases[] = {
      {"8", {Kind::TabStops, 8, false}},
      {"64", {Kind::TabStops, 64, false}},
      {"4,", {Kind::TabStops, 4, false}},
      {" 4", {Kind::TabStops, 4, false}},
      {"/8", {Kind::TabStops, 8, false}},
      {"+3", {Kind::TabStops, 3, false}},
      {"4,8,12", List({4, 8, 12})},
      {"4 8\t12", List({4, 8, 12})},
      {"4, 8,,12,", List({4, 8, 12})},
      {"004,8", List({4, 8})},
      {"4,/8", List({4}, 8)},
      {"4,+8", List({4}, 8, true)},
      {"2,5,/3", List({2, 5}, 3)},
      {"64,128", List({64, 128})},
      {"1,2,3,/64", List({1, 2, 3}, 64)},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto rule = ParseTabStops(c.text, problem);
    // ASSERT and not EXPECT, because the next line dereferences `rule`.
    ASSERT_TRUE(rule.has_value()) << "[" << c.text << "]: " << problem;
    EXPECT_EQ(*rule, c.rule) << "[" << c.text << "] as " << RuleOptions(*rule);
  }
}

// The checks of expand, each with what it says, and the limits of this
// program's rules: a gap of 1 to 64 columns, stops up to column 1024.
TEST(ParseTabStops, RefusesWhatExpandRefusesAndWhatIsBeyondTheLimits) {
  // Column 0 counts as the stop before the first, so "65,66" fails on the gap from 0 to 65.
  // "1000,1025" has a gap of only 25 and fails on the column limit. The twenty-digit number
  // exceeds 64 bits, yet it must be reported as typed and as beyond the last column, not as too
  // far from 4.
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"0", "a tab stop cannot be 0"},
      {"4,0,8", "a tab stop cannot be 0"},
      {"4,/0", "a tab stop cannot be 0"},
      {"+0", "a tab stop cannot be 0"},
      {"4,4", "tab stops must ascend (4 after 4)"},
      {"8,4", "tab stops must ascend (4 after 8)"},
      {"", "no tab stop given"},
      {",", "no tab stop given"},
      {" , ", "no tab stop given"},
      {"/", "'/' needs a number after it"},
      {"4,+", "'+' needs a number after it"},
      {"/8,4", "'/' may come only before the last tab stop"},
      {"4,+8,12", "'+' may come only before the last tab stop"},
      {"4,/8,/16", "'/' may come only before the last tab stop"},
      {"4//8", "'/' may come only at the start of a number"},
      {"4,++8", "'+' may come only at the start of a number"},
      {"4,+/8", "'/' may come only at the start of a number"},
      {"-4", "'-' is no part of a tab stop"},
      {"4x", "'x' is no part of a tab stop"},
      {"4;8", "';' is no part of a tab stop"},
      {"65", "65 is not in range 1 to 64"},
      {"/100", "100 is not in range 1 to 64"},
      {"4,/65", "/65 is not in range 1 to 64"},
      {"4,70", "tab stops 4 and 70 lie more than 64 columns apart"},
      {"65,66", "tab stops 0 and 65 lie more than 64 columns apart"},
      {"1000,1025", "tab stop 1025 is beyond column 1024"},
      {"4,99999999999999999999", "tab stop 99999999999999999999 is beyond column 1024"},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto rule = ParseTabStops(c.text, problem);
    // `*rule` is safe to write here because the streamed message is evaluated only when the
    // expectation fails, and then there is a rule.
    EXPECT_FALSE(rule.has_value()) << "[" << c.text << "] as " << RuleOptions(*rule);
    EXPECT_EQ(problem, c.problem) << "[" << c.text << "]";
  }
  // The largest list the limits allow.
  std::string longest;
  // Stops at 64, 128 and so on to 1024 are 16, each a full 64 columns after the one before. Every
  // entry ends in a comma, so "/64" can be appended directly.
  for (int column = 64; column <= kMaxStopColumn; column += 64) longest += std::to_string(column) + ",";
  std::string problem;
  const auto rule = ParseTabStops(longest + "/64", problem);
  ASSERT_TRUE(rule.has_value()) << problem;
  EXPECT_EQ(rule->stops.size(), 16u);
  EXPECT_EQ(MaxGrowth(*rule), 64);
}

// A list's record text, options and words, and the most a tab becomes.
TEST(ExpansionRule, AListIsWrittenAndReadBack) {
  // The growth of 10,30,+8 comes from its widest gap: 10 columns up to the first stop, 20 from 10
  // to 30, then 8 each time, so 20. In 4,/8 the stop at 4 is followed by 8, 16 and 24, so the
  // interval of 8 decides.
  const struct {
    ExpansionRule rule;
    const char* text;
    const char* options;
    const char* words;
    int growth;
  } cases[] = {
      {List({4, 8, 12}), "tab-stops 4,8,12", "--tab-stops 4,8,12",
       "spaces to the next tab stop, at columns 4, 8 and 12, then one space for each tab", 4},
      {List({4}, 8), "tab-stops 4,/8", "--tab-stops 4,/8",
       "spaces to the next tab stop, at column 4, then every 8 columns", 8},
      {List({10, 30}, 8, true), "tab-stops 10,30,+8", "--tab-stops 10,30,+8",
       "spaces to the next tab stop, at columns 10 and 30, then every 8 columns after column 30",
       20},
      {List({1, 2}), "tab-stops 1,2", "--tab-stops 1,2",
       "spaces to the next tab stop, at columns 1 and 2, then one space for each tab", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RuleText(c.rule), c.text);
    EXPECT_EQ(ParseRuleText(c.text), c.rule) << c.text;
    EXPECT_EQ(RuleOptions(c.rule), c.options);
    EXPECT_EQ(RuleWords(c.rule), c.words);
    EXPECT_EQ(MaxGrowth(c.rule), c.growth) << c.text;
    // `initial` only adds a suffix to the text and an option at the end; the stops before it must
    // read back unchanged.
    ExpansionRule initial = c.rule;
    initial.initial = true;
    EXPECT_EQ(RuleText(initial), std::string(c.text) + " initial");
    EXPECT_EQ(ParseRuleText(RuleText(initial)), initial);
    EXPECT_EQ(RuleOptions(initial), std::string(c.options) + " --initial");
  }
}

// Every record text that a pass has ever written still reads as it did;
// a list reads only in the form that RuleText writes, and nothing beyond
// the limits reads at all.
TEST(ExpansionRule, RecordTextsOfEveryKindRead) {
  // The parentheses around the rule keep the preprocessor from splitting the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(ParseRuleText("spaces 4"), (ExpansionRule{Kind::Spaces, 4, false}));
  EXPECT_EQ(ParseRuleText("tab-stops 8"), (ExpansionRule{Kind::TabStops, 8, false}));
  EXPECT_EQ(ParseRuleText("tab-stops 64 initial"), (ExpansionRule{Kind::TabStops, 64, true}));
  EXPECT_EQ(ParseRuleText("spaces 1 initial"), (ExpansionRule{Kind::Spaces, 1, true}));
  // Several of these are good input for ParseTabStops, such as "4 8", "04,8" and "/8". They are
  // refused here because RuleText would write them as "4,8" and "8", so each rule keeps a single
  // record text.
  for (const char* text :
       {"tab-stops 4, 8", "tab-stops 4 8", "tab-stops 4,8,", "tab-stops 04,8", "tab-stops /8",
        "tab-stops +8", "tab-stops 4,", "tab-stops 8,4", "tab-stops 4,70", "tab-stops 4,/0",
        "tab-stops 4,/8,/8", "spaces 4,8", "tab-stops 4,8 initial extra", "tab-stops 4,8  initial",
        "tab-stops 4,8,initial", "tab-stops 1000,1025", "tab-stops 4,+8 "})
    EXPECT_FALSE(ParseRuleText(text)) << text;
}

// A rule that counts columns in characters (a format's own, as
// reStructuredText's) is written, read back, told and said so, with
// "initial" and lines after it; no rule of spaces counts them, and nothing
// else reads as one.
// A list of some lines reads back with its lines: the record of a pass
// that converts only those finishes only those.
TEST(ExpansionRule, AListOfSomeLinesReadsBackWithItsLines) {
  ExpansionRule rule = List({4, 8, 12});
  rule.lines = {{3, 5}, {9, 9}};
  EXPECT_EQ(RuleText(rule), "tab-stops 4,8,12 lines 3-5,9");
  EXPECT_EQ(ParseRuleText("tab-stops 4,8,12 lines 3-5,9"), rule);
  rule.initial = true;
  EXPECT_EQ(ParseRuleText(RuleText(rule)), rule);
}

TEST(ExpansionRule, ARuleThatCountsCharactersIsWrittenAndReadBack) {
  ExpansionRule stops{Kind::TabStops, 8, false};
  stops.characters = true;
  ExpansionRule list = List({4}, 8);
  list.characters = true;
  list.initial = true;
  list.lines = {{3, 5}};
  const struct {
    ExpansionRule rule;
    const char* text;
    const char* options;
    const char* words;
  } cases[] = {
      {stops, "tab-stops 8 characters", "--tab-stops 8 (columns counted in characters)",
       "spaces to the next tab stop, every 8 columns, columns counted in characters"},
      {list, "tab-stops 4,/8 characters initial lines 3-5",
       "--tab-stops 4,/8 (columns counted in characters) --initial --lines 3:5",
       "spaces to the next tab stop, at column 4, then every 8 columns, columns counted in "
       "characters, in leading blanks only, on lines 3 to 5 only"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RuleText(c.rule), c.text);
    EXPECT_EQ(ParseRuleText(c.text), c.rule) << c.text;
    EXPECT_EQ(RuleOptions(c.rule), c.options);
    EXPECT_EQ(RuleWords(c.rule), c.words);
  }
  EXPECT_NE(ParseRuleText("tab-stops 8"), stops);
  for (const char* text : {"spaces 4 characters", "tab-stops 8 initial characters",
                           "tab-stops 8 characters characters", "tab-stops 8 character",
                           "tab-stops 8characters"})
    EXPECT_FALSE(ParseRuleText(text)) << text;
}

TEST(ExpansionRule, NextStopIsAsExpandPlacesIt) {
  // A column that is itself a stop moves on to the next one, so a tab always gives at least one
  // space: 4 goes to 8. Past the last stop, `list` moves one column (12 to 13), `multiples` goes
  // to the next multiple of 4 (5 to 8), and `relative` counts fours from 5 (5 to 9, then 13).
  const ExpansionRule list = List({4, 8, 12});
  const ExpansionRule multiples = List({5}, 4);
  const ExpansionRule relative = List({5}, 4, true);
  const struct {
    // The last case binds this reference to a temporary. Brace initialization of an aggregate
    // extends its life to that of the array; with a constructor in the struct it would dangle.
    const ExpansionRule& rule;
    unsigned long long column, next;
  } cases[] = {
      {list, 0, 4},       {list, 3, 4},       {list, 4, 8},         {list, 11, 12},
      {list, 12, 13},     {list, 100, 101},   {multiples, 4, 5},    {multiples, 5, 8},
      {multiples, 8, 12}, {multiples, 9, 12}, {relative, 5, 9},     {relative, 8, 9},
      {relative, 9, 13},  {relative, 12, 13}, {{Kind::TabStops, 8, false}, 9, 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextStop(c.rule, c.column), c.next) << RuleOptions(c.rule) << " at " << c.column;
}

}  // namespace
}  // namespace blankfill
