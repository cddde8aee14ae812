#include "core/expansion_rule.h"

#include <algorithm>
#include <charconv>

namespace blankfill {
namespace {

constexpr std::string_view kSpaces = "spaces";
constexpr std::string_view kTabStops = "tab-stops";
constexpr std::string_view kInitial = "initial";
constexpr std::string_view kLines = "lines";
constexpr std::string_view kCharacters = "characters";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The list and what follows it as "4,8,12", "4,/8", "4,+8".
std::string ListText(const ExpansionRule& rule) {
  std::string text;
  for (const int stop : rule.stops) text += (text.empty() ? "" : ",") + std::to_string(stop);
  // A size of 0 means that no repeating stops follow the list.
  if (rule.size > 0) text += std::string(rule.relative ? ",+" : ",/") + std::to_string(rule.size);
  return text;
}

}  // namespace

// The widest step a single tab can take, from which TabExpander::Room sizes its buffer. For
// 4,20,/8 the gaps are 4 and 16 and the size is 8, so the result is 16. It is never below 2, even
// for a size of 1.
int MaxGrowth(const ExpansionRule& rule) {
  int most = rule.size;
  if (rule.kind == ExpansionRule::Kind::TabList)
    for (std::size_t i = 0; i < rule.stops.size(); ++i)
      most = std::max(most, rule.stops[i] - (i > 0 ? rule.stops[i - 1] : 0));
  return std::max(most, 2);
}

unsigned long long NextStop(const ExpansionRule& rule, unsigned long long column) {
  const auto size = static_cast<unsigned long long>(rule.size);
  if (rule.kind != ExpansionRule::Kind::TabList) return column + size - column % size;
  // Finds the first stop strictly beyond the column, so a tab that starts on a stop moves on to
  // the next one.
  const auto next = std::upper_bound(rule.stops.begin(), rule.stops.end(), column);
  if (next != rule.stops.end()) return static_cast<unsigned long long>(*next);
  if (size == 0) return column + 1;
  // Past the last stop, multiples count from column 0 or from that stop. At column 4, the list
  // 4,/8 leads to 8 and 4,+8 to 12. The subtraction cannot wrap, since the column has reached the
  // last stop here.
  const unsigned long long from = rule.relative ? static_cast<unsigned long long>(rule.stops.back()) : 0;
  return column + size - (column - from) % size;
}

// Reads one value per round, then judges the values together. Each failure sets `problem` before
// returning nothing; success leaves it alone. Separators may repeat, so "4,,8" reads as "4,8".
std::optional<ExpansionRule> ParseTabStops(std::string_view text, std::string& problem) {
  std::vector<int> values;
  char prefix = 0;  // of the last value read: '/', '+' or none
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ',' || IsBlank(c)) {
      ++at;
      continue;
    }
    // A value is about to start although the previous one had a prefix, so that one was not the
    // last.
    if (prefix != 0) {
      problem = std::string("'") + prefix + "' may come only before the last tab stop";
      return std::nullopt;
    }
    if (c == '/' || c == '+') {
      prefix = c;
      ++at;
    }
    const std::size_t digits = at;
    // The value sticks at one past the limit, so a long run of digits cannot overflow and is still
    // refused below.
    long long value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
      value = std::min<long long>(value * 10 + (text[at] - '0'), kMaxStopColumn + 1);
    if (at < text.size() && (text[at] == '/' || text[at] == '+')) {
      problem = std::string("'") + text[at] + "' may come only at the start of a number";
      return std::nullopt;
    }
    if (at < text.size() && text[at] != ',' && !IsBlank(text[at])) {
      problem = std::string("'") + text[at] + "' is no part of a tab stop";
      return std::nullopt;
    }
    // Only a prefix can lead here without digits: any other character was refused just above.
    if (at == digits) {
      problem = std::string("'") + prefix + "' needs a number after it";
      return std::nullopt;
    }
    if (value == 0) {
      problem = "a tab stop cannot be 0";
      return std::nullopt;
    }
    if (value > kMaxStopColumn) {
      // Quotes the digits as typed, because `value` may have been capped.
      problem = "tab stop " + std::string(text.substr(digits, at - digits)) + " is beyond column " +
                std::to_string(kMaxStopColumn);
      return std::nullopt;
    }
    values.push_back(static_cast<int>(value));
  }
  if (values.empty()) {
    problem = "no tab stop given";
    return std::nullopt;
  }
  ExpansionRule rule;
  const auto fits = [&](long long gap, const std::string& what) {
    if (gap >= kMinRuleSize && gap <= kMaxRuleSize) return true;
    problem = what + " is not in range " + std::to_string(kMinRuleSize) + " to " +
              std::to_string(kMaxRuleSize);
    return false;
  };
  // Handling a lone value here also ensures that a list keeps at least one stop once its prefixed
  // value is taken off, which NextStop needs for stops.back().
  if (values.size() == 1) {  // every N columns, however it is spelled
    if (!fits(values[0], std::to_string(values[0]))) return std::nullopt;
    rule.kind = ExpansionRule::Kind::TabStops;
    rule.size = values[0];
    return rule;
  }
  rule.kind = ExpansionRule::Kind::TabList;
  rule.size = 0;
  if (prefix != 0) {
    rule.size = values.back();
    rule.relative = prefix == '+';
    values.pop_back();
    if (!fits(rule.size, std::string(1, prefix) + std::to_string(rule.size)))
      return std::nullopt;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The first stop is measured from column 0, so it too may be at most kMaxRuleSize. These
    // limits on the gaps bound MaxGrowth.
    const int before = i > 0 ? values[i - 1] : 0;
    if (values[i] <= before) {
      problem = "tab stops must ascend (" + std::to_string(values[i]) + " after " +
                std::to_string(before) + ")";
      return std::nullopt;
    }
    if (values[i] - before > kMaxRuleSize) {
      problem = "tab stops " + std::to_string(before) + " and " + std::to_string(values[i]) +
                " lie more than " + std::to_string(kMaxRuleSize) + " columns apart";
      return std::nullopt;
    }
  }
  rule.stops = std::move(values);
  return rule;
}

