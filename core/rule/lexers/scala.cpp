// Scala's interpolated strings (s"...", f"...", raw"...", any id"..." and
// id"""...""") and its XML literals. An interpolated string's text is data
// (no backslash escapes it at the scanner: \" is a backslash, then the
// closing quote); $$ is a dollar, $" a quote (Scala 3), ${...} a hole of
// code, whose strings nest, to its closing brace. Its plain strings and
// triple-quoted ones are the generic lexer's, its character literals and
// symbols ('c', 'sym) Rust's lifetimes' step. An XML literal (<a>...</a>
// where an expression begins) runs to the close of its outermost element:
// its text, attribute values, comments and CDATA keep every tab, and its
// {...} is code. A < after an operand (a <b) the lexer does not guess at:
// it gives up there.

#include <string>
#include <string_view>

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

namespace {

bool IsNameStart(Byte c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }

bool StartsWith(const Byte* p, const Byte* end, std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Cursor::At(p, end, k) != static_cast<Byte>(word[k])) return false;
  return true;
}

}  // namespace

// Whether an expression may begin at the < at `p`, by what comes before it
// on its line: nothing, or an operator or bracket, or a keyword after which
// an expression comes. After an operand (a <b, f(x) <y) it may be a
// comparison, which the lexer does not guess at.
bool LexState::ScalaXmlDue(const Byte* p) const {
  std::size_t k = 1;
  while (k <= kBack && (Prev(p, k) == ' ' || Prev(p, k) == '\t')) ++k;
  if (AtStart(p, k)) return true;
  const Byte before = Prev(p, k);
  if (before == '\n' || before == '\r') return true;
  if (before == ')' || before == ']' || before == '"' || before == '\'' || before == '`' || before == 0) return false;
  if (!IsWordByte(before)) return true;
  std::string word;
  for (std::size_t i = k; i <= kBack && !AtStart(p, i) && IsWordByte(Prev(p, i)); ++i)
    word.insert(word.begin(), static_cast<char>(Prev(p, i)));
  static constexpr std::string_view kKeywords[] = {"case", "return", "yield", "else", "then", "do", "throw"};
  for (std::string_view keyword : kKeywords)
    if (word == keyword) return true;
  return false;
}

// A < in Scala's code: an XML literal where an expression begins, as
// Scala's scanner tells one (after a blank, ( { or >, before a name's
// first byte, ! or ?). One the lexer cannot tell from a comparison, or a
// <! that opens no comment or CDATA section, gives up.
bool LexState::ScalaAngleInCode(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 2)) return false;
  const Byte before = AtStart(p, 1) ? ' ' : Prev(p, 1);
  const Byte next = At(p, end, 1);
  const bool opens = (before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '(' ||
                      before == '{' || before == '>') &&
                     (IsNameStart(next) || next == '!' || next == '?');
  if (!opens) {
    ++p;
    return true;
  }
  if (!Have(p, end, kMostAhead)) return false;
  if (!ScalaXmlDue(p)) {
    GiveUp();
    return true;
  }
  if (IsNameStart(next)) {
    jsxDepth = 1;
    mode = Mode::ScalaXmlTag;
    ++p;
    return true;
  }
  return ScalaXmlOpen(p, end, Mode::Code);
}

// The comment (<!--), CDATA section (<![CDATA[) or processing instruction
// (<?) at `p`, to return to `back`; any other <! gives up.
bool LexState::ScalaXmlOpen(const Byte*& p, const Byte* end, Mode back) {
  markupBack = back;
  if (StartsWith(p, end, "<!--")) {
    mode = Mode::MarkupComment;
    p += 4;
  } else if (StartsWith(p, end, "<![CDATA[")) {
    mode = Mode::MarkupCData;
    p += 9;
  } else if (StartsWith(p, end, "<?")) {
    mode = Mode::MarkupPi;
    p += 2;
  } else {
    GiveUp();
  }
  return true;
}

// Inside an XML literal, to the close of its outermost element. Its text,
// attribute values, comments and CDATA are data, every tab of them, as
// Scala keeps them; the blanks inside tags are layout; {...} is code, to
// its matching brace, and {{ }} in text are braces.
const Byte* LexState::RunScalaXml(const Byte* p, const Byte* end) {
  while (p < end) {
    bool go = true;
    if (mode == Mode::ScalaXmlText) {
      go = ScalaXmlTextStep(p, end);
    } else if (mode == Mode::ScalaXmlTag) {
      go = ScalaXmlTagStep(p, end);
    } else {  // a closing tag, to its >
      static const ByteSet closing(">");
      p = FindAny(p, end, closing);
      if (p == end) return p;
      ++p;
      mode = --jsxDepth == 0 ? Mode::Code : Mode::ScalaXmlText;
    }
    if (!go) return p;
    if (mode != Mode::ScalaXmlText && mode != Mode::ScalaXmlTag && mode != Mode::ScalaXmlClose) return p;
  }
  return p;
}

bool LexState::ScalaXmlTextStep(const Byte*& p, const Byte* end) {
  static const ByteSet text("<{}\t");
  p = FindAny(p, end, text);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '\t') {
    Data(p++, DataReason::ElementText);
    return true;
  }
  if (c == '{' || c == '}') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == c) {  // {{ or }}: a brace of the text
      p += 2;
    } else if (c == '}') {
      GiveUp();
    } else {
      ++p;
      OpenHole(Mode::ScalaXmlText);
    }
    return true;
  }
  if (!Have(p, end, kMostAhead)) return false;
  const Byte next = At(p, end, 1);
  if (next == '/') {
    mode = Mode::ScalaXmlClose;
    p += 2;
  } else if (IsNameStart(next)) {
    if (++jsxDepth > 1000) {
      GiveUp();
      return true;
    }
    mode = Mode::ScalaXmlTag;
    ++p;
  } else {
    return ScalaXmlOpen(p, end, Mode::ScalaXmlText);
  }
  return true;
}

bool LexState::ScalaXmlTagStep(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  if (c == '"' || c == '\'') {
    // An attribute's value: no escapes, any bytes to its quote.
    mode = Mode::Quote;
    quote = c;
    quoteEscapes = false;
    quoteMultiline = true;
    quoteReason = DataReason::Attribute;
    quoteBack = Mode::ScalaXmlTag;
    ++p;
  } else if (c == '{') {
    ++p;
    OpenHole(Mode::ScalaXmlTag);
  } else if (c == '/') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) != '>') {
      GiveUp();
      return true;
    }
    p += 2;
    mode = --jsxDepth == 0 ? Mode::Code : Mode::ScalaXmlText;
  } else if (c == '>') {
    ++p;
    mode = Mode::ScalaXmlText;
  } else if (IsWordByte(c) || c >= 0x80 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '-' ||
             c == ':' || c == '.') {
    ++p;
  } else {
    GiveUp();
  }
  return true;
}

}  // namespace blankfill::lexers
