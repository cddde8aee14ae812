// Pascal and Delphi: its strings ('...', a '' inside one a quote, read as
// the string's end and a new one's start, whose bytes are all the
// string's) are data; its comments ({...}, (*...*), // to the line's end)
// and compiler directives ({$...}) layout. #9 is a character's code, not a
// tab. Free Pascal nests comments of one kind in its own modes and Delphi
// does not: where an opener lies inside a comment of its kind, which of the
// two readings holds is not the file's to tell, and the lexer gives up. So
// it does at a string that runs to the line's end (Delphi's ''' strings of
// many lines among them).

#include <cstring>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

const Byte* LexState::RunPascal(const Byte* p, const Byte* end) {
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp: return RunRest(p, end);
      case Mode::LineComment: go = LineCommentStep(p, end); break;
      case Mode::Quote: go = QuoteStep(p, end); break;
      case Mode::BlockComment: go = PascalCommentStep(p, end); break;
      default: go = PascalCodeStep(p, end);
    }
    if (!go) return p;
  }
  return p;
}

bool LexState::PascalCodeStep(const Byte*& p, const Byte* end) {
  static const ByteSet code("'{(/");
  p = FindAny(p, end, code);
  if (p == end) return false;
  switch (*p) {
    case '\'':
      mode = Mode::Quote;
      quote = '\'';
      quoteEscapes = false;
      quoteMultiline = false;
      quoteReason = DataReason::String;
      ++p;
      return true;
    case '{':
      mode = Mode::BlockComment;
      quote = '{';
      ++p;
      return true;
    default:  // ( and /: (* and // open comments
      if (!Have(p, end, 2)) return false;
      if (*p == '(' && At(p, end, 1) == '*') {
        mode = Mode::BlockComment;
        quote = '(';
        p += 2;
      } else if (*p == '/' && At(p, end, 1) == '/') {
        mode = Mode::LineComment;
        p += 2;
      } else {
        ++p;
      }
      return true;
  }
}

// A comment of braces, or of (* *), to its end.
bool LexState::PascalCommentStep(const Byte*& p, const Byte* end) {
  if (quote == '{') {
    static const ByteSet braces("{}");
    p = FindAny(p, end, braces);
    if (p == end) return false;
    if (*p == '{') GiveUp();  // nested or not: the compiler's mode says
    else mode = Mode::Code;
    ++p;
    return true;
  }
  static const ByteSet stars("(*");
  p = FindAny(p, end, stars);
  if (p == end) return false;
  if (!Have(p, end, 2)) return false;
  if (*p == '(' && At(p, end, 1) == '*') {
    GiveUp();
    p += 2;
  } else if (*p == '*' && At(p, end, 1) == ')') {
    mode = Mode::Code;
    p += 2;
  } else {
    ++p;
  }
  return true;
}

}  // namespace blankfill::lexers
