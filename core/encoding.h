#pragma once

// What a file's first bytes say about its text: the code units that a
// byte-order mark names, in which a tab is one unit, not one byte; and
// whether a file without a mark looks binary, so that its tab bytes are no
// tabs at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/column_expand.h"
#include "core/expansion_rule.h"
#include "core/rule/language.h"
#include "core/rule/tab_classifier.h"
#include "core/rule/tab_lexer.h"

namespace blankfill {

// The code units of a text. Bytes and Utf8 are both converted byte by
// byte: a tab in UTF-8 is the byte 9, and no other character holds one.
enum class Encoding { Bytes, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The most bytes of a mark.
inline constexpr std::size_t kMarkBytes = 4;

// The encoding that the byte-order mark at the start of `head` names:
// FF FE 00 00 is UTF-32LE, 00 00 FE FF UTF-32BE, FF FE UTF-16LE, FE FF
// UTF-16BE, EF BB BF UTF-8; anything else, a head too short for a mark
// included, is Bytes. `head` holds the text's first kMarkBytes bytes, or
// the whole text when it is shorter.
Encoding EncodingOf(std::span<const std::byte> head);

// The size of a code unit in bytes: 1, 2 or 4.
std::size_t UnitSize(Encoding encoding);

// How many of a file's first bytes LooksBinary looks at (as git and diff do).
inline constexpr std::size_t kBinaryCheckBytes = 8000;

// Whether a text whose first bytes are `head` looks binary: it has no
// byte-order mark and holds a byte 0 within its first kBinaryCheckBytes
// bytes (bytes of `head` beyond those are not looked at).
bool LooksBinary(std::span<const std::byte> head);

// Writes `in`, whole code units of `encoding` (its size a multiple of
// UnitSize), to `out`, each unit U+0009 as two units U+0020 in the same
// byte order and every other unit as it is, surrogates included; gives the
// number of bytes written. `out` must hold 2 * in.size() bytes; beyond the
// bytes written, it may be written over. Bytes and Utf8 go to ExpandTabs.
std::size_t ExpandTabUnits(Encoding encoding, std::span<const std::byte> in, std::byte* out);

// The expansion of a text given in pieces of any size, as a pass reads it
// in blocks, by `rule`: the default by ExpandTabUnits, any other by
// ExpandByRule (column_expand.h), which carries the line's state from one
// piece to the next. The encoding is taken from the text's first bytes
// (EncodingOf) once there are enough of them, and a unit that a piece's end
// splits is held back and finished with the next. The mark is converted as
// the unit it is, unchanged.
//
// Where `tabs` is DataTabs::Kept and SetLanguage names a language with a
// lexer (tab_lexer.h), the tabs that are data stay tabs: each still counts
// its columns, to the next multiple of the rule's size, as a tab does where
// it is drawn. The lexer reads bytes: a text whose mark says UTF-16 or
// UTF-32 then keeps all its tabs. Up to TabLexer::kMostLag bytes are held
// back for the lexer to look ahead. Where the rule names lines, only the
// tabs on them are converted (TabClassifier), whether or not data tabs are
// kept; a text whose mark says UTF-16 or UTF-32 then keeps all its tabs too.
class TabExpander {
 public:
  // The most bytes held back from one piece to the next, without a lexer.
  static constexpr std::size_t kMaxHeld = kMarkBytes;

  explicit TabExpander(const ExpansionRule& rule = {}, DataTabs tabs = DataTabs::Converted);

  // The bytes that `out` must hold for a piece of `size` bytes: for the
  // default rule and no lexer, 2 * (size + kMaxHeld).
  std::size_t Room(std::size_t size) const {
    return static_cast<std::size_t>(MaxGrowth(rule_)) *
               (size + (tabs_ == DataTabs::Kept || !rule_.lines.empty() ? TabLexer::kMostLag
                                                                        : kMaxHeld)) +
           (IsDefault(rule_) && tabs_ == DataTabs::Converted ? 0 : kRuleSlack);
  }

  // The text's language, told before its first piece; without effect where
  // the expander converts every tab of every line.
  void SetLanguage(Language language);

  // Whether a lexer or the rule's lines decide which tabs stay (so a line's
  // state after a line feed is not known without what came before it).
  bool Lexed() const { return lexer_.has_value() || keepAll_ || !rule_.lines.empty(); }

  // The tabs kept as data so far, and the first of them (not those kept for
  // lying outside the rule's lines).
  std::uint64_t KeptTabs() const { return kept_; }
  std::optional<DataTab> FirstKept() const { return firstKept_; }

  // Expands the next piece of the text into `out`, which must hold
  // Room(in.size()) bytes, and gives the number of bytes written.
  std::size_t Expand(std::span<const std::byte> in, std::byte* out);

  // Ends the text: writes what is held back to `out` (Room(0) bytes), a
  // final incomplete unit as it is, and gives the number of bytes written.
  std::size_t Finish(std::byte* out);

  // The text's encoding; Bytes until its first bytes are known.
  Encoding encoding() const { return encoding_; }

  // An expander by the same rule for a later piece of the same text that
  // begins just after a line feed (so on a unit's edge, at a line's start);
  // `head` is the text's first kMarkBytes bytes, which decide its encoding.
  TabExpander AtLineStart(std::span<const std::byte> head) const;

  // Takes up the text where `later` left it: `later` came from AtLineStart
  // and has expanded all that follows what this one was given, which ended
  // just after a line feed.
  void TakeUp(const TabExpander& later);

 private:
  void Decide();
  std::size_t ExpandUnits(std::span<const std::byte> in, std::byte* out);
  std::size_t ExpandLexed(std::span<const std::byte> in, std::byte* out, bool last);
  // Expands `in`, the text's bytes from `at` on, all classified, its data
  // tabs kept.
  std::size_t ExpandClassified(std::span<const std::byte> in, std::uint64_t at, std::byte* out);

  ExpansionRule rule_;
  DataTabs tabs_ = DataTabs::Converted;
  std::optional<TabClassifier> lexer_;
  bool keepAll_ = false;  // a lexed language in UTF-16 or UTF-32: every tab stays
  std::vector<DataTab> data_;  // classified, not yet expanded past
  std::size_t dataNext_ = 0;
  std::uint64_t fed_ = 0, expanded_ = 0;
  std::vector<std::byte> lexHeld_;  // fed, not yet expanded: [expanded_, fed_) before a piece
  std::uint64_t kept_ = 0;
  std::optional<DataTab> firstKept_;
  LineState line_;
  Encoding encoding_ = Encoding::Bytes;
  bool known_ = false;
  std::size_t unit_ = 1;
  std::byte held_[kMaxHeld] = {};
  std::size_t heldCount_ = 0;
};

// The ways ExpandTabUnits goes for UTF-16 and UTF-32, open to the tests so
// that each can be held against the others on any machine.
namespace unit_expansion {

// One unit at a time, the runs between tabs copied whole: any encoding.
std::size_t ByUnits(Encoding encoding, std::span<const std::byte> in, std::byte* out);

// UTF-16 only, eight units at a time, each half spread to its place by one
// byte shuffle (SSSE3), as tab_expansion::ByShuffle does for bytes. Only
// where tab_expansion::ShuffleAvailable().
std::size_t ByShuffle16(Encoding encoding, std::span<const std::byte> in, std::byte* out);

}  // namespace unit_expansion
}  // namespace blankfill
