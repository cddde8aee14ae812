#pragma once

// Tab expansion by an ExpansionRule other than the default: N spaces a
// tab, tab stops every N columns or at a list's columns by the width people
// see, and leading blanks only; over a text given in pieces, with the state
// of the line carried from one piece to the next.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/expansion_rule.h"

namespace blankfill {

enum class Encoding;  // encoding.h

// The columns a character takes where a terminal or an editor draws it, by
// utf8proc's data (utf8proc_charwidth): 2 for East Asian wide and fullwidth
// characters, 0 for combining marks, zero-width characters and variation
// selectors, 1 for the rest. A control character (U+0000 to U+001F and
// U+007F to U+009F), which utf8proc gives 0, takes 1, as `expand` counts it
// (a form feed and a lone carriage return included); a backspace, which
// takes a column back instead, is the caller's. A value that is no
// character (a surrogate, or beyond U+10FFFF) takes 1, as an invalid byte.
int CharWidth(char32_t c);

// Where a text's line stands at the end of the last piece expanded.
struct LineState {
  std::uint64_t column = 0;  // columns since the line began (its line feed)
  bool leading = true;       // nothing but tabs and spaces since then
  // The start of a character that the last piece's end may have cut: up to
  // three UTF-8 bytes, or a UTF-16 high surrogate (0 for none), whose width
  // the next piece decides.
  std::array<std::uint8_t, 3> cut{};
  std::uint8_t cutCount = 0;
  std::uint32_t highSurrogate = 0;
};

// What ExpandByRule may write beyond the bytes it places: its stores move
// whole vectors of 16 bytes.
inline constexpr std::size_t kRuleSlack = 160;

// Writes `in`, whole code units of `encoding`, to `out` with its tabs
// expanded by `rule`, every other unit as it is, and gives the number of
// bytes written; `out` must hold MaxGrowth(rule) * in.size() + kRuleSlack
// bytes, and beyond the bytes written it may be written over. `state`
// is the line's at the start of `in`, and is left as it stands at its end.
//
// Columns start at 0 after each line feed (so also after a CR LF); every
// other character adds its CharWidth, a backspace takes one back (never
// below 0); under rule.characters every character other than a tab or a
// line feed adds 1, a backspace and a combining mark too; and a tab converted under tab stops or a tab list goes to
// NextStop (expansion_rule.h). Bytes and Utf8 are read as UTF-8, a byte that is no part
// of a valid sequence taking 1 column (and copied as it is); UTF-16 joins
// surrogate pairs, and a lone surrogate takes 1. Under rule.initial, a tab
// after the line's first character other than a tab or a space stays a
// tab. The column is counted only back to the last line feed before each
// tab and before the end of `in`.
std::size_t ExpandByRule(const ExpansionRule& rule, Encoding encoding, LineState& state,
                         std::span<const std::byte> in, std::byte* out);

// The length of `in` up to its first line feed and that line feed, or 0
// where it holds none; `in` is text of `encoding` whose first whole unit
// begins `skip` bytes into it (less than a unit). A line's state after a
// line feed is known without what came before it.
std::size_t ThroughFirstLineFeed(Encoding encoding, std::span<const std::byte> in, std::size_t skip);

// The ways ExpandByRule goes, open to the tests so that each can be held
// against the others on any machine.
namespace rule_expansion {

// One unit at a time, the runs between tabs copied whole: any encoding.
std::size_t ByUnits(const ExpansionRule& rule, Encoding encoding, LineState& state,
                    std::span<const std::byte> in, std::byte* out);

// Bytes and UTF-16, sixteen bytes at a time with SSSE3, counting columns
// unit by unit only before a tab that follows something beyond ASCII (a
// tab list's next stop from a table of gaps); only where
// tab_expansion::ShuffleAvailable(). UTF-32, and a rule that counts
// characters, go ByUnits.
std::size_t ByVectors(const ExpansionRule& rule, Encoding encoding, LineState& state,
                      std::span<const std::byte> in, std::byte* out);

}  // namespace rule_expansion
}  // namespace blankfill
