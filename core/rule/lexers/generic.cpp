// The lexer of the C family and of the scripting languages, by profile:
// what each language's code holds, the loop over its modes, its code, its
// comments and its plain quotes. Each language's own literals are read by
// its family's file (see state.h).
#include <cstring>
#include <string>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

Profile ProfileOf(Language language) {
  Profile p;
  switch (language) {
    case Language::Yacc:  // its grammar's 'c' and "alias" are C's literals, its actions C
    case Language::C:
      p.slashComments = true;
      p.cppRaw = true;
      break;
    case Language::Java:
      p.slashComments = true;
      p.textBlocks = true;
      break;
    case Language::CSharp:
      p.slashComments = true;
      p.textBlocks = true;
      p.verbatim = true;
      break;
    case Language::JavaScript:
      p.slashComments = true;
      p.templates = true;
      p.regex = true;
      break;
    case Language::Go:
      p.slashComments = true;
      p.backtickRaw = true;
      p.exampleOutput = true;
      break;
    case Language::Rust:
      p.slashComments = true;
      p.nestedComments = true;
      p.multiline = true;
      p.rustRaw = true;
      p.charQuotes = false;
      break;
    case Language::Python:
      p.hashComments = true;
      p.triple = true;
      break;
    case Language::Perl:
      p.hashComments = true;
      p.multiline = true;
      p.backtickString = true;
      p.regex = true;
      p.perlRegex = true;
      p.heredocs = true;
      p.perlQuoteLike = true;
      p.docBlocks = true;
      break;
    case Language::Ruby:
      p.hashComments = true;
      p.multiline = true;
      p.backtickString = true;
      p.regex = true;
      p.heredocs = true;
      p.rubyPercent = true;
      p.docBlocks = true;
      break;
    case Language::Php:
      p.slashComments = true;
      p.hashComments = true;
      p.multiline = true;
      p.backtickString = true;
      p.heredocs = true;
      p.html = true;
      break;
    case Language::Lua:
      p.dashComments = true;
      p.luaLong = true;
      break;
    case Language::Sql:
      p.slashComments = true;  // only /* */: // is no comment in SQL
      p.dashComments = true;
      p.escapes = false;
      p.multiline = true;
      p.backtickRaw = true;
      p.dollarQuotes = true;
      break;
    case Language::DeviceTree:  // the kernel's dtc runs cpp -x assembler-with-cpp first
    case Language::Assembly:
      // The C preprocessor's reading of assembly (-x assembler-with-cpp):
      // comments /* */ and //, strings and characters with escapes, and a
      // quote left open (don't in a # or @ comment, GAS's 'c) running to
      // its line's end, as the preprocessor passes it through.
      p.slashComments = true;
      p.lineQuotes = true;
      break;
    case Language::Scala:
      p.slashComments = true;
      p.nestedComments = true;  // /* /* */ */
      p.textBlocks = true;      // """...""", raw
      break;
    case Language::Toml:
      // Basic strings "..." and """...""" with escapes, literal ones '...'
      // and '''...''' without (c_family.cpp's openings); # to the line's end.
      p.hashComments = true;
      p.triple = true;
      break;
    case Language::Kotlin:
      // Its strings are templates (kotlin.cpp); `names` may hold any byte.
      p.slashComments = true;
      p.nestedComments = true;
      p.backtickRaw = true;
      break;
    case Language::Swift:
      // Its strings are swift.cpp's; /regex/ where an operand is due.
      p.slashComments = true;
      p.nestedComments = true;
      p.regex = true;
      break;
    case Language::Awk:
      // Strings with escapes, on one line (a backslash may end it); # to
      // the line's end; /regex/ where an operand is due. An apostrophe is
      // nothing to AWK.
      p.hashComments = true;
      p.regex = true;
      break;
    case Language::Css:
    case Language::Scss:
      // Strings with escapes, which a line feed ends (CSS's bad string);
      // /* */ comments, and // too in SCSS and Less.
      p.slashComments = true;
      p.lineQuotes = true;
      break;
    default:
      break;
  }
  return p;
}
// The bytes that may change the state of a language's code, made once.
void LexState::MakeSets() {
  const Profile& p = profile;
  std::string codeBytes = "\"'";
  if (p.slashComments || p.regex) codeBytes += '/';
  if (p.hashComments) codeBytes += '#';
  if (p.dashComments) codeBytes += '-';
  if (p.backtickRaw || p.backtickString || p.templates) codeBytes += '`';
  if (p.heredocs || p.templates || language == Language::Scala) codeBytes += '<';  // here-documents; JSX's and Scala's XML
  if (p.luaLong) codeBytes += '[';
  if (p.dollarQuotes) codeBytes += '$';
  if (p.html) codeBytes += '?';
  if (p.perlQuoteLike) codeBytes += "qmsty";  // the first letters of its quote-like operators
  if (p.rubyPercent) codeBytes += '%';
  // A line feed matters only where a line's start does (Perl's and Ruby's
  // documentation), a here-document's body is to begin, or a line keeps
  // its tabs.
  codeSets[0] = ByteSet(codeBytes);
  codeSets[1] = ByteSet(codeBytes + "\n");
  codeSets[2] = ByteSet(codeBytes + (language == Language::Swift ? "()\n" : "{}\n"));
  codeSets[3] = ByteSet(codeBytes + (p.templates ? "{}\t\n" : "\t\n"));
}

