#pragma once

// The state of a text's lexer, which carries across the pieces it is fed
// in, and the small interface every language family's lexer keeps: a
// family reads the buffer [p, end) from the state's mode with
// Run<Family>(p, end) and gives where it stopped, at `end` or short of it
// where it must see bytes of the next piece first (at most kMostAhead,
// Have). Each kind of literal, comment or here-document is one step of its
// family: a Step or a ...InCode function reads from `p`, moves `p` on,
// and gives false where the family must stop there.
//
//   generic.cpp       the profile of each language, the loop of the C
//                     family and of the scripting languages, their code,
//                     comments and plain quotes
//   c_family.cpp      C, C++, Java, C#, JavaScript and TypeScript, Go, Rust:
//                     raw strings, text blocks, templates, regular
//                     expressions, Go's example output
//   jsx.cpp           JSX in JavaScript and TypeScript
//   interpolated.cpp  Python's f-strings and C#'s interpolated strings
//   perl.cpp          Perl's quote-like operators, POD, formats, __END__
//   ruby.cpp          Ruby's % literals
//   here_document.cpp Perl's, Ruby's and PHP's here-documents; every
//                     here-document's body, the shell's too
//   php.cpp           the HTML around PHP's code
//   lua.cpp           Lua's long brackets and the -- comments SQL shares
//   sql.cpp           PostgreSQL's dollar quotes
//   cmake.cpp         CMake
//   scala.cpp         Scala's interpolated strings and XML literals
//   shell.cpp         the shell
//   yaml.cpp          YAML
//   markdown.cpp      Markdown
//   markup.cpp        HTML and XML
//   pascal.cpp        Pascal and Delphi
//   kconfig.cpp       Kconfig
//   lex.cpp           lex and flex
//   kotlin.cpp        Kotlin's strings
//   swift.cpp         Swift's strings
//   dockerfile.cpp    Dockerfiles
//
// Only the lexers' own files include this header.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/rule/language.h"
#include "core/rule/lexers/scan.h"
#include "core/rule/tab_lexer.h"

