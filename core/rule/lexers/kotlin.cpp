// Kotlin's strings: every "..." and """...""" is a template. Its text is
// data; in "..." a backslash escapes the next byte, in """...""" nothing
// does (a run of quotes closes at its last three); $name is text, ${...} a
// hole of code, whose strings nest, to its closing brace. A line feed in
// "..." leaves it unterminated: the lexer gives up there. Characters
// ('\t'), nested comments and `backticked names` are the generic lexer's.

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// The string that the quote at `p` opens.
Opened LexState::KotlinStringAt(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 3)) return Opened::Wait;
  templateTriple = At(p, end, 1) == '"' && At(p, end, 2) == '"';
  if (!templateTriple && At(p, end, 1) == '"') {  // "", an empty string
    p += 2;
    return Opened::Yes;
  }
  mode = Mode::Template;
  p += templateTriple ? 3 : 1;
  return Opened::Yes;
}

bool LexState::KotlinTemplateStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\"$\\\t\n");
  p = FindAny(p, end, set);
  if (p == end) return false;
  switch (*p) {
    case '\t':
      Data(p++, DataReason::Template);
      return true;
    case '\n':
      if (!templateTriple) {
        GiveUp();  // an unterminated string
        return true;
      }
      ++p;
      return true;
    case '\\':
      if (templateTriple) {
        ++p;
        return true;
      }
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Template);
      p += At(p, end, 1) == '\n' ? 1 : 2;
      return true;
    case '$':
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '{') {
        if (!OpenHole(Mode::Template)) return true;
        templates.back().triple = templateTriple;
        p += 2;
      } else {
        ++p;
      }
      return true;
    default:  // a quote
      if (!templateTriple) {
        ++p;
        mode = Mode::Code;
        return true;
      }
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

}  // namespace blankfill::lexers
