// JSX in JavaScript and TypeScript: an element's tag, its attributes'
// strings, its closing tag and its text, where a tab amid a line is data.
#include <cstring>
#include <string_view>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// Code nests in a template's ${...} or JSX's {...}, to return to `back`.
bool LexState::OpenHole(Mode back) {
  if (templates.size() >= 32) {
    GiveUp();
    return false;
  }
  templates.push_back({0, back, jsxDepth});
  mode = Mode::Code;
  return true;
}

// Whether the < at `p` opens a JSX element: <> or < and a name (div,
// Foo.Bar, svg:rect, data-x) then a blank, /, > or {; not TypeScript's
// <string>x, <T>(x) => x, <T,>, <T extends U>. `n` the bytes to take: 2
// for <>, else 1.
bool LexState::JsxTagAt(const Byte* p, const Byte* end, std::size_t& n) const {
  n = 1;
  const Byte first = At(p, end, 1);
  if (first == '>') {
    n = 2;
    return true;
  }
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == '$')) return false;
  std::size_t i = 1;
  while (i < kMostAhead - 10 && (IsWordByte(At(p, end, i)) || At(p, end, i) == '$' || At(p, end, i) == '.' ||
                                 At(p, end, i) == '-' || At(p, end, i) == ':'))
    ++i;
  const std::string_view name(reinterpret_cast<const char*>(p + 1), i - 1);
  static constexpr std::string_view kTypes[] = {"any", "string", "number", "boolean", "unknown", "never",
                                                "object", "void", "undefined", "null", "symbol", "bigint"};
  for (std::string_view type : kTypes)
    if (name == type) return false;
  const Byte after = At(p, end, i);
  // <T>(x) => x is a generic function; <div>(text) an element.
  if (after == '>') return !(first >= 'A' && first <= 'Z' && At(p, end, i + 1) == '(');
  if (after == ' ' || after == '\t' || after == '\n' || after == '\r') {
    std::size_t j = i;
    while (j < kMostAhead - 8 && (At(p, end, j) == ' ' || At(p, end, j) == '\t')) ++j;
    const bool extends = At(p, end, j) == 'e' && At(p, end, j + 1) == 'x' && At(p, end, j + 2) == 't' &&
                         At(p, end, j + 3) == 'e' && At(p, end, j + 4) == 'n' && At(p, end, j + 5) == 'd' &&
                         At(p, end, j + 6) == 's' && !IsWordByte(At(p, end, j + 7));
    return !extends;
  }
  return after == '/' || after == '{' || after == '<';  // <Select<Option> ...>
}

// Inside a JSX element: its tag's attributes (their strings keep their
// tabs), its closing tag, or its text, where a tab amid a line is data
// (JSX keeps it; the blanks that begin a line after a line feed, or end one
// before a line feed, it drops); {...} nests code, < an element. A > or }
// in text, or a byte no tag holds, is no JSX after all: the lexer gives up.
const Byte* LexState::RunJsx(const Byte* p, const Byte* end) {
  while (p < end) {
    const bool go = mode == Mode::JsxText ? JsxTextStep(p, end) : mode == Mode::JsxClose ? JsxCloseStep(p, end) : JsxTagStep(p, end);
    if (!go) return p;
    if (mode != Mode::JsxText && mode != Mode::JsxTag && mode != Mode::JsxClose) return p;
  }
  return p;
}

bool LexState::JsxTextStep(const Byte*& p, const Byte* end) {
  static const ByteSet text("<{}>\t\n");
  if (jsxLead) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p == end) return false;
    jsxLead = false;
  }
  p = FindAny(p, end, text);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '\t') {
    // Blanks that end the line are dropped; any others are kept.
    if (!Have(p, end, kMostAhead)) return false;
    std::size_t i = 1;
    while (i < kMostAhead - 1 && (At(p, end, i) == ' ' || At(p, end, i) == '\t' || At(p, end, i) == '\r')) ++i;
    if (At(p, end, i) != '\n') Data(p, DataReason::JsxText);
    ++p;
  } else if (c == '\n') {
    ++p;
    jsxLead = true;
  } else if (c == '{') {
    ++p;
    if (!OpenHole(Mode::JsxText)) return false;
  } else if (c == '<') {
    if (!Have(p, end, kMostAhead)) return false;
    if (At(p, end, 1) == '/') {
      mode = Mode::JsxClose;
      p += 2;
      return true;
    }
    std::size_t n = 1;
    if (!JsxTagAt(p, end, n) || ++jsxDepth > 1000) {
      GiveUp();
      return true;
    }
    mode = n == 2 ? Mode::JsxText : Mode::JsxTag;
    p += n;
  } else {
    GiveUp();
  }
  return true;
}

bool LexState::JsxCloseStep(const Byte*& p, const Byte* end) {
  static const ByteSet closing(">\t");
  p = FindAny(p, end, closing);
  if (p == end) return false;
  if (*p++ == '\t') return true;
  mode = --jsxDepth == 0 ? Mode::Code : Mode::JsxText;
  jsxLead = false;
  return true;
}

bool LexState::JsxTagStep(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  if (c == '"' || c == '\'') {
    // An attribute's string: no escapes, any bytes to its quote.
    mode = Mode::Quote;
    quote = c;
    quoteEscapes = false;
    quoteMultiline = true;
    quoteReason = DataReason::String;
    quoteBack = Mode::JsxTag;
    ++p;
  } else if (c == '{') {
    ++p;
    if (!OpenHole(Mode::JsxTag)) return false;
  } else if (c == '<') {
    // The element's type arguments, to their closing >.
    if (!Have(p, end, kMostAhead)) return false;
    std::size_t i = 1;
    for (int open = 1; i < kMostAhead && open > 0; ++i)
      open += At(p, end, i) == '<' ? 1 : At(p, end, i) == '>' ? -1 : 0;
    if (i >= kMostAhead) {
      GiveUp();
      return true;
    }
    p += i;
  } else if (c == '/' || c == '>') {
    if (!Have(p, end, 2)) return false;
    if (c == '/' && (At(p, end, 1) == '/' || At(p, end, 1) == '*')) {
      // A comment between attributes.
      mode = At(p, end, 1) == '/' ? Mode::LineComment : Mode::BlockComment;
      depth = 1;
      quoteBack = Mode::JsxTag;
      p += 2;
      return true;
    }
    if (c == '/' && At(p, end, 1) != '>') {
      GiveUp();
      return true;
    }
    p += c == '/' ? 2 : 1;
    if (c == '/') mode = --jsxDepth == 0 ? Mode::Code : Mode::JsxText;
    else mode = Mode::JsxText;
    jsxLead = false;
  } else if (IsWordByte(c) || std::strchr(" \t\r\n=-:.$", c)) {
    ++p;
  } else {
    GiveUp();
  }
  return true;
}
}  // namespace blankfill::lexers