namespace blankfill::lexers {

// What a language's generic lexer knows of it.
struct Profile {
  bool slashComments = false;   // // and /* */
  bool nestedComments = false;  // /* /* */ */ (Rust)
  bool hashComments = false;    // #
  bool dashComments = false;    // -- (SQL, Lua)
  bool escapes = true;          // a backslash escapes the next byte in '...' and "..."
  bool multiline = false;       // a quote may span lines
  bool charQuotes = true;       // '...' is a literal (Rust: only a character's)
  bool backtickRaw = false;     // `...` without escapes (Go, SQL identifiers)
  bool backtickString = false;  // `...` with escapes (Perl, Ruby, PHP, shell-like)
  bool templates = false;       // `...${...}...` (JavaScript)
  bool regex = false;           // /.../ where an operand is due
  bool perlRegex = false;       // barewords before / are ambiguous: give up
  bool cppRaw = false;          // R"d(...)d", digit separators
  bool rustRaw = false;         // r#"..."#, lifetimes
  bool verbatim = false;        // @"..." (C#)
  bool textBlocks = false;      // """...""" (Java, C#)
  bool triple = false;          // '''...''' and """...""" (Python)
  bool heredocs = false;        // <<ID (Perl, Ruby), <<<ID (PHP)
  bool perlQuoteLike = false;   // q{} qq{} qw() qr// m// s/// tr/// y///, any delimiter
  bool rubyPercent = false;     // %q() %w[] ...: give up
  bool luaLong = false;         // [[...]], [==[...]==], --[[...]]
  bool dollarQuotes = false;    // $tag$...$tag$ (PostgreSQL)
  bool html = false;            // text outside <?php ... ?>
  bool docBlocks = false;       // =pod...=cut (Perl), =begin...=end (Ruby), __END__
  bool exampleOutput = false;   // // Output: comments, which Go's tests compare byte for byte
  bool lineQuotes = false;      // a quote not closed on its line ends there (assembly's preprocessor)
};

// What the generic lexer knows of `language` (generic.cpp).
Profile ProfileOf(Language language);

enum class Mode : std::uint8_t {
  Code,
  LineComment,
  BlockComment,
  Quote,       // quote_ closes; escapes_ says whether a backslash escapes
  Triple,      // three quote_ close
  CppRaw,      // )delim_" closes
  RustRaw,     // " and hashes_ #s close
  Verbatim,    // " closes, "" is a quote
  Template,    // ` closes, ${ opens code
  Regex,
  HereBody,
  LuaLong,     // ] level_ ='s ] closes
  Dollar,      // $delim_$ closes
  Html,        // <? opens code
  DocBlock,    // a line =cut (or =end) closes
  PodVerbatim, // the rest of a line of a POD verbatim paragraph: its tabs are data
  Format,      // a Perl format's picture lines, to a line ".": their tabs are data
  PerlQuote,   // a part of a quote-like operator: qClose closes, qOpen nests
  PerlGap,     // between the bracketed parts of s{}{} and tr{}{}: blanks, comments
  PerlGapComment,
  JsxTag,      // a JSX element's opening tag, after its name
  JsxText,     // a JSX element's children
  JsxClose,    // a JSX element's closing tag
  ScalaXmlTag,   // a Scala XML literal's opening tag, after its name
  ScalaXmlText,  // a Scala XML element's content
  ScalaXmlClose, // a Scala XML element's closing tag
  Output,      // a line comment of a Go example's output: its tabs are data
  OutputNext,  // the blanks after one: a // next goes on with the output
  Interp,      // inside an interpolated string (Python's f"...", C#'s $"...") or a C# raw string
  // The shell's.
  ShellCode,
  Single,      // '...'
  Ansi,        // $'...'
  Double,      // "..."
  // HTML's and XML's.
  MarkupText,     // between tags
  MarkupTag,      // inside a tag, after "<" or "</"
  MarkupValue,    // an attribute's value, or a declaration's quoted part: markupQuote closes
  MarkupComment,  // <!-- ... -->
  MarkupCData,    // <![CDATA[ ... ]]>
  MarkupPi,       // <? ... ?> (HTML: to ">")
  MarkupDecl,     // <! ... >, an internal subset [...] included
  MarkupRaw,      // HTML's <script>, <style>, <textarea>, <xmp>: to its closing tag
  // Kconfig's.
  HelpLead,    // a help text's line, before its first word
  HelpLine,    // a help text's line, from its first word
  GaveUp,
};

// A shell context that code may nest in: the closer that ends it. Command
// is $(...), Arith $((...)) (closed by "))"), Param ${...} (whose tabs, in
// its pattern or word, are data), Paren a bracket inside one of these,
// Case a case statement inside $(...) (its patterns' ")" close nothing).
enum class Frame : std::uint8_t { Top, Command, Arith, Param, Backtick, Double, Paren, Case };

struct HereDoc {
  std::string word;
  bool indented = false;  // the closing line may be indented (<<-, <<~, PHP)
};

// What part of a lex scanner a byte is in (lex.cpp).
enum class LexPart : std::uint8_t {
  LineStart,   // a line's first byte: it tells the part
  Code,        // C: a %{ %} block's line, or the user code
  CodeLine,    // C to the line's end (an indented line)
  Action,      // a rule's action (or %top{}): C, to the line's end outside its braces
  Other,       // to the line's end, layout: %%, %{, an option, a scope's brace
  Indent,      // blanks before a rule inside a start condition's scope
  DefName,     // a definition's name
  DefGap,      // the blanks after it
  DefPattern,  // its pattern, to the line's end
  Pattern,     // a rule's pattern
  Gap,         // the blanks between a pattern and its action
};

// What part of a Dockerfile's line a byte is in (dockerfile.cpp).
enum class DockPart : std::uint8_t {
  LineStart,    // a line's first byte: blanks, then what the line is
  Instruction,  // the instruction's word (ONBUILD's and the one after it)
  Args,         // its arguments
};

// What an interpolated string is made of, and what nests in its holes.
enum class Segment : std::uint8_t {
  Text,     // an interpolated string's text: a brace opens a hole
  Hole,     // code, to the brace that closes it
  Format,   // a hole's format, after its colon: text to the closing brace
  Plain,    // a string without holes inside a hole, or a C# raw string
  Comment,  // to the line's end, inside a hole
  Block,    // C#'s /* */, inside a hole
  Named,    // Python's \N{...}
};

struct Interp {
  Segment kind = Segment::Text;
  Byte quote = '"';         // the quote that closes it
  std::uint8_t quotes = 1;  // how many in a row close it (Python's triple 3, C#'s raw strings 3 or more)
  std::uint8_t braces = 1;  // how many in a row open and close a hole (C#'s $$"""...{{x}}...""": 2)
  bool escapes = true;      // a backslash takes the next byte
  bool raw = false;         // Python's r (no \N{...}); C#'s raw strings (braces counted as above)
  bool verbatim = false;    // "" is a quote (C#'s @)
  bool multiline = false;   // a line feed may be inside
  DataReason reason = DataReason::String;
  int brackets = 0;  // a hole's ( [ { still open
};

// The most segments an interpolated string nests (strings in holes in strings...).
constexpr std::size_t kMostInterp = 32;

// The open segments, the innermost last: in place, as the lexer's state is.
class InterpStack {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  Interp& back() { return segments_[count_ - 1]; }
  void push_back(const Interp& segment) { segments_[count_++] = segment; }  // below kMostInterp: the caller sees
  void pop_back() { --count_; }
  void clear() { count_ = 0; }

