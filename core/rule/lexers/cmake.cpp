// CMake (CMakeLists.txt, *.cmake): its quoted arguments ("...", with
// backslash escapes; the quoted part of a legacy argument such as a"b c"d too) and
// its bracket arguments ([[...]], [=[...]=], where an argument begins) are
// data, and so is a tab escaped outside them; its comments (# to the line's
// end, and the bracket comments #[[...]]) and the blanks between arguments
// are layout. A bracket's closing is read by Lua's steps, whose long
// brackets are the same, and a quote by the generic one.

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

const Byte* LexState::RunCMake(const Byte* p, const Byte* end) {
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp:
        return RunRest(p, end);
      case Mode::LineComment:
        go = LineCommentStep(p, end);
        break;
      case Mode::BlockComment:  // a bracket comment, to ] and its ='s and ]
        go = LuaCommentStep(p, end);
        break;
      case Mode::Quote:
        go = QuoteStep(p, end);
        break;
      case Mode::LuaLong:  // a bracket argument
        go = LuaLongStep(p, end);
        break;
      default:
        go = CMakeCodeStep(p, end);
    }
    if (!go) return p;
  }
  return p;
}

// The level of the bracket that opens at `p` ([[ 0, [=[ 1, ...): -1 where
// none does, -2 where more bytes are needed, -3 where its ='s run beyond
// what the lexer looks ahead.
int LexState::BracketAt(const Byte* p, const Byte* end) const {
  std::size_t n = 1;
  while (n < kMostAhead - 4 && At(p, end, n) == '=') ++n;
  if (n >= kMostAhead - 4) return -3;
  if (!Have(p, end, n + 1)) return -2;
  return At(p, end, n) == '[' ? static_cast<int>(n - 1) : -1;
}

// Code: between and inside unquoted arguments.
bool LexState::CMakeCodeStep(const Byte*& p, const Byte* end) {
  static const ByteSet code("\"#[\\");
  p = FindAny(p, end, code);
  if (p == end) return false;
  switch (*p) {
    case '"':
      mode = Mode::Quote;
      quote = '"';
      quoteEscapes = true;
      quoteMultiline = true;
      quoteReason = DataReason::String;
      ++p;
      return true;
    case '\\':
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Backslash);
      p += 2;
      return true;
    case '#': {
      // #[[ or #[=[ opens a bracket comment; any other # a comment to the
      // line's end, inside an unquoted argument too (a#b).
      if (!Have(p, end, 2)) return false;
      const int open = At(p, end, 1) == '[' ? BracketAt(p + 1, end) : -1;
      if (open == -2) return false;
      if (open == -3) {
        GiveUp();
        return true;
      }
      if (open >= 0) {
        level = open;
        mode = Mode::BlockComment;
        p += open + 3;
        return true;
      }
      mode = Mode::LineComment;
      ++p;
      return true;
    }
    default: {  // '['
      // A bracket argument begins an argument: after a blank or "(" (a[[b
      // is an unquoted argument's text).
      const Byte b = Prev(p, 1);
      if (!(AtStart(p, 1) || b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '(')) {
        ++p;
        return true;
      }
      const int open = BracketAt(p, end);
      if (open == -2) return false;
      if (open == -3) {
        GiveUp();
        return true;
      }
      if (open < 0) {
        ++p;
        return true;
      }
      level = open;
      mode = Mode::LuaLong;
      p += open + 2;
      return true;
    }
  }
}

}  // namespace blankfill::lexers
