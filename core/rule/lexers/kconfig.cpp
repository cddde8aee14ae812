// Kconfig (Kconfig, Kconfig.*): its strings ("..." and '...', with
// backslash escapes) are data, its comments (# to the line's end) and the
// blanks between words are layout. A help text (the lines after "help" or
// "---help---") is read as kconfig reads it: each line's indentation, a tab
// counting to the next multiple of 8 columns, is layout, and the text ends
// at the first line that is not blank and less indented than its first
// line; a tab after a line's first word is the text's own, and data, but
// a line's trailing blanks, which kconfig drops, are layout.

#include <string_view>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

const Byte* LexState::RunKconfig(const Byte* p, const Byte* end) {
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp:
        return RunRest(p, end);
      case Mode::LineComment:
        go = LineCommentStep(p, end);
        break;
      case Mode::Quote:
        go = QuoteStep(p, end);
        break;
      case Mode::HelpLead:
        go = HelpLeadStep(p, end);
        break;
      case Mode::HelpLine:
        go = HelpLineStep(p, end);
        break;
      default:
        go = KconfigCodeStep(p, end);
    }
    if (!go) return p;
  }
  return p;
}

// Whether the line at `p`, past its indentation, is the keyword that opens a
// help text: "help" or "---help---", with nothing but blanks after it.
// -1 where more bytes are needed.
int LexState::HelpAt(const Byte* p, const Byte* end) const {
  if (!Have(p, end, kMostAhead)) return -1;
  std::size_t i = 0;
  while (i < kMostAhead - 24 && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
  const auto word = [&](std::string_view w) {
    for (std::size_t k = 0; k < w.size(); ++k)
      if (At(p, end, i + k) != static_cast<Byte>(w[k])) return false;
    std::size_t j = i + w.size();
    while (At(p, end, j) == ' ' || At(p, end, j) == '\t' || At(p, end, j) == '\r') {
      if (j >= kMostAhead - 1) return false;
      ++j;
    }
    return At(p, end, j) == '\n' || At(p, end, j) == 0;
  };
  return word("help") || word("---help---") ? 1 : 0;
}

bool LexState::KconfigCodeStep(const Byte*& p, const Byte* end) {
  if (lineStart) {
    const int help = HelpAt(p, end);
    if (help < 0) return false;
    lineStart = false;
    if (help == 1) helpDue = true;
  }
  static const ByteSet code("\"'#\n");
  p = FindAny(p, end, code);
  if (p == end) return false;
  switch (*p) {
    case '\n':
      ++p;
      EndLine();
      if (helpDue) {
        helpDue = false;
        helpIndent = -1;
        helpColumn = 0;
        mode = Mode::HelpLead;
      }
      return true;
    case '#':
      mode = Mode::LineComment;  // ends at the line feed, a help text's keyword line's too
      helpDue = false;
      ++p;
      return true;
    default:
      mode = Mode::Quote;
      quote = *p;
      quoteEscapes = true;
      quoteMultiline = false;
      quoteReason = DataReason::String;
      ++p;
      return true;
  }
}

// A help text's line, before its first word: blanks counted as kconfig
// counts them; the first line's indentation is the text's.
bool LexState::HelpLeadStep(const Byte*& p, const Byte* end) {
  for (; p < end; ++p) {
    const Byte c = *p;
    if (c == ' ') {
      ++helpColumn;
    } else if (c == '\t') {
      helpColumn = (helpColumn & ~7) + 8;
    } else if (c == '\n') {
      helpColumn = 0;  // a blank line goes on with the text
    } else {
      if (helpColumn == 0 || (helpIndent >= 0 && helpColumn < helpIndent)) {
        // The text has ended: this line is code again, read from its first word.
        mode = Mode::Code;
        lineStart = false;
        return true;
      }
      if (helpIndent < 0) helpIndent = helpColumn;
      mode = Mode::HelpLine;
      return true;
    }
  }
  return false;
}

// A help text's line from its first word: a tab with more of the line's
// text after it is data; trailing blanks are layout.
bool LexState::HelpLineStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\t\n");
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\n') {
    ++p;
    helpColumn = 0;
    mode = Mode::HelpLead;
    return true;
  }
  if (!Have(p, end, kMostAhead)) return false;
  std::size_t i = 1;
  while (i < kMostAhead - 1 && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
  const Byte after = At(p, end, i);
  if (after == '\n' || after == 0) {
    p += i;  // trailing blanks, which kconfig drops
    return true;
  }
  Data(p++, DataReason::HelpText);
  return true;
}

}  // namespace blankfill::lexers