 private:
  std::array<Interp, kMostInterp> segments_{};
  std::size_t count_ = 0;
};

// The reading of Python's f-strings before 3.12, in which a quote inside a
// hole ends the string as anywhere else: it goes along with the newer
// reading, byte by byte, from an f-string's opening quote to its end, where
// both must agree that code follows.
struct OldReading {
  enum Mode : std::uint8_t { Str, Code, Opening, Comment, Broken };
  Mode mode = Str;
  Byte quote = 0;
  bool triple = false;
  bool escaped = false;
  std::uint8_t run = 0;  // quotes in a row: of a closing triple, or of an opening

  void Next(Byte c) {
    switch (mode) {
      case Str:
        if (escaped) {
          escaped = false;
          return;
        }
        if (c == '\\') {
          escaped = true;
          run = 0;
          return;
        }
        if (c == quote) {
          if (!triple || ++run == 3) {
            mode = Code;
            run = 0;
          }
          return;
        }
        run = 0;
        if (c == '\n' && !triple) mode = Broken;  // an unterminated string
        return;
      case Code:
        if (c == '#') {
          mode = Comment;
        } else if (c == '"' || c == '\'') {
          mode = Opening;
          quote = c;
          run = 1;
        }
        return;
      case Opening:
        if (c == quote && run == 1) {
          run = 2;
          return;
        }
        if (c == quote) {  // the third: a triple-quoted string
          mode = Str;
          triple = true;
          escaped = false;
          run = 0;
          return;
        }
        mode = run == 2 ? Code : Str;  // "" was an empty string; "x the first byte of one
        triple = false;
        escaped = false;
        run = 0;
        Next(c);
        return;
      case Comment:
        if (c == '\n') mode = Code;
        return;
      case Broken:
        return;
    }
  }
  // Bytes that are none of quote, backslash, '#' or line feed.
  void Other() { Next('x'); }
};

// What a language's own opening made of a quote: none of its own, more
// bytes needed, or taken (a literal opened, or the quote read otherwise).
enum class Opened : std::uint8_t { No, Wait, Yes };

struct LexState : Cursor {
  Language language = Language::None;
  Profile profile;
  Mode mode = Mode::Code;
  std::vector<Byte> pending;  // fed, not yet classified
  std::uint64_t classified = 0;

