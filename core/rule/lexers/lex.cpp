// lex and flex scanners (.l, .ll, .lex). The definitions section and the
// rules section are split by a line "%%", the user code after a second
// "%%" is C; so are "%{ ... %}" blocks, "%top{ ... }", and a line that
// begins with a blank where no rule can (the definitions section, the
// rules section outside a start condition's scope "<SC>{ ... }"). In a
// pattern, "..." and [...] (its [:alpha:] classes too) and the byte after
// a backslash are data; the blanks that end a rule's pattern are layout,
// and the action after them is C, to its line's end or, where braces open
// in it, to the brace that closes them. A definition's pattern is the
// rest of its line: a blank inside it is data, those ending it layout.

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

namespace {

bool Blank(Byte c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// One byte (or escape) of C: strings and characters with escapes, whose
// tabs are data, comments, and the braces that an action nests in. A
// quote left open at its line's end ends there.
bool LexState::LexCStep(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  if (lexComment == 1) {  // //, to the line's end
    if (c == '\n') lexComment = 0;
    else {
      ++p;
      return true;
    }
    return true;  // the line feed is the caller's
  }
  if (lexComment == 2) {
    if (c == '*') {
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '/') {
        lexComment = 0;
        p += 2;
        return true;
      }
    }
    if (c != '\n') ++p;
    return true;
  }
  if (lexQuote != 0) {
    if (c == '\t') {
      Data(p++, DataReason::String);
    } else if (c == '\\') {
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '\t') Data(p + 1, DataReason::String);
      p += At(p, end, 1) == '\n' || At(p, end, 1) == 0 ? 1 : 2;
    } else if (c == '\n') {
      lexQuote = 0;
    } else {
      if (c == lexQuote) lexQuote = 0;
      ++p;
    }
    return true;
  }
  switch (c) {
    case '"':
    case '\'':
      lexQuote = c;
      ++p;
      return true;
    case '/':
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '/' || At(p, end, 1) == '*') {
        lexComment = At(p, end, 1) == '/' ? 1 : 2;
        p += 2;
        return true;
      }
      break;
    case '{':
      ++lexBraces;
      break;
    case '}':
      if (lexBraces > 0) --lexBraces;
      break;
    case '\n':
      return true;  // the caller's
    default:
      break;
  }
  ++p;
  return true;
}

// A pattern's byte: quotes, classes and escapes hold data; where it ends
// is the caller's (an unquoted blank or a line feed, LexPatternEnds).
bool LexState::LexPatternStep(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  if (lexEscape) {
    lexEscape = false;
    if (c == '\t') Data(p, DataReason::Regex);
    if (c != '\n') ++p;
    return true;
  }
  if (c == '\t' && (lexQuote != 0 || lexClass)) {
    Data(p++, DataReason::Regex);
    lexClassFirst = false;
    return true;
  }
  if (c == '\\') {
    lexEscape = true;
    lexClassFirst = false;
    ++p;
    return true;
  }
  if (lexQuote != 0) {
    if (c == '"') lexQuote = 0;
    if (c != '\n') ++p;
    return true;
  }
  if (lexClass) {
    if (c == '[' ) {
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == ':') {  // [:alpha:]
        lexPosix = true;
        p += 2;
        lexClassFirst = false;
        return true;
      }
    } else if (c == ':' && lexPosix) {
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == ']') {
        lexPosix = false;
        p += 2;
        return true;
      }
    } else if (c == '^' && lexClassFirst && Prev(p, 1) == '[') {
      ++p;
      return true;
    } else if (c == ']' && !lexClassFirst) {
      lexClass = false;
    } else if (c == '\n') {
      lexClass = false;  // an unclosed class: flex refuses the file
      return true;
    }
    lexClassFirst = false;
    ++p;
    return true;
  }
  if (c == '"') lexQuote = '"';
  if (c == '[') {
    lexClass = true;
    lexClassFirst = true;
    lexPosix = false;
  }
  if (c != '\n') ++p;
  return true;
}

// Whether the pattern is read outside its quotes, classes and escapes.
bool LexState::LexPatternOpen() const { return lexEscape || lexQuote != 0 || lexClass; }

// A line's first bytes: which part of the scanner the line is.
bool LexState::LexLineStep(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 5)) return false;
  const Byte c = *p;
  const bool percent2 = c == '%' && At(p, end, 1) == '%';
  if (lexBlock) {
    if (c == '%' && At(p, end, 1) == '}') {
      lexBlock = false;
      lexPart = LexPart::Other;
    } else {
      lexPart = LexPart::Code;
    }
    return true;
  }
  if (lexComment == 2) {  // a comment goes on from the line before
    lexPart = LexPart::CodeLine;
    return true;
  }
  if (percent2) {
    ++lexSection;
    lexPart = LexPart::Other;
    p += 2;
    return true;
  }
  if (c == '%' && At(p, end, 1) == '{') {
    lexBlock = true;
    lexPart = LexPart::Other;
    p += 2;
    return true;
  }
  if (c == '%' && At(p, end, 1) == 't' && At(p, end, 2) == 'o' && At(p, end, 3) == 'p' && At(p, end, 4) == '{') {
    lexBraces = 0;
    lexPart = LexPart::Action;
    p += 4;
    return true;
  }
  if (c == '\n') {
    ++p;
    return true;
  }
  if (c == '/' && At(p, end, 1) == '*') {
    lexPart = LexPart::CodeLine;
    return true;
  }
  if (Blank(c)) {
    lexPart = lexSection == 1 && lexScopes > 0 ? LexPart::Indent : LexPart::CodeLine;
    return true;
  }
  if (lexSection == 0) {
    lexPart = c == '%' ? LexPart::Other : LexPart::DefName;
    return true;
  }
  if (c == '}' && lexScopes > 0) {
    --lexScopes;
    lexPart = LexPart::Other;
    ++p;
    return true;
  }
  lexPart = LexPart::Pattern;
  lexScopeDue = c == '<';
  return true;
}

