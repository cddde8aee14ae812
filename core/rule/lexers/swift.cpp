// Swift's strings: "..." and multi-line """...""", and their raw forms
// #"..."#, ##"""..."""## (the closing quote needs as many #s as the
// opening). Their text is data; a backslash (\# in a raw string, as many
// #s) escapes the next byte, and \( (\#( ...) opens an interpolation of
// code, whose strings nest, to its closing parenthesis. A line feed in
// "..." leaves it unterminated: the lexer gives up there. An apostrophe
// is nothing to Swift; /.../ is a regular expression where an operand is
// due and no blank follows the slash (Swift 5.7), and an extended one,
// #/.../#, is not read: the lexer gives up there.

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// The string that the quote at `p` opens, after the #s before it.
Opened LexState::SwiftStringAt(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 3)) return Opened::Wait;
  std::size_t k = 1;
  while (k <= kBack && Prev(p, k) == '#') ++k;
  if (k > kBack) {
    GiveUp();
    return Opened::Yes;
  }
  swiftHashes = static_cast<int>(k - 1);
  templateTriple = At(p, end, 1) == '"' && At(p, end, 2) == '"';
  mode = Mode::Template;
  p += templateTriple ? 3 : 1;
  return Opened::Yes;
}

bool LexState::SwiftTemplateStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\"\\\t\n");
  p = FindAny(p, end, set);
  if (p == end) return false;
  const std::size_t hashes = static_cast<std::size_t>(swiftHashes);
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
    case '\\': {
      if (!Have(p, end, hashes + 2)) return false;
      std::size_t n = 1;
      while (n <= hashes && At(p, end, n) == '#') ++n;
      if (n <= hashes) {  // a backslash of a raw string's text
        ++p;
        return true;
      }
      const Byte next = At(p, end, n);
      if (next == '(') {
        if (!OpenHole(Mode::Template)) return true;
        templates.back().triple = templateTriple;
        templates.back().hashes = swiftHashes;
        p += n + 1;
        return true;
      }
      if (next == '\t') Data(p + n, DataReason::String);
      p += next == '\n' || next == 0 ? n : n + 1;
      return true;
    }
    default: {  // a quote: closing where its quotes and #s are all there
      const std::size_t quotes = templateTriple ? 3 : 1;
      if (!Have(p, end, quotes + hashes)) return false;
      std::size_t n = 0;
      while (n < quotes && At(p, end, n) == '"') ++n;
      if (n == quotes) {
        while (n < quotes + hashes && At(p, end, n) == '#') ++n;
        if (n == quotes + hashes) {
          p += n;
          mode = Mode::Code;
          return true;
        }
      }
      ++p;
      return true;
    }
  }
}

}  // namespace blankfill::lexers
