#pragma once

// Which tabs of a text a pass leaves as they are: those its language's lexer
// calls data (where data tabs are kept, tab_lexer.h), and every tab on a
// line outside the rule's lines (ExpansionRule::lines), for a pass that
// converts only the lines a change touches. The lexer still reads the whole
// text: a line converted may lie inside a string that began on a line that
// is not. Fed as the lexer is fed, in pieces of any size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/expansion_rule.h"
#include "core/rule/language.h"
#include "core/rule/tab_lexer.h"

namespace blankfill {

class TabClassifier {
 public:
  // The most bytes fed and not yet classified, as for the lexer.
  static constexpr std::size_t kMostLag = TabLexer::kMostLag;

  // A lexer where `tabs` is Kept and the language has one; the lines kept
  // apart where `lines` is not empty.
  TabClassifier(Language language, DataTabs tabs, std::vector<LineRange> lines);

  // Whether any tab of a text may stay: with neither, the classifier keeps
  // none and need not be fed.
  static bool Needed(Language language, DataTabs tabs, const std::vector<LineRange>& lines) {
    return (tabs == DataTabs::Kept && HasLexer(language)) || !lines.empty();
  }

  // As TabLexer::Feed and Finish: appends each tab that stays among the
  // bytes classified, in order (on a line outside the lines with the reason
  // Unchanged, whatever the lexer says of it), and gives how many bytes are
  // classified so far.
  std::uint64_t Feed(std::span<const std::byte> in, std::vector<DataTab>& kept);
  std::uint64_t Finish(std::vector<DataTab>& kept);

  // Whether the lexer has given up (every tab from some point on is data).
  bool GaveUp() const { return lexer_ && lexer_->GaveUp(); }

 private:
  // Merges the lexer's data tabs with the lines' up to `classified`.
  std::uint64_t Through(std::uint64_t classified, std::vector<DataTab>& kept);

  std::optional<TabLexer> lexer_;
  std::vector<LineRange> lines_;
  std::size_t range_ = 0;  // the first of lines_ that does not end before line_
  std::uint64_t line_ = 1;
  std::vector<std::byte> pending_;  // fed, not yet classified
  std::uint64_t pendingAt_ = 0;     // where pending_ begins in the text
  std::vector<DataTab> lexed_;      // the lexer's, not yet merged
};

}  // namespace blankfill
