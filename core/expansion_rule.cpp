#include "core/expansion_rule.h"

#include <charconv>

namespace blankfill {
namespace {

constexpr std::string_view kSpaces = "spaces";
constexpr std::string_view kTabStops = "tab-stops";
constexpr std::string_view kInitial = "initial";

}  // namespace

std::string RuleText(const ExpansionRule& rule) {
  std::string text(rule.kind == ExpansionRule::Kind::Spaces ? kSpaces : kTabStops);
  text += " " + std::to_string(rule.size);
  if (rule.initial) text += " " + std::string(kInitial);
  return text;
}

std::optional<ExpansionRule> ParseRuleText(std::string_view text) {
  ExpansionRule rule;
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
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rule.size);
  if (error != std::errc{} || end == text.data() || rule.size < kMinRuleSize ||
      rule.size > kMaxRuleSize)
    return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  if (text == " " + std::string(kInitial))
    rule.initial = true;
  else if (!text.empty())
    return std::nullopt;
  return rule;
}

std::string RuleOptions(const ExpansionRule& rule) {
  return std::string(rule.kind == ExpansionRule::Kind::Spaces ? "--spaces " : "--tab-stops ") +
         std::to_string(rule.size) + (rule.initial ? " --initial" : "");
}

std::string RuleWords(const ExpansionRule& rule) {
  std::string words;
  if (rule.kind == ExpansionRule::Kind::TabStops)
    words = "spaces to the next tab stop, every " + std::to_string(rule.size) +
            (rule.size == 1 ? " column" : " columns");
  else if (rule.size == 2)
    words = "two spaces for each tab";
  else
    words = std::to_string(rule.size) + (rule.size == 1 ? " space" : " spaces") + " for each tab";
  return rule.initial ? words + ", in leading blanks only" : words;
}

}  // namespace blankfill