  // Reads [p, end) by the language's family; where it stopped.
  const Byte* Run(const Byte* p, const Byte* end);

  void GiveUp() { mode = Mode::GaveUp; }
  // From here on every tab is data, for a known reason (Perl's and Ruby's
  // data after __END__).
  void Rest(DataReason reason) {
    mode = Mode::GaveUp;
    restReason = reason;
  }
  DataReason restReason = DataReason::Unknown;
  // Every tab to the end is data (restReason).
  const Byte* RunRest(const Byte* p, const Byte* end);
  void EndLine();

  // generic.cpp: the C family's and the scripting languages' code.
  Byte quote = 0;
  bool quoteEscapes = true;
  bool quoteMultiline = false;
  DataReason quoteReason = DataReason::String;
  Mode quoteBack = Mode::Code;  // where a quote's end returns to (a JSX tag's attribute)
  int depth = 0;       // nested comments
  int level = 0;       // Lua's ='s; Rust's #s
  bool inClass = false;  // a regex's [...]
  bool keepLine = false;  // every tab to the line's end is data
  bool lineStart = true;  // the next byte begins a line
  std::string delim;  // C++ raw, dollar quotes, doc blocks
  std::array<ByteSet, 4> codeSets;  // code; with line feeds; in a template; keeping a line
  std::uint64_t commentEnd = 0;  // where the last block comment ended (0: none yet)
  std::int8_t commentDue = 1;    // RegexDue where it began
  void MakeSets();
  const Byte* RunGeneric(const Byte* p, const Byte* end);
  bool CodeStep(const Byte*& p, const Byte* end);
  bool AngleInCode(const Byte*& p, const Byte* end);
  bool LineCommentStep(const Byte*& p, const Byte* end);
  bool BlockCommentStep(const Byte*& p, const Byte* end);
  bool QuoteStep(const Byte*& p, const Byte* end);
  bool TripleStep(const Byte*& p, const Byte* end);
  bool tomlTrim = false;  // after a TOML line-ending backslash in """..."""

  // c_family.cpp.
  int RegexDue(const Byte* p) const;
  bool MethodBefore(const Byte* p) const;
  bool OutputCommentAt(const Byte* p, const Byte* end) const;
  bool SlashInCode(const Byte*& p, const Byte* end);
  bool QuoteInCode(const Byte*& p, const Byte* end);
  Opened TripleAt(const Byte*& p, const Byte* end);
  Opened DigitSeparatorAt(const Byte*& p);
  Opened LifetimeAt(const Byte*& p, const Byte* end);
  Opened CppRawAt(const Byte*& p, const Byte* end);
  Opened RustRawAt(const Byte*& p);
  bool CppRawStep(const Byte*& p, const Byte* end);
  // Up to `delim`, whose first byte is in `set` with the tab: each tab on
  // the way data for `reason`; back to code after it (C++'s )DELIM",
  // SQL's $tag$).
  bool DelimitedStep(const Byte*& p, const Byte* end, const ByteSet& set, DataReason reason);
  bool RustRawStep(const Byte*& p, const Byte* end);
  bool VerbatimStep(const Byte*& p, const Byte* end);
  bool TemplateStep(const Byte*& p, const Byte* end);
  bool RegexStep(const Byte*& p, const Byte* end);
  bool OutputStep(const Byte*& p, const Byte* end);
  bool OutputNextStep(const Byte*& p, const Byte* end);