void LexState::EndLine() {
  keepLine = false;
  lineStart = true;
}

const Byte* LexState::RunRest(const Byte* p, const Byte* end) {
  for (;;) {
    p = static_cast<const Byte*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
    if (!p) return end;
    Data(p++, restReason);
  }
}

// The loop over the modes: each step reads from where the last one ended.
const Byte* LexState::RunGeneric(const Byte* p, const Byte* end) {
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp:
        return RunRest(p, end);
      case Mode::HereBody:
        p = HereBody(p, end);
        if (mode == Mode::HereBody) return p;
        break;
      case Mode::Interp:
        p = RunInterp(p, end);
        if (mode == Mode::Interp) return p;
        break;
      case Mode::JsxText:
      case Mode::JsxTag:
      case Mode::JsxClose:
        p = RunJsx(p, end);
        if (mode == Mode::JsxText || mode == Mode::JsxTag || mode == Mode::JsxClose) return p;
        break;
      case Mode::ScalaXmlTag:
      case Mode::ScalaXmlText:
      case Mode::ScalaXmlClose:
        p = RunScalaXml(p, end);
        if (mode == Mode::ScalaXmlTag || mode == Mode::ScalaXmlText || mode == Mode::ScalaXmlClose) return p;
        break;
      // A Scala XML literal's comment, CDATA section or processing instruction.
      case Mode::MarkupComment: go = MarkupEndStep(p, end, "-->", DataReason::MarkupComment); break;
      case Mode::MarkupCData: go = MarkupEndStep(p, end, "]]>", DataReason::CData); break;
      case Mode::MarkupPi: go = MarkupEndStep(p, end, "?>", DataReason::MarkupComment); break;
      case Mode::Html: go = HtmlStep(p, end); break;
      case Mode::DocBlock: go = DocBlockStep(p, end); break;
      case Mode::PodVerbatim:
      case Mode::Format: go = PictureLineStep(p, end); break;
      case Mode::PerlQuote: go = PerlQuoteStep(p, end); break;
      case Mode::PerlGap:
      case Mode::PerlGapComment: go = PerlGapStep(p, end); break;
      case Mode::Code: go = CodeStep(p, end); break;
      case Mode::Output: go = OutputStep(p, end); break;
      case Mode::OutputNext: go = OutputNextStep(p, end); break;
      case Mode::LineComment: go = LineCommentStep(p, end); break;
      case Mode::BlockComment: go = profile.luaLong ? LuaCommentStep(p, end) : BlockCommentStep(p, end); break;
      case Mode::Quote: go = QuoteStep(p, end); break;
      case Mode::Triple: go = TripleStep(p, end); break;
      case Mode::CppRaw: go = CppRawStep(p, end); break;
      case Mode::RustRaw: go = RustRawStep(p, end); break;
      case Mode::Verbatim: go = VerbatimStep(p, end); break;
      case Mode::Template: go = TemplateStep(p, end); break;
      case Mode::Regex: go = RegexStep(p, end); break;
      case Mode::LuaLong: go = LuaLongStep(p, end); break;
      case Mode::Dollar: go = DollarStep(p, end); break;
      default:
        GiveUp();
    }
    if (!go) return p;
  }
  return p;
}

