#pragma once

// The rule a pass expands tabs by, chosen once and carried as data: by the
// job, by the batch, and by the record of an unfinished pass, so that a pass
// cut short is finished by the rule it began with.

#include <optional>
#include <string>
#include <string_view>

namespace blankfill {

struct ExpansionRule {
  enum class Kind {
    Spaces,    // each tab becomes `size` spaces
    TabStops,  // each tab becomes the spaces up to the next multiple of `size` columns
  };
  Kind kind = Kind::Spaces;
  int size = 2;
  // Only the tabs among a line's leading blanks (the tabs and spaces before
  // its first other character) are converted; the others stay tabs.
  bool initial = false;

  friend bool operator==(const ExpansionRule&, const ExpansionRule&) = default;
};

// The limits of `size`, both included.
inline constexpr int kMinRuleSize = 1;
inline constexpr int kMaxRuleSize = 64;

// The default, two spaces each tab: the window's rule, and the only one that
// takes the fast road of ExpandTabs.
inline bool IsDefault(const ExpansionRule& rule) { return rule == ExpansionRule{}; }

// The most units a tab becomes under `rule`, and so how much larger than
// its input an expansion may be: at least 2, the default's room.
inline int MaxGrowth(const ExpansionRule& rule) { return rule.size > 2 ? rule.size : 2; }

// The rule as the record of an unfinished pass holds it, "spaces 4",
// "tab-stops 8", "tab-stops 8 initial", and back. ParseRuleText gives
// nothing for any other text, or a size beyond the limits.
std::string RuleText(const ExpansionRule& rule);
std::optional<ExpansionRule> ParseRuleText(std::string_view text);

// The rule as the options that choose it: "--spaces 4",
// "--tab-stops 8 --initial".
std::string RuleOptions(const ExpansionRule& rule);

// The rule in words, for the window: "two spaces for each tab", "4 spaces
// for each tab", "spaces to the next tab stop, every 8 columns", followed by
// ", in leading blanks only" for an initial rule.
std::string RuleWords(const ExpansionRule& rule);

}  // namespace blankfill