  // jsx.cpp. The code nested in a JavaScript template's ${...} or in JSX's
  // {...}: its braces open since, where its closing brace returns to, and
  // the JSX elements open around it.
  struct Hole {
    int braces = 0;
    Mode back = Mode::Template;
    int jsxDepth = 0;
    bool triple = false;  // Scala's, Kotlin's, Swift's: the string around it is triple-quoted
    int hashes = 0;       // Swift's: the #s of the string around it
  };
  std::vector<Hole> templates;
  int jsxDepth = 0;        // JSX elements open in the innermost tree
  bool jsxLead = false;    // in JSX text, after a line feed and blanks only
  bool JsxTagAt(const Byte* p, const Byte* end, std::size_t& n) const;
  // scala.cpp.
  bool templateTriple = false;  // the interpolated string read is triple-quoted
  Opened ScalaInterpolatedAt(const Byte*& p, const Byte* end);
  bool ScalaTemplateStep(const Byte*& p, const Byte* end);
  bool ScalaAngleInCode(const Byte*& p, const Byte* end);
  bool ScalaXmlDue(const Byte* p) const;
  bool ScalaXmlOpen(const Byte*& p, const Byte* end, Mode back);
  const Byte* RunScalaXml(const Byte* p, const Byte* end);
  bool ScalaXmlTextStep(const Byte*& p, const Byte* end);
  bool ScalaXmlTagStep(const Byte*& p, const Byte* end);
  // kotlin.cpp.
  Opened KotlinStringAt(const Byte*& p, const Byte* end);
  bool KotlinTemplateStep(const Byte*& p, const Byte* end);
  // swift.cpp.
  int swiftHashes = 0;  // the #s around the string read (#"..."#)
  Opened SwiftStringAt(const Byte*& p, const Byte* end);
  bool SwiftTemplateStep(const Byte*& p, const Byte* end);
  bool OpenHole(Mode back);
  bool JsxInCode(const Byte*& p, const Byte* end);
  const Byte* RunJsx(const Byte* p, const Byte* end);
  bool JsxTextStep(const Byte*& p, const Byte* end);
  bool JsxCloseStep(const Byte*& p, const Byte* end);
  bool JsxTagStep(const Byte*& p, const Byte* end);

  // interpolated.cpp.
  InterpStack interp;  // an interpolated string's open segments
  OldReading old;      // Python's: the reading before 3.12
  Opened InterpolatedAt(const Byte*& p, const Byte* end);
  const Byte* RunInterp(const Byte* p, const Byte* end);
  void PushSegment(Segment kind);
  bool InterpHoleStep(const Byte*& p, const Byte* end, Interp& f);
  bool InterpTextStep(const Byte*& p, const Byte* end, Interp& f);
  bool InterpEscapeStep(const Byte*& p, const Byte* end, Interp& f);
  bool InterpQuoteStep(const Byte*& p, const Byte* end, Interp& f);
  bool InterpBraceStep(const Byte*& p, const Byte* end, Interp& f);
  const Byte* Take(const Byte* p, const Byte* end, std::size_t n);
  void EndSegment();
  int PythonOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const;
  int CSharpOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const;
  const Byte* CloseHole(const Byte* p, const Byte* end);

  // perl.cpp, and ruby.cpp's % literals, read as Perl's quote-like operators.
  Byte qOpen = 0, qClose = 0;
  int qDepth = 0;   // brackets nested inside the part
  int qParts = 0;   // parts left, this one included
  DataReason qReason = DataReason::String;
  bool qWords = false;  // qw: its blanks only part the words, and are layout
  ByteSet qSet;
  bool podNew = true;        // a POD line that begins a paragraph
  bool podVerbatim = false;  // inside a verbatim paragraph of POD
  int PerlQuoteAt(const Byte* p, const Byte* end, std::size_t& n);
  void OpenPerlPart(Byte open);
  int PerlLineStart(const Byte* p, const Byte* end);
  bool PerlWordInCode(const Byte*& p, const Byte* end);
  bool PerlQuoteStep(const Byte*& p, const Byte* end);
  bool PerlGapStep(const Byte*& p, const Byte* end);
  bool DocBlockStep(const Byte*& p, const Byte* end);
  bool PictureLineStep(const Byte*& p, const Byte* end);
  bool PercentInCode(const Byte*& p, const Byte* end);

  // here_document.cpp.
  std::vector<HereDoc> hereDocs;  // announced, their bodies to come
  bool hereLineStart = true;
  Mode resume = Mode::Code;  // where a here-document's bodies return to
  bool HereDocAt(const Byte* p, const Byte* end, const Byte*& next);
  const Byte* HereBody(const Byte* p, const Byte* end);