// Code: the next byte that may open a literal, a comment or a here-document.
bool LexState::CodeStep(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  const ByteSet& code = codeSets[0];
  const ByteSet& codeLines = codeSets[1];
  const ByteSet& codeTemplate = codeSets[2];
  const ByteSet& codeKeep = codeSets[3];
  if (lineStart && f.docBlocks) {
    const int read = PerlLineStart(p, end);
    if (read == 0) return false;
    if (read > 0) {
      p += read - 1;
      return true;
    }
  }
  lineStart = false;
  p = FindAny(p, end, keepLine            ? codeKeep
                      : !templates.empty() ? codeTemplate
                      : f.docBlocks || !hereDocs.empty() ? codeLines
                                                          : code);
  if (p == end) return false;
  const Byte c = *p;
  switch (c) {
    case '\t':
      Data(p++, DataReason::Unknown);
      break;
    case '\n':
      EndLine();
      ++p;
      if (!hereDocs.empty()) {
        resume = Mode::Code;
        mode = Mode::HereBody;
        hereLineStart = true;
      }
      break;
    case '{':
      if (!templates.empty()) {
        ++templates.back().braces;
        ++p;
      } else {
        ++p;
      }
      break;
    case '}':
      ++p;
      if (!templates.empty() && templates.back().braces-- == 0) {
        mode = templates.back().back;
        jsxDepth = templates.back().jsxDepth;
        templateTriple = templates.back().triple;
        templates.pop_back();
      }
      break;
    case '(':  // Swift's interpolations \(...) nest parentheses
      ++p;
      if (!templates.empty()) ++templates.back().braces;
      break;
    case ')':
      ++p;
      if (!templates.empty() && templates.back().braces-- == 0) {
        mode = Mode::Template;
        templateTriple = templates.back().triple;
        swiftHashes = templates.back().hashes;
        templates.pop_back();
      }
      break;
    case '/':
      return SlashInCode(p, end);
    case '#':
      // Perl's $#array is no comment.
      if (language == Language::Perl && Prev(p, 1) == '$') {
        ++p;
        break;
      }
      mode = Mode::LineComment;
      ++p;
      break;
    case '-':
      return DashesInCode(p, end);
    case '[':
      return LongBracketInCode(p, end);
    case '$':
      return DollarInCode(p, end);
    case '?':
      return QuestionInCode(p, end);
    case '<':
      return AngleInCode(p, end);
    case 'q':
    case 'm':
    case 's':
    case 't':
    case 'y':
      return PerlWordInCode(p, end);
    case '%':
      return PercentInCode(p, end);
    case '`':
      ++p;
      // Perl's $` (the text before a match) is a variable.
      if (language == Language::Perl && Prev(p, 2) == '$') break;
      if (f.templates) {
        mode = Mode::Template;
      } else {
        mode = Mode::Quote;
        quote = '`';
        quoteEscapes = f.backtickString;
        quoteMultiline = true;
        quoteReason = f.backtickRaw ? DataReason::RawString : DataReason::String;
      }
      break;
    case '"':
    case '\'':
      return QuoteInCode(p, end);
    default:
      ++p;
  }
  return true;
}

// A < in code: JSX's element where an operand is due (JavaScript), or a
// here-document's operator (Perl, Ruby, PHP).
bool LexState::AngleInCode(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  if (language == Language::Scala) return ScalaAngleInCode(p, end);
  if (f.templates) {
    // JSX, where an operand is due: < then a name's first byte or >.
    if (!Have(p, end, 2)) return false;
    const Byte a = At(p, end, 1);
    if (!(IsWordByte(a) || a == '$' || a == '>') || IsDigit(a)) {
      ++p;
      return true;
    }
    if (!Have(p, end, kMostAhead)) return false;
    std::size_t n = 1;
    if (RegexDue(p) > 0 && JsxTagAt(p, end, n)) {
      jsxDepth = 1;
      mode = n == 2 ? Mode::JsxText : Mode::JsxTag;  // <> opens a fragment
      jsxLead = false;
    }
    p += n;
    return true;
  }
  if (!Have(p, end, kMostAhead)) return false;
  const Byte* next = p;
  if (At(p, end, 1) == '<' && Prev(p, 1) != '<' && HereDocAt(p, end, next)) {
    p = next;
  } else {
    ++p;
  }
  return true;
}