std::vector<LineRange> NormalizedLines(std::vector<LineRange> ranges) {
  std::erase_if(ranges, [](const LineRange& range) { return range.first > range.last; });
  std::sort(ranges.begin(), ranges.end(),
            [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  std::vector<LineRange> merged;
  for (const LineRange& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().last + 1)
      merged.back().last = std::max(merged.back().last, range.last);
    else
      merged.push_back(range);
  }
  return merged;
}

bool InLines(const std::vector<LineRange>& ranges, std::uint64_t line) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), line,
                                      [](std::uint64_t l, const LineRange& r) { return l < r.first; });
  return after != ranges.begin() && std::prev(after)->last >= line;
}

std::string LinesText(const std::vector<LineRange>& ranges) {
  std::string text;
  for (const LineRange& range : ranges) {
    if (!text.empty()) text += ',';
    text += std::to_string(range.first);
    if (range.last != range.first) text += '-' + std::to_string(range.last);
  }
  return text;
}

std::optional<std::vector<LineRange>> ParseLinesText(std::string_view text) {
  std::vector<LineRange> ranges;
  const auto number = [&text](std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data() || value == 0 || text.front() == '0') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
  };
  while (!text.empty()) {
    if (!ranges.empty()) {
      if (text.front() != ',') return std::nullopt;
      text.remove_prefix(1);
    }
    LineRange range;
    if (text.empty() || !number(range.first)) return std::nullopt;
    range.last = range.first;
    if (!text.empty() && text.front() == '-') {
      text.remove_prefix(1);
      if (text.empty() || !number(range.last) || range.last <= range.first) return std::nullopt;
    }
    if (!ranges.empty() && range.first <= ranges.back().last + 1) return std::nullopt;
    if (ranges.size() == kMaxLineRanges) return std::nullopt;
    ranges.push_back(range);
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

std::string RuleText(const ExpansionRule& rule) {
  std::string text(rule.kind == ExpansionRule::Kind::Spaces ? kSpaces : kTabStops);
  text += " " + (rule.kind == ExpansionRule::Kind::TabList ? ListText(rule) : std::to_string(rule.size));
  if (rule.characters) text += " " + std::string(kCharacters);
  if (rule.initial) text += " " + std::string(kInitial);
  if (!rule.lines.empty()) text += " " + std::string(kLines) + " " + LinesText(rule.lines);
  return text;
}

std::optional<ExpansionRule> ParseRuleText(std::string_view text) {
  ExpansionRule rule;
  // The lines come last, after all else the rule says.
  const std::string linesMark = " " + std::string(kLines) + " ";
  if (const auto at = text.find(linesMark); at != std::string_view::npos) {
    auto lines = ParseLinesText(text.substr(at + linesMark.size()));
    if (!lines) return std::nullopt;
    rule.lines = std::move(*lines);
    text = text.substr(0, at);
  }
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view kind = text.substr(0, space);
  if (kind == kSpaces)
    rule.kind = ExpansionRule::Kind::Spaces;
  else if (kind == kTabStops)
    rule.kind = ExpansionRule::Kind::TabStops;
  else
    return std::nullopt;
  text.remove_prefix(space + 1);
  const std::string_view size = text.substr(0, text.find(' '));
  if (rule.kind == ExpansionRule::Kind::TabStops &&
      size.find_first_of(",/+") != std::string_view::npos) {
    // A list, read as the command line reads it and taken only in the very
    // form RuleText writes.
    std::string problem;
    auto list = ParseTabStops(size, problem);
    if (!list || list->kind != ExpansionRule::Kind::TabList || ListText(*list) != size)
      return std::nullopt;
    list->lines = std::move(rule.lines);  // read above, from the text's end
    rule = std::move(*list);
    text.remove_prefix(size.size());
  } else {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rule.size);
    if (error != std::errc{} || end == text.data() || rule.size < kMinRuleSize ||
        rule.size > kMaxRuleSize)
      return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  // Only a rule that counts columns counts them in characters.
  const std::string charactersMark = " " + std::string(kCharacters);
  if (rule.kind != ExpansionRule::Kind::Spaces && text.starts_with(charactersMark)) {
    rule.characters = true;
    text.remove_prefix(charactersMark.size());
  }
  if (text == " " + std::string(kInitial))
    rule.initial = true;
  else if (!text.empty())
    return std::nullopt;
  return rule;
}

std::string RuleOptions(const ExpansionRule& rule) {
  const std::string size =
      rule.kind == ExpansionRule::Kind::TabList ? ListText(rule) : std::to_string(rule.size);
  std::string options =
      std::string(rule.kind == ExpansionRule::Kind::Spaces ? "--spaces " : "--tab-stops ") + size +
      (rule.characters ? " (columns counted in characters)" : "") + (rule.initial ? " --initial" : "");
  // A message names a few of a change's many ranges.
  constexpr std::size_t kNamed = 4;
  for (std::size_t i = 0; i < rule.lines.size() && i < kNamed; ++i)
    options += " --lines " + std::to_string(rule.lines[i].first) + ":" + std::to_string(rule.lines[i].last);
  if (rule.lines.size() > kNamed)
    options += " and " + std::to_string(rule.lines.size() - kNamed) + " more --lines";
  return options;
}

std::string RuleWords(const ExpansionRule& rule) {
  const auto every = [](int size) {
    return "every " + std::to_string(size) + (size == 1 ? " column" : " columns");
  };
  std::string words;
  if (rule.kind == ExpansionRule::Kind::TabList) {
    words = rule.stops.size() == 1 ? "spaces to the next tab stop, at column "
                                   : "spaces to the next tab stop, at columns ";
    for (std::size_t i = 0; i < rule.stops.size(); ++i)
      words += (i == 0 ? "" : i + 1 == rule.stops.size() ? " and " : ", ") +
               std::to_string(rule.stops[i]);
    if (rule.size == 0)
      words += ", then one space for each tab";
    else
      words += ", then " + every(rule.size) +
               (rule.relative ? " after column " + std::to_string(rule.stops.back()) : "");
  } else if (rule.kind == ExpansionRule::Kind::TabStops) {
    words = "spaces to the next tab stop, " + every(rule.size);
  } else if (rule.size == 2) {
    words = "two spaces for each tab";
  } else {
    words = std::to_string(rule.size) + (rule.size == 1 ? " space" : " spaces") + " for each tab";
  }
  if (rule.characters) words += ", columns counted in characters";
  if (rule.initial) words += ", in leading blanks only";
  if (!rule.lines.empty()) {
    words += ", on line";
    words += rule.lines.size() == 1 && rule.lines[0].first == rule.lines[0].last ? " " : "s ";
    constexpr std::size_t kNamed = 4;
    const std::size_t named = std::min(rule.lines.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
      const LineRange& range = rule.lines[i];
      words += (i == 0 ? "" : i + 1 == rule.lines.size() ? " and " : ", ") +
               std::to_string(range.first) +
               (range.last == range.first ? "" : " to " + std::to_string(range.last));
    }
    if (named < rule.lines.size())
      words += " and " + std::to_string(rule.lines.size() - named) + " more runs of lines";
    words += " only";
  }
  return words;
}

}  // namespace blankfill