  // php.cpp.
  Byte pre = 0;  // PHP's HTML: inside <pre> ('p') or <textarea> ('t')
  bool HtmlStep(const Byte*& p, const Byte* end);
  bool QuestionInCode(const Byte*& p, const Byte* end);

  // lua.cpp and sql.cpp.
  bool DashesInCode(const Byte*& p, const Byte* end);
  bool LongBracketInCode(const Byte*& p, const Byte* end);
  bool LuaLongStep(const Byte*& p, const Byte* end);
  bool LuaCommentStep(const Byte*& p, const Byte* end);
  bool DollarInCode(const Byte*& p, const Byte* end);
  bool DollarStep(const Byte*& p, const Byte* end);

  // shell.cpp.
  std::vector<Frame> frames{Frame::Top};
  int parens = 0;
  const Byte* RunShell(const Byte* p, const Byte* end);
  bool ShellHereDocAt(const Byte* p, const Byte* end, const Byte*& next);
  bool ShellQuoteStep(const Byte*& p, const Byte* end);
  bool ShellDoubleStep(const Byte*& p, const Byte* end);
  bool ShellCodeStep(const Byte*& p, const Byte* end);
  bool ShellWordInCode(const Byte*& p, const Byte* end, Frame frame);
  bool ShellDollarInCode(const Byte*& p, const Byte* end);

  // cmake.cpp.
  const Byte* RunCMake(const Byte* p, const Byte* end);
  int BracketAt(const Byte* p, const Byte* end) const;
  bool CMakeCodeStep(const Byte*& p, const Byte* end);

  // yaml.cpp and markdown.cpp.
  int indent = 0;        // a YAML block scalar's parent indentation
  bool blockScalar = false;
  std::size_t fence = 0;  // a Markdown fence's length
  Byte fenceByte = 0;
  bool fenceQuoted = false;  // the fence opened inside a block quote
  // A Markdown HTML block's kind (CommonMark's: 1 <pre> and its kin, 2 a
  // comment, 6 a block-level tag), or 0; whether a tag is open in it, and
  // whether a <pre> or its kin opened in it (every tab kept from there).
  std::uint8_t htmlBlock = 0;
  bool htmlTag = false;
  bool htmlKept = false;
  const Byte* RunYaml(const Byte* p, const Byte* end);
  bool YamlLineStartStep(const Byte*& p, const Byte* end);
  bool YamlBlockLineStep(const Byte*& p, const Byte* end);
  bool YamlCommentStep(const Byte*& p, const Byte* end);
  bool YamlQuoteStep(const Byte*& p, const Byte* end);
  bool YamlCodeStep(const Byte*& p, const Byte* end);
  const Byte* RunMarkdown(const Byte* p, const Byte* end);
  std::size_t MarkedCodeAt(const Byte* p, const Byte* end, std::size_t i, int column);

  // markup.cpp.
  Mode markupBack = Mode::MarkupText;  // where a value or a comment returns to
  Byte markupQuote = 0;
  Byte tagOpens = 0;     // what the tag's element does to its content (markup.cpp's ElementAt)
  Byte rawElement = 0;   // the element whose raw text is being read
  bool tagClosing = false;
  bool tagPreserve = false;  // the tag holds xml:space="preserve"
  bool textLead = true;      // in text, only blanks before on its line
  int preDepth = 0;          // <pre> elements open
  int preserveDepth = 0;     // elements open from the outermost one with xml:space="preserve"
  int declBrackets = 0;      // a declaration's [ still open
  const Byte* RunMarkup(const Byte* p, const Byte* end);
  bool MarkupTextStep(const Byte*& p, const Byte* end);
  bool MarkupTagStep(const Byte*& p, const Byte* end);
  bool MarkupValueStep(const Byte*& p, const Byte* end);
  bool MarkupEndStep(const Byte*& p, const Byte* end, std::string_view close, DataReason reason);
  bool MarkupDeclStep(const Byte*& p, const Byte* end);
  bool MarkupRawStep(const Byte*& p, const Byte* end);

