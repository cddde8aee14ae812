// Scala's interpolated strings (s"...", f"...", raw"...", any id"..." and
// id"""...""") and its XML literals. An interpolated string's text is data
// (no backslash escapes it at the scanner: \" is a backslash, then the
// closing quote); $$ is a dollar, $" a quote (Scala 3), ${...} a hole of
// code, whose strings nest, to its closing brace. Its plain strings and
// triple-quoted ones are the generic lexer's, its character literals and
// symbols ('c', 'sym) Rust's lifetimes' step. An XML literal (<a>...</a>
// where an expression begins) is not read: the lexer gives up there.

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// An interpolated string's opening at the quote `p` (an identifier right
// before it), or a plain quote.
Opened LexState::ScalaInterpolatedAt(const Byte*& p, const Byte* end) {
  if (!IsWordByte(Prev(p, 1)) || IsDigit(Prev(p, 1))) return Opened::No;
  if (!Have(p, end, 3)) return Opened::Wait;
  templateTriple = At(p, end, 1) == '"' && At(p, end, 2) == '"';
  // s"" is an empty string: its second quote closes it.
  if (!templateTriple && At(p, end, 1) == '"') {
    p += 2;
    return Opened::Yes;
  }
  mode = Mode::Template;
  p += templateTriple ? 3 : 1;
  return Opened::Yes;
}

bool LexState::ScalaTemplateStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\"$\t\n");
  p = FindAny(p, end, set);
  if (p == end) return false;
  switch (*p) {
    case '\t':
      Data(p++, DataReason::String);
      return true;
    case '\n':
      if (!templateTriple) {
        GiveUp();  // an unterminated string
        return true;
      }
      ++p;
      return true;
    case '$': {
      if (!Have(p, end, 2)) return false;
      const Byte next = At(p, end, 1);
      if (next == '{') {
        if (!OpenHole(Mode::Template)) return true;
        templates.back().triple = templateTriple;
        p += 2;
      } else {
        p += next == '$' || next == '"' ? 2 : 1;
      }
      return true;
    }
    default:  // a quote
      if (!templateTriple) {
        ++p;
        mode = Mode::Code;
        return true;
      }
      // Three quotes close it, the last three of a longer run.
      if (!Have(p, end, kMostAhead)) return false;
      std::size_t run = 0;
      while (run < kMostAhead && At(p, end, run) == '"') ++run;
      if (run >= kMostAhead) {
        GiveUp();
        return true;
      }
      p += run;
      if (run >= 3) mode = Mode::Code;
      return true;
  }
}

// A < in Scala's code: an XML literal where an expression begins, as
// Scala's scanner tells one (after a blank, ( { or >, before a name's
// first byte, ! or ?), which the lexer does not read.
bool LexState::ScalaAngleInCode(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 2)) return false;
  const Byte before = AtStart(p, 1) ? ' ' : Prev(p, 1);
  const Byte next = At(p, end, 1);
  const bool opens = (before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '(' ||
                      before == '{' || before == '>') &&
                     (((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_') ||
                      next == '!' || next == '?');
  if (opens) {
    GiveUp();
    return true;
  }
  ++p;
  return true;
}

}  // namespace blankfill::lexers
