#pragma once

// The rule a pass expands tabs by, chosen once and carried as data: by the
// job, by the batch, and by the record of an unfinished pass, so that a pass
// cut short is finished by the rule it began with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blankfill {

// A run of a text's lines, counted from 1, both ends included.
struct LineRange {
  std::uint64_t first = 1;
  std::uint64_t last = 1;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct ExpansionRule {
  enum class Kind {
    Spaces,    // each tab becomes `size` spaces
    TabStops,  // each tab becomes the spaces up to the next multiple of `size` columns
    // Each tab becomes the spaces up to the next of `stops`; past the last,
    // up to the next multiple of `size` columns (`relative`: of `size`
    // columns after the last stop), or one space where `size` is 0, as
    // `expand -t 4,8,12` (`-t 4,/8`, `-t 4,+8`) does.
    TabList,
  };
  Kind kind = Kind::Spaces;
  int size = 2;
  // Only the tabs among a line's leading blanks (the tabs and spaces before
  // its first other character) are converted; the others stay tabs.
  bool initial = false;
  // Under TabList: the stops' columns, ascending, two or more (or one with
  // a `size`); empty for the other kinds.
  std::vector<int> stops{};
  bool relative = false;  // under TabList with a `size` only
  // Where not empty, only the tabs on these lines are converted, by the
  // rule above; every other line keeps every byte. Ascending and apart
  // (each range begins at least two lines after the one before ends), as
  // NormalizedLines leaves them. Empty: every line.
  std::vector<LineRange> lines{};
  // Under TabStops and TabList: columns counted in characters (code points),
  // each one column whatever its width, as docutils counts them
  // (str.expandtabs); else by the width people see (CharWidth,
  // column_expand.h). Only a format's own rule counts so (FormatRule).
  bool characters = false;

  friend bool operator==(const ExpansionRule&, const ExpansionRule&) = default;
};

// The limits of `size`, both included; under TabList, those of each gap
// between stops (the first counted from column 0) and of `size` but for 0.
inline constexpr int kMinRuleSize = 1;
inline constexpr int kMaxRuleSize = 64;
// The largest column of a stop in a tab list.
inline constexpr int kMaxStopColumn = 1024;

// The default, two spaces each tab: the window's rule, and the only one that
// takes the fast road of ExpandTabs.
inline bool IsDefault(const ExpansionRule& rule) { return rule == ExpansionRule{}; }

// The most units a tab becomes under `rule`, and so how much larger than
// its input an expansion may be: at least 2, the default's room. For a tab
// list, its largest gap.
int MaxGrowth(const ExpansionRule& rule);

// The column that a tab at `column` goes to under a rule that counts
// columns (TabStops or TabList).
unsigned long long NextStop(const ExpansionRule& rule, unsigned long long column);

// The tab stops as `expand -t` takes them: "N" (every N columns), a list
// of columns "4,8,12" (commas or blanks between them), its last prefixed
// "/N" (then every multiple of N) or "+N" (every N after the last stop).
// One stop alone, "/N" or "+N" alone is every N columns: a TabStops rule
// (size 1 to 64); else a TabList. Gives nothing, and in `problem` why, for
// a stop that is 0, stops that do not ascend, a '/' or '+' anywhere but
// before the last stop, any other character, no stop at all, or a gap or
// column beyond the limits above.
std::optional<ExpansionRule> ParseTabStops(std::string_view text, std::string& problem);

// `ranges` sorted, with those that overlap or touch made one, and any whose
// first line lies after its last left out.
std::vector<LineRange> NormalizedLines(std::vector<LineRange> ranges);

// Whether `line` lies in one of `ranges` (as NormalizedLines leaves them).
bool InLines(const std::vector<LineRange>& ranges, std::uint64_t line);

// The most ranges of lines a rule holds, so that the record of a pass that
// converts only some lines stays small (kMaxRecordSize, pass_record.h).
inline constexpr std::size_t kMaxLineRanges = 4096;

// The lines as a record holds them, "3-5,9,12-40", and back; ParseLinesText
// gives nothing for any other text, for ranges not as NormalizedLines
// leaves them, or for more than kMaxLineRanges.
std::string LinesText(const std::vector<LineRange>& ranges);
std::optional<std::vector<LineRange>> ParseLinesText(std::string_view text);

// The rule as the record of an unfinished pass holds it, "spaces 4",
// "tab-stops 8", "tab-stops 8 initial", "tab-stops 4,8,12", "tab-stops
// 4,/8", "tab-stops 4,+8 initial", "tab-stops 8 characters" (columns
// counted in characters, before " initial"), each followed by " lines 3-5,9" for a
// rule of some lines only ("spaces 2 lines 7"), and back. ParseRuleText
// gives nothing for any other text (a list only as RuleText writes it), or
// a size or a list beyond the limits. A blankfill that knows no lines
// refuses a rule with them, and so the record, rather than convert every
// line.
std::string RuleText(const ExpansionRule& rule);
std::optional<ExpansionRule> ParseRuleText(std::string_view text);

// The rule as the options that choose it: "--spaces 4",
// "--tab-stops 8 --initial", "--tab-stops 4,8,12", "--spaces 2 --lines
// 3:5 --lines 9:9" (past four ranges, "and 12 more --lines"); a rule that
// counts characters, which no option chooses, says so after its size
// ("--tab-stops 8 (columns counted in characters)").
std::string RuleOptions(const ExpansionRule& rule);

// The rule in words, for the window: "two spaces for each tab", "4 spaces
// for each tab", "spaces to the next tab stop, every 8 columns", "spaces to
// the next tab stop, at columns 4, 8 and 12, then one space for each tab"
// (", then every 8 columns", ", then every 8 columns after column 12"),
// followed by ", columns counted in characters" for a rule that counts
// them, ", in leading blanks only" for an initial rule, and ", on
// lines 3 to 5 and 9 only" for a rule of some lines (past four ranges,
// "and 12 more runs of lines").
std::string RuleWords(const ExpansionRule& rule);

}  // namespace blankfill