  // pascal.cpp.
  const Byte* RunPascal(const Byte* p, const Byte* end);
  bool PascalCodeStep(const Byte*& p, const Byte* end);
  bool PascalCommentStep(const Byte*& p, const Byte* end);

  // kconfig.cpp.
  bool helpDue = false;  // the line is a help text's keyword: the text follows it
  int helpIndent = -1;   // the columns of the help text's first line (-1: none yet)
  int helpColumn = 0;    // of the help text's line being read, tabs to multiples of 8
  const Byte* RunKconfig(const Byte* p, const Byte* end);
  int HelpAt(const Byte* p, const Byte* end) const;
  bool KconfigCodeStep(const Byte*& p, const Byte* end);
  bool HelpLeadStep(const Byte*& p, const Byte* end);
  bool HelpLineStep(const Byte*& p, const Byte* end);
  // dockerfile.cpp.
  DockPart dockPart = DockPart::LineStart;
  DockPart dockJoinPart = DockPart::Args;  // where a line joined to the next goes on
  std::string dockInstruction;  // upper-cased
  Byte dockQuote = 0;           // '"', '\'', 'a' for $'...', or 0
  int dockParam = 0;            // braces of ${...} open
  bool dockTop = true;          // no instruction yet: # escape= may come
  bool dockContinued = false;   // the line continues an instruction
  bool dockJoin = false;        // the line ends with a backslash: the next one joins it
  bool dockOnbuild = false;     // the instruction follows ONBUILD
  bool dockArgs = false;        // its arguments have begun
  bool dockKey = false;         // ENV's or LABEL's first word, before any =
  bool dockRest = false;        // every tab to the instruction's end is data
  bool dockRestDue = false;     // the instruction takes its rest as one string
  const Byte* RunDockerfile(const Byte* p, const Byte* end);
  void DockerEndInstruction();
  bool DockerLineStartStep(const Byte*& p, const Byte* end);
  bool DockerBackslashStep(const Byte*& p, const Byte* end);
  bool DockerHereDocStep(const Byte*& p, const Byte* end);
  bool DockerHereBodyStep(const Byte*& p, const Byte* end);
  bool DockerArgsStep(const Byte*& p, const Byte* end);
  // lex.cpp.
  LexPart lexPart = LexPart::LineStart;
  int lexSection = 0;      // 0 definitions, 1 rules, 2 user code
  int lexScopes = 0;       // start condition scopes <SC>{ open
  int lexBraces = 0;       // an action's braces open
  Byte lexQuote = 0;       // the quote open in C or in a pattern
  std::uint8_t lexComment = 0;  // C's: 1 //, 2 /* */
  bool lexBlock = false;   // inside %{ ... %}
  bool lexEscape = false;  // a pattern's byte after a backslash
  bool lexClass = false;   // inside a pattern's [...]
  bool lexClassFirst = false;  // at its first byte (a ] there is a byte of it)
  bool lexPosix = false;   // inside [:alpha:]
  bool lexScopeDue = false;  // a pattern that may be <SC>{, opening a scope
  const Byte* RunLex(const Byte* p, const Byte* end);
  bool LexLineStep(const Byte*& p, const Byte* end);
  bool LexCStep(const Byte*& p, const Byte* end);
  bool LexPatternStep(const Byte*& p, const Byte* end);
  bool LexPatternOpen() const;
  static std::size_t FenceRunAt(const Byte* p, const Byte* end, std::size_t i);
  bool QuotedClosingFenceAt(const Byte* p, const Byte* end, std::size_t i) const;
  static int HtmlBlockAt(const Byte* p, const Byte* end, std::size_t i);
  static bool HtmlBlockEndsIn(const Byte* p, const Byte* end, std::size_t i, int kind);
};

}  // namespace blankfill::lexers

namespace blankfill {

struct TabLexer::State : lexers::LexState {};

}  // namespace blankfill