bool LexState::LineCommentStep(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  if (f.html) {
    // PHP's comment ends at ?> too, where HTML goes on.
    static const ByteSet feedOrClose("\n?");
    p = FindAny(p, end, feedOrClose);
    if (p == end) return false;
    if (*p == '?') {
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '>') {
        mode = Mode::Html;
        p += 2;
      } else {
        ++p;
      }
      return true;
    }
  }
  // To the line's end; a backslash before it goes on (C).
  const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (!feed) return Stop(p, end);
  p = feed + 1;
  if (f.cppRaw && (Prev(p, 2) == '\\' || (Prev(p, 2) == '\r' && Prev(p, 3) == '\\'))) return true;
  mode = quoteBack;
  quoteBack = Mode::Code;
  EndLine();
  if (!hereDocs.empty()) {
    resume = Mode::Code;
    mode = Mode::HereBody;
    hereLineStart = true;
  }
  return true;
}

bool LexState::BlockCommentStep(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  static const ByteSet star("*");
  static const ByteSet starSlash("*/");
  p = FindAny(p, end, f.nestedComments ? starSlash : star);
  if (p == end) return false;
  if (!Have(p, end, 2)) return false;
  if (*p == '*' && At(p, end, 1) == '/') {
    p += 2;
    if (--depth == 0) {
      mode = quoteBack;
      quoteBack = Mode::Code;
      commentEnd = base + static_cast<std::uint64_t>(p - begin);
    }
  } else if (*p == '/' && At(p, end, 1) == '*') {
    p += 2;
    ++depth;
  } else {
    ++p;
  }
  return true;
}

bool LexState::QuoteStep(const Byte*& p, const Byte* end) {
  static const ByteSet doubleSet("\"\\\t\n"), singleSet("'\\\t\n"), backSet("`\\\t\n");
  p = FindAny(p, end, quote == '"' ? doubleSet : quote == '\'' ? singleSet : backSet);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '\t') {
    Data(p++, quoteReason);
  } else if (c == '\n') {
    if (profile.lineQuotes) {
      mode = Mode::Code;
      EndLine();
      ++p;
      return true;
    }
    if (!quoteMultiline) {
      GiveUp();  // an unterminated literal
      return true;
    }
    ++p;
  } else if (c == '\\') {
    if (!quoteEscapes) {
      ++p;
      return true;
    }
    if (!Have(p, end, 3)) return false;
    if (At(p, end, 1) == '\t') Data(p + 1, quoteReason);
    p += (At(p, end, 1) == '\r' && At(p, end, 2) == '\n') ? 3 : 2;
  } else {
    ++p;
    mode = quoteBack;
    quoteBack = Mode::Code;
  }
  return true;
}

bool LexState::TripleStep(const Byte*& p, const Byte* end) {
  static const ByteSet doubleSet("\"\\\t"), singleSet("'\\\t");
  if (tomlTrim) {
    // The blanks and line feeds after a line-ending backslash: TOML drops
    // them from the string, so they are layout.
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
      ++p;
      return true;
    }
    tomlTrim = false;
  }
  p = FindAny(p, end, quote == '"' ? doubleSet : singleSet);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::String);
  } else if (*p == '\\') {
    if (!quoteEscapes) { ++p; return true; }
    if (!Have(p, end, 2)) return false;
    const Byte next = At(p, end, 1);
    if (language == Language::Toml && (next == ' ' || next == '\t' || next == '\r' || next == '\n')) {
      tomlTrim = true;
      ++p;
      return true;
    }
    if (At(p, end, 1) == '\t') Data(p + 1, DataReason::String);
    p += 2;
  } else {
    if (language == Language::Toml) {
      // TOML's run of up to five quotes closes at its last three
      // ("""a""""" holds a"").
      if (!Have(p, end, 5)) return false;
      std::size_t run = 1;
      while (run < 5 && At(p, end, run) == quote) ++run;
      p += run;
      if (run >= 3) mode = Mode::Code;
      return true;
    }
    if (!Have(p, end, 3)) return false;
    if (At(p, end, 1) == quote && At(p, end, 2) == quote) {
      p += 3;
      mode = Mode::Code;
    } else {
      ++p;
    }
  }
  return true;
}
}  // namespace blankfill::lexers