const Byte* LexState::RunLex(const Byte* p, const Byte* end) {
  while (p < end) {
    if (lexSection >= 2 && lexPart != LexPart::Code) {
      if (*p == '\n' && lexPart != LexPart::Code) {
        ++p;
        lexPart = LexPart::Code;
        continue;
      }
      if (lexPart == LexPart::Other) {
        ++p;
        continue;
      }
    }
    const Byte c = *p;
    switch (lexPart) {
      case LexPart::LineStart:
        if (!LexLineStep(p, end)) return p;
        break;
      case LexPart::Code:      // a %{ %} block's line, or the user code
      case LexPart::CodeLine:  // an indented line of C
      case LexPart::Action:
        if (c == '\n' && lexQuote == 0) {
          ++p;
          if (lexPart == LexPart::Code && lexSection >= 2) break;
          if (lexPart == LexPart::Action && (lexBraces > 0 || lexComment == 2)) break;
          if (lexComment == 1) lexComment = 0;
          lexPart = LexPart::LineStart;
          break;
        }
        if (!LexCStep(p, end)) return p;
        break;
      case LexPart::Other:  // an option's line, %%, %{, a scope's brace: layout
        ++p;
        if (c == '\n') lexPart = LexPart::LineStart;
        break;
      case LexPart::Indent:  // blanks before a rule inside a scope
        if (Blank(c)) {
          ++p;
        } else if (c == '\n') {
          ++p;
          lexPart = LexPart::LineStart;
        } else if (c == '}') {
          if (lexScopes > 0) --lexScopes;
          ++p;
          lexPart = LexPart::Other;
        } else {
          lexPart = LexPart::Pattern;
          lexScopeDue = c == '<';
        }
        break;
      case LexPart::DefName:
        ++p;
        if (c == '\n') lexPart = LexPart::LineStart;
        else if (Blank(c)) lexPart = LexPart::DefGap;
        break;
      case LexPart::DefGap:
        if (c == '\n') {
          lexPart = LexPart::LineStart;
          ++p;
        } else if (Blank(c)) {
          ++p;
        } else {
          lexPart = LexPart::DefPattern;
        }
        break;
      case LexPart::DefPattern:
        if (c == '\n' && !lexEscape) {
          lexQuote = 0;
          lexClass = false;
          lexPart = LexPart::LineStart;
          ++p;
          break;
        }
        if (c == '\t' && !LexPatternOpen()) {
          // Layout where only blanks follow to the line's end (flex drops
          // them), else a byte of the definition.
          if (!Have(p, end, kMostAhead)) return p;
          std::size_t i = 1;
          while (i < kMostAhead && Blank(At(p, end, i))) ++i;
          const Byte after = At(p, end, i);
          if (i >= kMostAhead || !(after == '\n' || after == 0)) Data(p, DataReason::Regex);
          ++p;
          break;
        }
        if (!LexPatternStep(p, end)) return p;
        break;
      case LexPart::Pattern:
        if (c == '\n' && !lexEscape) {
          lexQuote = 0;
          lexClass = false;
          lexPart = LexPart::LineStart;
          ++p;
          break;
        }
        if (Blank(c) && !LexPatternOpen()) {
          lexPart = LexPart::Gap;
          break;
        }
        if (lexScopeDue && c == '>' && !LexPatternOpen()) {
          // <SC>{ then blanks to the line's end opens a scope.
          if (!Have(p, end, kMostAhead)) return p;
          if (At(p, end, 1) == '{') {
            std::size_t i = 2;
            while (i < kMostAhead && Blank(At(p, end, i))) ++i;
            if (At(p, end, i) == '\n' || (last && At(p, end, i) == 0)) {
              ++lexScopes;
              lexPart = LexPart::Other;
              p += 2;
              break;
            }
          }
          lexScopeDue = false;
        }
        if (!LexPatternStep(p, end)) return p;
        break;
      case LexPart::Gap:
        if (c == '\n') {
          lexPart = LexPart::LineStart;
          ++p;
        } else if (Blank(c)) {
          ++p;
        } else {
          lexBraces = 0;
          lexPart = LexPart::Action;
        }
        break;
    }
  }
  return p;
}

}  // namespace blankfill::lexers
