#pragma once

// Which tabs of a text a pass leaves as they are: those its language's lexer
// calls data (where data tabs are kept, tab_lexer.h), and every tab on a
// line outside the rule's lines (ExpansionRule::lines), for a pass that
// converts only the lines a change touches. The lexer still reads the whole
// text: a line converted may lie inside a string that began on a line that
// is not. Fed as the lexer is fed, in pieces of any size.
//
// A text that holds none of the bytes that may open a literal in its
// language (LiteralOpeners: a quote, a backslash, a here-document's "<"...)
// has no data tab, and its lexer is not run: the classifier only looks for
// those bytes, holding what it was fed (at most kMostHeld bytes), and
// starts the lexer on all of it once one comes, or once it holds that
// much. It gives the lexer's answer either way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/expansion_rule.h"
#include "core/rule/language.h"
#include "core/rule/tab_lexer.h"

namespace blankfill {

class TabClassifier {
 public:
  // The most bytes fed and not yet classified, as for the lexer.
  static constexpr std::size_t kMostLag = TabLexer::kMostLag;
  // The most bytes held before the lexer is started whatever they hold.
  static constexpr std::size_t kMostHeld = std::size_t{64} << 10;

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

  // Whether the lexer has been started: false where there is none, and
  // while the text fed holds none of its language's literal openers.
  bool Lexing() const { return lexer_.has_value(); }

 private:
  // The lexer's Feed and Finish, the text held before it started first.
  std::uint64_t LexFeed(std::span<const std::byte> in, std::vector<DataTab>& data);
  std::uint64_t LexFinish(std::vector<DataTab>& data);
  // Starts the lexer on what is held.
  void Wake(std::vector<DataTab>& data);

  // Merges the lexer's data tabs with the lines' up to `classified`.
  std::uint64_t Through(std::uint64_t classified, std::vector<DataTab>& kept);

  std::optional<TabLexer> lexer_;
  Language language_ = Language::None;
  bool lexes_ = false;              // a lexer is asked for (data tabs kept, a language with one)
  std::string_view openers_;        // LiteralOpeners of the language; empty: lexed from the start
  std::vector<std::byte> held_;     // fed before the lexer started
  std::vector<LineRange> lines_;
  std::size_t range_ = 0;  // the first of lines_ that does not end before line_
  std::uint64_t line_ = 1;
  std::vector<std::byte> pending_;  // fed, not yet classified
  std::uint64_t pendingAt_ = 0;     // where pending_ begins in the text
  std::vector<DataTab> lexed_;      // the lexer's, not yet merged
};

// The bytes of which a text of `language` must hold one for its lexer to
// find any tab data: those that open a literal, a here-document, a
// regular expression or anything else that its lexer reads tabs inside of
// ("\"'" for the C family). Empty for a language whose lexer is always
// run: one whose layout itself may hold data (Markdown's indented code),
// or that is not listed (a new lexer is run until it is).
std::string_view LiteralOpeners(Language language);

// Whether `text` holds any byte of `bytes`.
bool HoldsAnyOf(std::span<const std::byte> text, std::string_view bytes);

}  // namespace blankfill
