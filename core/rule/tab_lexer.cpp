#include "core/rule/tab_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__) || defined(_M_X64)
#define BLANKFILL_SSE2 1
#include <emmintrin.h>
#endif

namespace blankfill {
namespace {

using Byte = unsigned char;

// The most bytes a step looks ahead of where it stands, and behind.
constexpr std::size_t kMostAhead = 72;
constexpr std::size_t kBack = 32;
static_assert(kMostAhead < TabLexer::kMostLag);

// A few bytes that change a lexer's state, found by vector compares: the
// bytes between them are skipped without a look each.
struct ByteSet {
  std::array<Byte, 16> bytes{};
  std::size_t count = 0;
  bool many = false;  // more than `bytes` holds: looked for one byte at a time
  std::array<bool, 256> has{};

  ByteSet() = default;
  constexpr explicit ByteSet(std::string_view set) {
    for (char c : set) {
      if (count < bytes.size()) bytes[count++] = static_cast<Byte>(c);
      else many = true;
      has[static_cast<Byte>(c)] = true;
    }
  }
};

const Byte* FindAny(const Byte* p, const Byte* end, const ByteSet& set) {
#ifdef BLANKFILL_SSE2
  if (end - p >= 16 && !set.many) {
    __m128i wanted[16];
    for (std::size_t i = 0; i < set.count; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(set.bytes[i]));
    for (; end - p >= 16; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
      for (std::size_t i = 1; i < set.count; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[i]));
      if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
  }
#endif
  while (p < end && !set.has[*p]) ++p;
  return p;
}

bool IsWordByte(Byte c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}
bool IsDigit(Byte c) { return c >= '0' && c <= '9'; }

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
};

Profile ProfileOf(Language language) {
  Profile p;
  switch (language) {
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
    default:
      break;
  }
  return p;
}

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
  Output,      // a line comment of a Go example's output: its tabs are data
  OutputNext,  // the blanks after one: a // next goes on with the output
  Interp,      // inside an interpolated string (Python's f"...", C#'s $"...") or a C# raw string
  // The shell's.
  ShellCode,
  Single,      // '...'
  Ansi,        // $'...'
  Double,      // "..."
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

}  // namespace

struct TabLexer::State {
  Language language;
  Profile profile;
  Mode mode = Mode::Code;

  // The buffer being read: its start, its offset in the text, and whether
  // the text ends with it.
  const Byte* begin = nullptr;
  std::uint64_t base = 0;
  bool last = false;
  std::vector<DataTab>* out = nullptr;
  // The bytes just before the buffer, for looking behind.
  std::array<Byte, kBack> tail{};
  std::size_t tailCount = 0;
  std::vector<Byte> pending;  // fed, not yet classified
  std::uint64_t classified = 0;

  // The lexer's own state.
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
  // The code nested in a JavaScript template's ${...} or in JSX's {...}:
  // its braces open since, where its closing brace returns to, and the JSX
  // elements open around it.
  struct Hole {
    int braces = 0;
    Mode back = Mode::Template;
    int jsxDepth = 0;
  };
  std::vector<Hole> templates;
  int jsxDepth = 0;        // JSX elements open in the innermost tree
  bool jsxLead = false;    // in JSX text, after a line feed and blanks only
  bool JsxTagAt(const Byte* p, const Byte* end, std::size_t& n) const;
  const Byte* RunJsx(const Byte* p, const Byte* end);
  bool OpenHole(Mode back);
  std::vector<HereDoc> hereDocs;  // announced, their bodies to come
  std::size_t hereAt = 0;  // in a body's line: bytes of its word matched, or npos
  bool hereLineStart = true;
  Mode resume = Mode::Code;  // where a here-document's bodies return to
  std::vector<Frame> frames{Frame::Top};  // the shell's
  int parens = 0;
  InterpStack interp;  // an interpolated string's open segments
  OldReading old;      // Python's: the reading before 3.12

  void Data(const Byte* p, DataReason reason) {
    out->push_back({base + static_cast<std::uint64_t>(p - begin), reason});
  }
  // The byte `k` before `p` (0 where the text has none that far back, and
  // beyond kBack, so that a text in pieces looks behind as far as a whole one).
  Byte Prev(const Byte* p, std::size_t k) const {
    if (k > kBack) return 0;
    if (static_cast<std::size_t>(p - begin) >= k) return p[-static_cast<std::ptrdiff_t>(k)];
    const std::size_t back = k - static_cast<std::size_t>(p - begin);
    return back <= tailCount ? tail[kBack - back] : 0;
  }
  bool AtStart(const Byte* p, std::size_t k) const {
    return base + static_cast<std::uint64_t>(p - begin) < k;
  }
  // Whether `k` bytes from `p` are there to look at (at the text's end
  // they are taken as there, At giving 0 past it).
  bool Have(const Byte* p, const Byte* end, std::size_t k) const {
    return last || static_cast<std::size_t>(end - p) >= k;
  }
  static Byte At(const Byte* p, const Byte* end, std::size_t i) {
    return p + i < end ? p[i] : 0;
  }
  void GiveUp() { mode = Mode::GaveUp; }
  // From here on every tab is data, for a known reason (Perl's and Ruby's
  // data after __END__).
  void Rest(DataReason reason) {
    mode = Mode::GaveUp;
    restReason = reason;
  }
  DataReason restReason = DataReason::Unknown;
  // Perl's quote-like operators.
  Byte qOpen = 0, qClose = 0;
  int qDepth = 0;   // brackets nested inside the part
  int qParts = 0;   // parts left, this one included
  DataReason qReason = DataReason::String;
  ByteSet qSet;
  Byte pre = 0;              // PHP's HTML: inside <pre> ('p') or <textarea> ('t')
  bool podNew = true;        // a POD line that begins a paragraph
  bool podVerbatim = false;  // inside a verbatim paragraph of POD
  int PerlQuoteAt(const Byte* p, const Byte* end, std::size_t& n);
  void OpenPerlPart(Byte open);
  int PerlLineStart(const Byte* p, const Byte* end);
  const Byte* RunPod(const Byte* p, const Byte* end);

  const Byte* Run(const Byte* p, const Byte* end);
  const Byte* RunGeneric(const Byte* p, const Byte* end);
  const Byte* RunInterp(const Byte* p, const Byte* end);
  const Byte* Take(const Byte* p, const Byte* end, std::size_t n);
  void EndSegment();
  int PythonOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const;
  int CSharpOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const;
  const Byte* CloseHole(const Byte* p, const Byte* end);
  void MakeSets();
  std::array<ByteSet, 4> codeSets;  // code; with line feeds; in a template; keeping a line
  const Byte* RunShell(const Byte* p, const Byte* end);
  const Byte* RunYaml(const Byte* p, const Byte* end);
  const Byte* RunMarkdown(const Byte* p, const Byte* end);
  const Byte* HereBody(const Byte* p, const Byte* end);
  bool HereDocAt(const Byte* p, const Byte* end, const Byte*& next);
  bool ShellHereDocAt(const Byte* p, const Byte* end, const Byte*& next);
  int RegexDue(const Byte* p) const;
  bool MethodBefore(const Byte* p) const;
  std::size_t MarkedCodeAt(const Byte* p, const Byte* end, std::size_t i, int column);
  std::uint64_t commentEnd = 0;  // where the last block comment ended (0: none yet)
  std::int8_t commentDue = 1;    // RegexDue where it began
  bool OutputCommentAt(const Byte* p, const Byte* end) const;
  void EndLine();
  // YAML's and Markdown's.
  int indent = 0;        // a YAML block scalar's parent indentation
  bool blockScalar = false;
  std::size_t fence = 0;  // a Markdown fence's length
  Byte fenceByte = 0;
};

namespace {

const ByteSet kTabNewline("\t\n");

}  // namespace

std::string_view ReasonWords(DataReason reason) {
  switch (reason) {
    case DataReason::String: return "inside a string";
    case DataReason::RawString: return "inside a raw string";
    case DataReason::Template: return "inside a template literal";
    case DataReason::Quote: return "inside a quote";
    case DataReason::Backslash: return "after a backslash";
    case DataReason::Expansion: return "inside a parameter expansion";
    case DataReason::HereDocument: return "inside a here-document";
    case DataReason::Regex: return "inside a regular expression";
    case DataReason::CodeBlock: return "inside a code block";
    case DataReason::Preformatted: return "inside a <pre> or <textarea>";
    case DataReason::JsxText: return "inside JSX text";
    case DataReason::ExampleOutput: return "in an example's expected output";
    case DataReason::Make: return "its tabs are make syntax";
    case DataReason::DataSection: return "in the data after __END__";
    case DataReason::Format: return "inside a format";
    case DataReason::Unknown: return "after what the lexer cannot read";
    case DataReason::Unchanged: return "on a line not to be converted";
  }
  return "";
}

bool HasLexer(Language language) {
  return language != Language::None && language != Language::ReStructuredText;
}

// Where a regular expression may begin: 1 where an operand is due (after an
// operator, an opening bracket, a keyword), 0 where a division is (after a
// name or a number), -1 where it cannot tell.
// Whether a method's name (->name) ends just before `p`.
bool TabLexer::State::MethodBefore(const Byte* p) const {
  std::size_t k = 1;
  while (k <= kBack && IsWordByte(Prev(p, k))) ++k;
  return k > 1 && k + 1 <= kBack && Prev(p, k) == '>' && Prev(p, k + 1) == '-';
}

int TabLexer::State::RegexDue(const Byte* p) const {
  std::size_t k = 1;
  while (k <= kBack && (Prev(p, k) == ' ' || Prev(p, k) == '\t')) ++k;
  if (AtStart(p, k)) return 1;
  if (k > kBack) return -1;
  // Just after a block comment: what was due before it (x = /*c*/ /re/).
  if (base + static_cast<std::uint64_t>(p - begin) - k + 1 == commentEnd) return commentDue;
  const Byte b = Prev(p, k);
  if (b == 0) return -1;
  if (profile.perlRegex && b == '}') return -1;  // $h{k} / 2, or a block's end
  // TypeScript's x! / 2: the ! of a name not null.
  if (profile.templates && b == '!' &&
      (IsWordByte(Prev(p, k + 1)) || Prev(p, k + 1) == ')' || Prev(p, k + 1) == ']'))
    return 0;
  if (std::strchr("(,=:[!&|?{};+-*%<>~^\n", b)) return 1;
  if (b == ')' || b == '}') return profile.perlRegex && b == ')' ? 0 : -1;
  if (!IsWordByte(b)) return 0;
  std::string word;
  std::size_t w = k;
  for (; w <= kBack && IsWordByte(Prev(p, w)); ++w) word.insert(word.begin(), static_cast<char>(Prev(p, w)));
  if (w > kBack) return -1;
  if (IsDigit(static_cast<Byte>(word[0]))) return 0;
  const Byte sigil = Prev(p, w);
  static constexpr std::string_view kJs[] = {"return", "typeof", "instanceof", "in",   "of",
                                             "new",    "delete", "void",       "throw", "case",
                                             "do",     "else",   "yield",      "await"};
  static constexpr std::string_view kPerl[] = {"split", "grep",  "map",   "if",   "unless", "and",
                                               "or",    "not",   "return", "while", "until",
                                               "when",  "elsif", "push",  "unshift", "x"};
  if (profile.perlRegex || language == Language::Ruby) {
    if (sigil == '$' || sigil == '@' || sigil == '%' || sigil == '&') return 0;
    for (std::string_view known : kPerl)
      if (word == known) return 1;
    return -1;
  }
  for (std::string_view known : kJs)
    if (word == known) return 1;
  return 0;
}

// Perl's quote-like operator whose word begins at `p` (q qq qw qr m s tr
// y, a word of its own), and its delimiter: right after the word any byte
// that is no word's, blank or closer (# too); after blanks a bracket or one
// of / | ! ' " (a # there begins a comment). 1 where one opens, its
// delimiter taken with the `n` bytes; 0 where more bytes are needed; -1
// where it is none, the `n` bytes of the word skipped.
int TabLexer::State::PerlQuoteAt(const Byte* p, const Byte* end, std::size_t& n) {
  n = 1;
  while (p + n < end && IsWordByte(p[n])) ++n;
  // $s, @m, %y, &q, *s, -s (a file test), ->s, ::s, a longer word.
  const Byte before = Prev(p, 1);
  if (IsWordByte(before) || (before != 0 && std::strchr("$@%&*->:", before))) return -1;
  if (n > 2) return -1;
  if (!Have(p, end, kMostAhead)) return 0;
  const std::string_view word(reinterpret_cast<const char*>(p), n);
  int parts = 0;
  if (word == "q" || word == "qq" || word == "qw") {
    parts = 1;
    qReason = DataReason::String;
  } else if (word == "m" || word == "qr") {
    parts = 1;
    qReason = DataReason::Regex;
  } else if (word == "s" || word == "tr" || word == "y") {
    parts = 2;
    qReason = DataReason::Regex;
  } else {
    return -1;
  }
  std::size_t i = n;
  while (i < kMostAhead - 2 && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
  const Byte d = At(p, end, i);
  if (d == 0 || d <= ' ' || IsWordByte(d)) return -1;
  // q => 1 and y=>1 name a hash's key; Foo::s a package's sub.
  if (i == n ? std::strchr(")]}>\\", d) != nullptr || (d == '=' && At(p, end, i + 1) == '>') ||
                   (d == ':' && At(p, end, i + 1) == ':')
             : std::strchr("([{</|!'\"", d) == nullptr)
    return -1;
  // sub s { ... } names a function.
  std::size_t k = 1;
  while (k <= kBack && (Prev(p, k) == ' ' || Prev(p, k) == '\t')) ++k;
  if (k + 3 <= kBack && Prev(p, k) == 'b' && Prev(p, k + 1) == 'u' && Prev(p, k + 2) == 's' &&
      !IsWordByte(Prev(p, k + 3)))
    return -1;
  qParts = parts;
  OpenPerlPart(d);
  mode = Mode::PerlQuote;
  n = i + 1;
  return 1;
}

// A part of a quote-like operator opens with `open`: a bracket closes with
// its pair and nests, any other byte closes with itself.
void TabLexer::State::OpenPerlPart(Byte open) {
  qOpen = open;
  qClose = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
  qDepth = 0;
  const char set[] = {static_cast<char>(qClose), '\\', '\t', static_cast<char>(qOpen)};
  qSet = ByteSet(std::string_view(set, qOpen == qClose ? 3 : 4));
}

// Whether the line comment at `p` (its "//") begins a Go example's
// expected output: after blanks, "output:" or "unordered output:" in any
// case, as go test reads it. Looks at most kMostAhead bytes ahead.
bool TabLexer::State::OutputCommentAt(const Byte* p, const Byte* end) const {
  std::size_t i = 2;
  while (i < kMostAhead && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
  const auto word = [&](std::string_view text) {
    if (i + text.size() > kMostAhead) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      Byte c = At(p, end, i + k);
      if (c >= 'A' && c <= 'Z') c = static_cast<Byte>(c - 'A' + 'a');
      if (c != static_cast<Byte>(text[k])) return false;
    }
    i += text.size();
    return true;
  };
  const std::size_t start = i;
  if (word("output:")) return true;
  i = start;
  return word("unordered output:");
}

// What begins the line at `p` in Perl's or Ruby's code: POD (=pod...=cut)
// and Ruby's =begin...=end, the data after __END__ (or __DATA__), Perl's
// format (a line "format NAME =", its picture lines to a line "."). 1 plus
// the bytes taken where it begins one; 0 where more bytes are needed; -1
// where code goes on. Clears lineStart where it tells.
int TabLexer::State::PerlLineStart(const Byte* p, const Byte* end) {
  if (!Have(p, end, 9)) return 0;
  const std::string_view line(reinterpret_cast<const char*>(p),
                              std::min<std::size_t>(kMostAhead, static_cast<std::size_t>(end - p)));
  if (language == Language::Perl && line.starts_with("format") && line.size() > 6 &&
      (line[6] == ' ' || line[6] == '\t' || line[6] == '=')) {
    if (!Have(p, end, kMostAhead)) return 0;
    lineStart = false;
    const std::size_t feed = line.find('\n');
    if (feed == std::string_view::npos) return -1;
    std::size_t stop = feed;
    while (stop > 6 && (line[stop - 1] == ' ' || line[stop - 1] == '\t' || line[stop - 1] == '\r')) --stop;
    if (line[stop - 1] != '=') return -1;
    mode = Mode::Format;
    lineStart = true;
    return static_cast<int>(feed) + 2;
  }
  lineStart = false;
  if (line.starts_with("__END__") || line.starts_with("__DATA__")) {
    Rest(DataReason::DataSection);
    return 1;
  }
  if (line.size() >= 2 && line[0] == '=' &&
      ((line[1] >= 'a' && line[1] <= 'z') || (line[1] >= 'A' && line[1] <= 'Z'))) {
    delim = language == Language::Ruby ? "=end" : "=cut";
    mode = Mode::DocBlock;
    podNew = false;  // the command's own paragraph
    podVerbatim = false;
    return 1;
  }
  return -1;
}

void TabLexer::State::EndLine() {
  keepLine = false;
  lineStart = true;
}

// Reads a here-document's operator at `p` (Perl's and Ruby's <<ID, <<"ID",
// <<~ID; PHP's <<<ID), queues its word and sets `next` past it. False for a
// shift or anything else.
bool TabLexer::State::HereDocAt(const Byte* p, const Byte* end, const Byte*& next) {
  std::size_t i = 2;
  bool indented = language == Language::Php;
  if (language == Language::Php) {
    if (At(p, end, 2) != '<') return false;
    i = 3;
    while (At(p, end, i) == ' ') ++i;
  } else if (At(p, end, i) == '~' || (language == Language::Ruby && At(p, end, i) == '-')) {
    indented = true;
    ++i;
  }
  if (language == Language::Perl) {
    // Perl's << "EOF": blanks before a quoted word, where an operand is due
    // (after one, $x << "2" shifts). A bare word after blanks is no
    // here-document (1 << MAX shifts).
    std::size_t j = i;
    while (j < kMostAhead && (At(p, end, j) == ' ' || At(p, end, j) == '\t')) ++j;
    const Byte q = At(p, end, j);
    if (j > i && (q == '"' || q == '\'' || q == '`')) {
      if (RegexDue(p) == 0) return false;
      i = j;
    }
  }
  Byte q = At(p, end, i);
  const bool quoted = q == '"' || q == '\'' || q == '`';
  if (quoted) {
    ++i;
  } else {
    q = 0;
    const Byte first = At(p, end, i);
    // A bare word: Perl's begins with a capital or _ (x<<y shifts); so
    // does Ruby's, but for one after <<~ or <<-, or after a blank or a
    // bracket (puts <<eos, f(<<eos); x<<y shifts).
    const Byte before = Prev(p, 1);
    const bool lower = language == Language::Php ||
                       (language == Language::Ruby && (indented || AtStart(p, 1) || std::strchr(" \t(,=[{", before)));
    if (!(first == '_' || (first >= 'A' && first <= 'Z') || (lower && first >= 'a' && first <= 'z')))
      return false;
  }
  std::string word;
  if (quoted && language != Language::Php) {
    // Perl's and Ruby's quoted word may hold any byte but its quote
    // (<<"END OF TEXT", <<'!END!', <<"" that an empty line ends).
    while (i < kMostAhead && At(p, end, i) != q && At(p, end, i) != '\n' && At(p, end, i) != 0)
      word.push_back(static_cast<char>(At(p, end, i++)));
    if (i >= kMostAhead || At(p, end, i) != q) {
      GiveUp();  // a here-document whose word the lexer cannot read
      next = p + 2;
      return true;
    }
    for (std::size_t k = 0; k < word.size(); ++k)
      if (word[k] == '\t') Data(p + i - word.size() + k, DataReason::String);
    hereDocs.push_back({word, indented});
    next = p + i + 1;
    return true;
  }
  while (i < kMostAhead && IsWordByte(At(p, end, i))) word.push_back(static_cast<char>(At(p, end, i++)));
  if (word.empty() || i >= kMostAhead) return false;
  if (quoted) {
    if (At(p, end, i) != q) return false;
    ++i;
  }
  hereDocs.push_back({word, indented});
  next = p + i;
  return true;
}

// A here-document's body, line by line: every tab in it is data; a line
// that is its word (after blanks where the closing line may be indented)
// ends it, and the next announced body, if any, begins.
const Byte* TabLexer::State::HereBody(const Byte* p, const Byte* end) {
  while (p < end) {
    const HereDoc& doc = hereDocs.front();
    if (hereLineStart) {
      // The closing line's indentation, whose tabs are data too.
      if (doc.indented) {
        while (p < end && (*p == '\t' || *p == ' ')) {
          if (*p == '\t') Data(p, DataReason::HereDocument);
          ++p;
        }
        if (p == end && !last) return p;
      }
      if (!Have(p, end, doc.word.size() + 1)) return p;
      const std::size_t have = static_cast<std::size_t>(end - p);
      const bool word = have >= doc.word.size() &&
                        std::memcmp(p, doc.word.data(), doc.word.size()) == 0;
      const Byte after = At(p, end, doc.word.size());
      const bool closes =
          word && (after == '\n' || after == 0 || (after == '\r' && language != Language::Shell) ||
                   (language == Language::Php && !IsWordByte(after)));
      hereLineStart = false;
      if (closes) {
        for (std::size_t k = 0; k < doc.word.size(); ++k)
          if (p[k] == '\t') Data(p + k, DataReason::HereDocument);  // the word's own tab
        p += doc.word.size();
        hereDocs.erase(hereDocs.begin());
        hereLineStart = true;
        if (hereDocs.empty()) {
          // The rest of the closing line is code (PHP: ");"), its line feed too.
          mode = resume;
          return p;
        }
        // The next body begins after this line, whose rest (a tab there
        // too) is read as a body's.
        hereLineStart = false;
        continue;
      }
    }
    p = FindAny(p, end, kTabNewline);
    if (p == end) break;
    if (*p == '\t') {
      Data(p++, DataReason::HereDocument);
    } else {
      ++p;
      hereLineStart = true;
    }
  }
  return p;
}

// The string of Python's that opens at `p` (a quote): an f-string (its
// prefix has an f, in any case and order with an r) as `opened` Text, any
// other as Plain; `n` its opening quotes. 0 where more bytes are needed.
int TabLexer::State::PythonOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const {
  if (!Have(p, end, 3)) return 0;
  const Byte c = *p;
  std::size_t letters = 0;
  bool fString = false, raw = false, other = false;
  while (letters < 3 && IsWordByte(Prev(p, letters + 1))) {
    const Byte b = static_cast<Byte>(Prev(p, letters + 1) | 0x20);
    if (b == 'f') fString = true;
    else if (b == 'r') raw = true;
    else if (b != 'b' && b != 'u') other = true;
    ++letters;
  }
  const bool prefix = letters >= 1 && letters <= 2 && !other && !IsWordByte(Prev(p, letters + 1));
  const bool triple = At(p, end, 1) == c && At(p, end, 2) == c;
  opened = Interp{};
  opened.kind = prefix && fString ? Segment::Text : Segment::Plain;
  opened.quote = c;
  opened.quotes = triple ? 3 : 1;
  opened.multiline = triple;
  opened.raw = prefix && raw;
  n = opened.quotes;
  return 1;
}

// The string of C#'s that opens at `p` (a "): by the $ and @ before it and
// the quotes at it, an interpolated one ($"...", $@"..." or @$"...",
// $"""...""" with as many $ as braces open a hole) as `opened` Text, a raw
// string ("""...""", three quotes or more) or any other as Plain; `n` its
// opening quotes. 0 where more bytes are needed, -1 where it cannot tell.
int TabLexer::State::CSharpOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const {
  if (!Have(p, end, 3)) return 0;
  std::size_t k = 1;
  bool verbatim = false;
  if (Prev(p, 1) == '@') {
    verbatim = true;
    k = 2;
  }
  std::size_t dollars = 0;
  while (k + dollars <= kBack && Prev(p, k + dollars) == '$') ++dollars;
  if (k + dollars > kBack) return -1;
  if (!verbatim && dollars == 1 && Prev(p, 2) == '@') verbatim = true;  // @$"
  std::size_t quotes = 1;
  if (!verbatim && At(p, end, 1) == '"' && At(p, end, 2) == '"') {
    if (!Have(p, end, kMostAhead)) return 0;
    while (quotes < kMostAhead - 1 && At(p, end, quotes) == '"') ++quotes;
    if (quotes >= kMostAhead - 1) return -1;
  }
  opened = Interp{};
  opened.kind = dollars > 0 ? Segment::Text : Segment::Plain;
  if (quotes >= 3) {
    if (2 * dollars + 1 >= kMostAhead) return -1;
    opened.quotes = static_cast<std::uint8_t>(quotes);
    opened.braces = static_cast<std::uint8_t>(std::max<std::size_t>(dollars, 1));
    opened.escapes = false;
    opened.raw = true;
    opened.multiline = true;
    opened.reason = DataReason::RawString;
  } else if (dollars > 1) {
    return -1;  // $$ before no raw string
  } else if (verbatim) {
    opened.escapes = false;
    opened.verbatim = true;
    opened.multiline = true;
    opened.reason = DataReason::RawString;
  }
  n = quotes;
  return 1;
}

// The closing brace at `p` of the innermost segment, a hole or its format:
// where its whole run of braces is there (C#'s $$"""...{{x}}...""": two),
// the run is taken and the segment ends; where fewer are, the lexer cannot
// tell what that is and gives up, and `p` is where it goes on. Null where
// more bytes are needed.
const Byte* TabLexer::State::CloseHole(const Byte* p, const Byte* end) {
  const std::size_t braces = interp.back().braces;
  if (braces > 1) {
    if (!Have(p, end, braces)) return nullptr;
    std::size_t run = 1;
    while (run < braces && At(p, end, run) == '}') ++run;
    if (run < braces) {
      GiveUp();
      return p;
    }
  }
  p = Take(p, end, braces);
  EndSegment();
  return p;
}

// Takes `n` bytes, which Python's older reading reads too (at the text's
// end, those there are).
const Byte* TabLexer::State::Take(const Byte* p, const Byte* end, std::size_t n) {
  n = std::min(n, static_cast<std::size_t>(end - p));
  if (language == Language::Python)
    for (std::size_t i = 0; i < n; ++i) old.Next(p[i]);
  return p + n;
}

// The innermost segment ends; with the outermost, code goes on. Where the
// older reading of a Python f-string does not end in code there too (a
// quote inside a hole ended the string for it, and what follows reads
// otherwise), the lexer cannot tell which reading the file is written for.
void TabLexer::State::EndSegment() {
  interp.pop_back();
  if (!interp.empty()) return;
  mode = Mode::Code;
  if (language == Language::Python && old.mode != OldReading::Code) GiveUp();
}

// Inside an interpolated string: every tab from its opening quote to its
// closing one is data, a hole's too (Python's {x=} prints the hole's text,
// its format is text, and to the older reading it is all one string); the
// segments are followed only to find where the string ends.
const Byte* TabLexer::State::RunInterp(const Byte* p, const Byte* end) {
  const bool python = language == Language::Python;
  static const ByteSet pyText("\"'\\{}\n\t#"), pyHole("\"'\\{}\n\t#()[]:");
  static const ByteSet csText("\"\\{}\n\t"), csPlain("\"'\\\n\t"), csHole("\"'\\{}\n\t/()[]:"),
      csComment("\n\t"), csBlock("*\t");
  const auto push = [this](Segment kind) {
    if (interp.size() >= kMostInterp) {
      GiveUp();
      return;
    }
    Interp inner = interp.back();
    inner.kind = kind;
    inner.brackets = 0;
    interp.push_back(inner);
  };
  while (p < end && mode == Mode::Interp) {
    Interp& f = interp.back();
    const ByteSet& set = python ? (f.kind == Segment::Hole ? pyHole : pyText)
                         : f.kind == Segment::Hole    ? csHole
                         : f.kind == Segment::Plain   ? csPlain
                         : f.kind == Segment::Comment ? csComment
                         : f.kind == Segment::Block   ? csBlock
                                                   : csText;
    // The segments are short, most often: a few bytes one by one before the
    // vector search.
    const Byte* next = p;
    for (const Byte* const near = p + std::min<std::ptrdiff_t>(16, end - p); next < near && !set.has[*next];)
      ++next;
    if (next < end && !set.has[*next]) next = FindAny(next, end, set);
    if (next != p) {
      if (python) old.Other();
      p = next;
    }
    if (p == end) return p;
    const Byte c = *p;
    if (c == '\t') {
      Data(p, f.reason);
      p = Take(p, end, 1);
      continue;
    }
    switch (f.kind) {
      case Segment::Comment:
        p = Take(p, end, 1);
        if (c == '\n') interp.pop_back();
        break;
      case Segment::Block:
        if (!Have(p, end, 2)) return p;
        if (At(p, end, 1) == '/') {
          p = Take(p, end, 2);
          interp.pop_back();
        } else {
          p = Take(p, end, 1);
        }
        break;
      case Segment::Named:
        if (c == '\n') {
          GiveUp();
          break;
        }
        p = Take(p, end, 1);
        if (c == '}') interp.pop_back();
        break;
      case Segment::Hole:
        switch (c) {
          case '(':
          case '[':
          case '{':
            if (++f.brackets > 1000) {
              GiveUp();
              break;
            }
            p = Take(p, end, 1);
            break;
          case ')':
          case ']':
            if (f.brackets == 0) {
              GiveUp();
              break;
            }
            --f.brackets;
            p = Take(p, end, 1);
            break;
          case '}':
            if (f.brackets > 0) {
              --f.brackets;
              p = Take(p, end, 1);
              break;
            }
            if (const Byte* closed = CloseHole(p, end)) {
              p = closed;
              break;
            }
            return p;
          case ':':
            // A colon outside brackets begins the hole's format (C#'s :: is none).
            if (f.brackets > 0) {
              p = Take(p, end, 1);
              break;
            }
            if (!python) {
              if (!Have(p, end, 2)) return p;
              if (At(p, end, 1) == ':') {
                p = Take(p, end, 2);
                break;
              }
            }
            f.kind = Segment::Format;
            p = Take(p, end, 1);
            break;
          case '#':
            p = Take(p, end, 1);
            push(Segment::Comment);
            break;
          case '/': {
            if (!Have(p, end, 2)) return p;
            const Byte a = At(p, end, 1);
            p = Take(p, end, a == '/' || a == '*' ? 2 : 1);
            if (a == '/') push(Segment::Comment);
            else if (a == '*') push(Segment::Block);
            break;
          }
          case '"':
          case '\'': {
            Interp inner;
            std::size_t n = 1;
            int read = 1;
            if (python) {
              read = PythonOpening(p, end, inner, n);
            } else if (c == '\'') {
              inner.kind = Segment::Plain;
              inner.quote = '\'';
            } else {
              read = CSharpOpening(p, end, inner, n);
            }
            if (read == 0) return p;
            if (read < 0 || interp.size() >= kMostInterp) {
              GiveUp();
              break;
            }
            p = Take(p, end, n);
            interp.push_back(inner);
            break;
          }
          default:  // a line feed, a backslash that goes on to the next line
            p = Take(p, end, 1);
        }
        break;
      default: {  // Text, Format, Plain
        if (c == '\n') {
          if (!f.multiline) {
            GiveUp();  // an unterminated string
            break;
          }
          p = Take(p, end, 1);
          break;
        }
        if (c == '\\') {
          if (!f.escapes) {
            p = Take(p, end, 1);
            break;
          }
          if (!Have(p, end, 3)) return p;
          const Byte a = At(p, end, 1);
          if (python && f.kind != Segment::Plain && a == '{') {
            p = Take(p, end, 1);  // the brace still opens a hole
            break;
          }
          if (python && f.kind != Segment::Plain && !f.raw && a == 'N' && At(p, end, 2) == '{') {
            p = Take(p, end, 3);
            push(Segment::Named);
            break;
          }
          if (a == '\t') Data(p + 1, f.reason);
          p = Take(p, end, a == '\r' && At(p, end, 2) == '\n' ? 3 : 2);
          break;
        }
        if (c == f.quote) {
          if (f.verbatim) {
            if (!Have(p, end, 2)) return p;
            if (At(p, end, 1) == '"') {
              p = Take(p, end, 2);
              break;
            }
          } else if (f.quotes > 1) {
            // Fewer quotes in a row than close the string are its text;
            // more, in a C# raw string, are a fault.
            if (!Have(p, end, f.quotes + 1u)) return p;
            std::size_t run = 1;
            while (run <= f.quotes && At(p, end, run) == f.quote) ++run;
            if (run < f.quotes) {
              p = Take(p, end, run);
              break;
            }
            if (run > f.quotes && f.raw && !python) {
              GiveUp();
              break;
            }
          }
          if (f.kind == Segment::Format) {
            GiveUp();  // a format that the string's own quote ends
            break;
          }
          p = Take(p, end, f.quotes);
          EndSegment();
          break;
        }
        if (c == '{' && f.kind == Segment::Format) {
          // A hole inside a format (Python's f"{v:{w}}").
          if (!python) {
            GiveUp();
            break;
          }
          p = Take(p, end, 1);
          push(Segment::Hole);
          break;
        }
        if ((c == '{' || c == '}') && f.kind == Segment::Text && f.raw && !python) {
          // C#'s raw string with n $: fewer than n braces are text, n to
          // 2n - 1 open a hole (the first ones text), a closing run outside
          // a hole is a fault.
          if (!Have(p, end, 2u * f.braces)) return p;
          std::size_t run = 1;
          while (run < 2u * f.braces && At(p, end, run) == c) ++run;
          if (run < f.braces) {
            p = Take(p, end, run);
            break;
          }
          if (c == '}' || run >= 2u * f.braces) {
            GiveUp();
            break;
          }
          p = Take(p, end, run);
          push(Segment::Hole);
          break;
        }
        if (c == '{' && f.kind == Segment::Text) {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '{') {
            p = Take(p, end, 2);  // {{ is a brace
            break;
          }
          p = Take(p, end, 1);
          push(Segment::Hole);
          break;
        }
        if (c == '}' && f.kind == Segment::Format) {
          if (const Byte* closed = CloseHole(p, end)) {
            p = closed;
            break;
          }
          return p;
        }
        if (c == '}' && f.kind == Segment::Text) {
          if (!Have(p, end, 2)) return p;
          p = Take(p, end, At(p, end, 1) == '}' ? 2 : 1);  // }} is a brace
          break;
        }
        p = Take(p, end, 1);  // the other quote, a '#', a brace in a plain string
      }
    }
  }
  return p;
}

// Code nests in a template's ${...} or JSX's {...}, to return to `back`.
bool TabLexer::State::OpenHole(Mode back) {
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
bool TabLexer::State::JsxTagAt(const Byte* p, const Byte* end, std::size_t& n) const {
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
const Byte* TabLexer::State::RunJsx(const Byte* p, const Byte* end) {
  static const ByteSet text("<{}>\t\n"), closing(">\t");
  while (p < end) {
    switch (mode) {
      case Mode::JsxText: {
        if (jsxLead) {
          while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
          if (p == end) return p;
          jsxLead = false;
        }
        p = FindAny(p, end, text);
        if (p == end) return p;
        const Byte c = *p;
        if (c == '\t') {
          // Blanks that end the line are dropped; any others are kept.
          if (!Have(p, end, kMostAhead)) return p;
          std::size_t i = 1;
          while (i < kMostAhead - 1 && (At(p, end, i) == ' ' || At(p, end, i) == '\t' || At(p, end, i) == '\r')) ++i;
          if (At(p, end, i) != '\n') Data(p, DataReason::JsxText);
          ++p;
        } else if (c == '\n') {
          ++p;
          jsxLead = true;
        } else if (c == '{') {
          ++p;
          if (!OpenHole(Mode::JsxText)) return p;
        } else if (c == '<') {
          if (!Have(p, end, kMostAhead)) return p;
          if (At(p, end, 1) == '/') {
            mode = Mode::JsxClose;
            p += 2;
            break;
          }
          std::size_t n = 1;
          if (!JsxTagAt(p, end, n) || ++jsxDepth > 1000) {
            GiveUp();
            break;
          }
          mode = n == 2 ? Mode::JsxText : Mode::JsxTag;
          p += n;
        } else {
          GiveUp();
        }
        break;
      }
      case Mode::JsxClose: {
        p = FindAny(p, end, closing);
        if (p == end) return p;
        if (*p++ == '\t') break;
        mode = --jsxDepth == 0 ? Mode::Code : Mode::JsxText;
        jsxLead = false;
        break;
      }
      default: {  // JsxTag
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
          if (!OpenHole(Mode::JsxTag)) return p;
        } else if (c == '<') {
          // The element's type arguments, to their closing >.
          if (!Have(p, end, kMostAhead)) return p;
          std::size_t i = 1;
          for (int open = 1; i < kMostAhead && open > 0; ++i)
            open += At(p, end, i) == '<' ? 1 : At(p, end, i) == '>' ? -1 : 0;
          if (i >= kMostAhead) {
            GiveUp();
            break;
          }
          p += i;
        } else if (c == '/' || c == '>') {
          if (!Have(p, end, 2)) return p;
          if (c == '/' && (At(p, end, 1) == '/' || At(p, end, 1) == '*')) {
            // A comment between attributes.
            mode = At(p, end, 1) == '/' ? Mode::LineComment : Mode::BlockComment;
            depth = 1;
            quoteBack = Mode::JsxTag;
            p += 2;
            break;
          }
          if (c == '/' && At(p, end, 1) != '>') {
            GiveUp();
            break;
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
      }
    }
    if (mode != Mode::JsxText && mode != Mode::JsxTag && mode != Mode::JsxClose) return p;
  }
  return p;
}

const Byte* TabLexer::State::Run(const Byte* p, const Byte* end) {
  if (language == Language::Shell) return RunShell(p, end);
  if (language == Language::Yaml) return RunYaml(p, end);
  if (language == Language::Markdown) return RunMarkdown(p, end);
  return RunGeneric(p, end);
}

// The bytes that may change the state of a language's code, made once.
void TabLexer::State::MakeSets() {
  const Profile& p = profile;
  std::string codeBytes = "\"'";
  if (p.slashComments || p.regex) codeBytes += '/';
  if (p.hashComments) codeBytes += '#';
  if (p.dashComments) codeBytes += '-';
  if (p.backtickRaw || p.backtickString || p.templates) codeBytes += '`';
  if (p.heredocs || p.templates) codeBytes += '<';  // here-documents; JSX's elements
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
  codeSets[2] = ByteSet(codeBytes + "{}\n");
  codeSets[3] = ByteSet(codeBytes + (p.templates ? "{}\t\n" : "\t\n"));
}

// The lexer of the C family and of the scripting languages, by profile.
const Byte* TabLexer::State::RunGeneric(const Byte* p, const Byte* end) {
  const Profile& f = profile;
  const ByteSet& code = codeSets[0];
  const ByteSet& codeLines = codeSets[1];
  const ByteSet& codeTemplate = codeSets[2];
  const ByteSet& codeKeep = codeSets[3];

  while (p < end) {
    switch (mode) {
      case Mode::GaveUp:
        for (;;) {
          p = static_cast<const Byte*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
          if (!p) return end;
          Data(p++, restReason);
        }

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

      case Mode::Html: {
        // The HTML around PHP's code: the content of <pre> and <textarea>
        // keeps its tabs, which the page shows as they are.
        static const ByteSet lt("<"), ltTab("<\t");
        p = FindAny(p, end, pre != 0 ? ltTab : lt);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::Preformatted);
          break;
        }
        if (!Have(p, end, 12)) return p;
        if (At(p, end, 1) == '?') {
          mode = Mode::Code;
          p += 2;
          break;
        }
        const bool closing = At(p, end, 1) == '/';
        const auto element = [&](std::string_view name) {
          const std::size_t at = closing ? 2 : 1;
          for (std::size_t k = 0; k < name.size(); ++k)
            if ((At(p, end, at + k) | 0x20) != static_cast<Byte>(name[k])) return false;
          const Byte after = At(p, end, at + name.size());
          return after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '/';
        };
        if (element("pre")) pre = closing ? 0 : 'p';
        else if (element("textarea")) pre = closing ? 0 : 't';
        ++p;
        break;
      }

      case Mode::DocBlock: {
        // A line that begins with delim_ ends the block.
        if (lineStart) {
          if (!Have(p, end, language == Language::Perl ? kMostAhead : delim.size())) return p;
          lineStart = false;
          if (static_cast<std::size_t>(end - p) >= delim.size() &&
              std::memcmp(p, delim.data(), delim.size()) == 0) {
            mode = Mode::LineComment;  // the rest of the closing line
            break;
          }
          if (language == Language::Perl) {
            // POD's paragraphs: one that begins with a blank is verbatim,
            // printed as it stands, to the next blank line.
            std::size_t i = 0;
            while (i < kMostAhead - 1 && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
            const Byte c = At(p, end, i);
            if (c == '\n' || c == '\r' || c == 0) {
              podNew = true;
              podVerbatim = false;
            } else {
              if (podNew) podVerbatim = i > 0;
              podNew = false;
              if (podVerbatim) mode = Mode::PodVerbatim;
            }
          }
          break;
        }
        const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!feed) return end;
        p = feed + 1;
        lineStart = true;
        break;
      }

      case Mode::PodVerbatim:
      case Mode::Format: {
        // A line of a verbatim paragraph or of a format's pictures: every tab data.
        if (lineStart && mode == Mode::Format) {
          if (!Have(p, end, 3)) return p;
          lineStart = false;
          const Byte a = At(p, end, 1);
          if (*p == '.' && (a == '\n' || a == 0 || (a == '\r' && (At(p, end, 2) == '\n' || At(p, end, 2) == 0)))) {
            mode = Mode::Code;  // the line "." ends it
            ++p;
            break;
          }
        }
        p = FindAny(p, end, kTabNewline);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, mode == Mode::Format ? DataReason::Format : DataReason::CodeBlock);
          break;
        }
        ++p;
        lineStart = true;
        if (mode == Mode::PodVerbatim) mode = Mode::DocBlock;
        break;
      }

      case Mode::PerlQuote: {
        p = FindAny(p, end, qSet);
        if (p == end) return p;
        const Byte c = *p;
        if (c == '\t') {
          Data(p++, qReason);
          break;
        }
        if (c == '\\') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, qReason);
          p += 2;
          break;
        }
        ++p;
        if (c != qClose) {
          ++qDepth;  // a bracket nested inside
        } else if (qDepth > 0) {
          --qDepth;
        } else if (--qParts == 0) {
          mode = Mode::Code;
        } else if (qOpen != qClose) {
          mode = Mode::PerlGap;  // s{...} {...}: the second part has a delimiter of its own
        }
        break;
      }

      case Mode::PerlGap:
      case Mode::PerlGapComment: {
        // Blanks, line feeds and comments, then the second part's delimiter;
        // the operator's still, whose tabs Perl's own readers keep with it.
        const Byte c = *p;
        if (c == '\t') Data(p, qReason);
        ++p;
        if (mode == Mode::PerlGapComment) {
          if (c == '\n') mode = Mode::PerlGap;
        } else if (c == '#') {
          mode = Mode::PerlGapComment;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          if (IsWordByte(c) || c == '\\') {
            GiveUp();
            break;
          }
          OpenPerlPart(c);
          mode = Mode::PerlQuote;
        }
        break;
      }

      case Mode::Code: {
        if (lineStart && f.docBlocks) {
          const int read = PerlLineStart(p, end);
          if (read == 0) return p;
          if (read > 0) {
            p += read - 1;
            break;
          }
        }
        lineStart = false;
        p = FindAny(p, end, keepLine            ? codeKeep
                            : !templates.empty() ? codeTemplate
                            : f.docBlocks || !hereDocs.empty() ? codeLines
                                                                : code);
        if (p == end) return p;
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
              templates.pop_back();
            }
            break;
          case '/': {
            if (!Have(p, end, 2)) return p;
            const Byte next = At(p, end, 1);
            if (f.slashComments && next == '*') {
              mode = Mode::BlockComment;
              depth = 1;
              if (f.regex) commentDue = static_cast<std::int8_t>(RegexDue(p));  // what the comment stands between
              p += 2;
              break;
            }
            if (f.slashComments && next == '/' && language != Language::Sql) {
              if (f.exampleOutput) {
                if (!Have(p, end, kMostAhead)) return p;
                if (OutputCommentAt(p, end)) {
                  mode = Mode::Output;
                  p += 2;
                  break;
                }
              }
              mode = Mode::LineComment;
              p += 2;
              break;
            }
            if (f.regex) {
              int due = RegexDue(p);
              // Perl's $h{k} / 2, $x // 0, $o->m/2, pi/2: a division where
              // a blank, = or / follows, or where no / closes the line.
              if (due < 0 && f.perlRegex) {
                if (!Have(p, end, kMostAhead)) return p;
                std::size_t i = 1;
                while (i < kMostAhead && At(p, end, i) != '/' && At(p, end, i) != '\n' && At(p, end, i) != 0) ++i;
                const bool closes = i < kMostAhead && At(p, end, i) == '/';
                if (next == ' ' || next == '=' || next == '/' || !closes || (Prev(p, 1) != '}' && MethodBefore(p)))
                  due = 0;
              }
              if (due < 0 && f.perlRegex) {
                GiveUp();
                break;
              }
              if (due > 0) {
                mode = Mode::Regex;
                inClass = false;
              } else if (due < 0) {
                keepLine = true;  // a division, most likely: its line keeps its tabs
              }
            }
            ++p;
            break;
          }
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
            if (!Have(p, end, 4)) return p;
            if (At(p, end, 1) != '-') {
              ++p;
              break;
            }
            mode = Mode::LineComment;
            if (f.luaLong && At(p, end, 2) == '[') {
              // --[[ ... ]] and --[==[ ... ]==]
              std::size_t n = 3;
              while (n < kMostAhead - 4 && At(p, end, n) == '=') ++n;
              if (!Have(p, end, n + 1)) {
                mode = Mode::Code;
                return p;
              }
              if (At(p, end, n) == '[') {
                level = static_cast<int>(n - 3);
                mode = Mode::BlockComment;
                p += n + 1;
                break;
              }
            }
            p += 2;
            break;
          case '[': {
            std::size_t n = 1;
            while (n < kMostAhead - 4 && At(p, end, n) == '=') ++n;
            if (!Have(p, end, n + 1)) return p;
            if (At(p, end, n) == '[') {
              level = static_cast<int>(n - 1);
              mode = Mode::LuaLong;
              p += n + 1;
            } else {
              ++p;
            }
            break;
          }
          case '$': {
            // $tag$ or $$; $1 is a parameter.
            std::size_t n = 1;
            while (n < kMostAhead - 4 && (IsWordByte(At(p, end, n)) && At(p, end, n) < 0x80)) ++n;
            if (!Have(p, end, n + 1)) return p;
            if (At(p, end, n) == '$' && !(n > 1 && IsDigit(p[1])) && !(n == 1 && IsWordByte(Prev(p, 1)))) {
              delim.assign(reinterpret_cast<const char*>(p), n + 1);
              mode = Mode::Dollar;
              p += n + 1;
            } else {
              ++p;
            }
            break;
          }
          case '?':
            if (!Have(p, end, 2)) return p;
            if (At(p, end, 1) == '>') {
              mode = Mode::Html;
              p += 2;
            } else {
              ++p;
            }
            break;
          case '<': {
            if (f.templates) {
              // JSX, where an operand is due: < then a name's first byte or >.
              if (!Have(p, end, 2)) return p;
              const Byte a = At(p, end, 1);
              if (!(IsWordByte(a) || a == '$' || a == '>') || IsDigit(a)) {
                ++p;
                break;
              }
              if (!Have(p, end, kMostAhead)) return p;
              std::size_t n = 1;
              if (RegexDue(p) > 0 && JsxTagAt(p, end, n)) {
                jsxDepth = 1;
                mode = n == 2 ? Mode::JsxText : Mode::JsxTag;  // <> opens a fragment
                jsxLead = false;
              }
              p += n;
              break;
            }
            if (!Have(p, end, kMostAhead)) return p;
            const Byte* next = p;
            if (At(p, end, 1) == '<' && Prev(p, 1) != '<' && HereDocAt(p, end, next)) {
              p = next;
            } else {
              ++p;
            }
            break;
          }
          case 'q':
          case 'm':
          case 's':
          case 't':
          case 'y': {
            // Only Perl's code stops at these; inside a word or after a sigil
            // they begin no operator.
            if (IsWordByte(Prev(p, 1)) || Prev(p, 1) == '$' || Prev(p, 1) == '@') {
              do ++p;
              while (p < end && IsWordByte(*p));
              break;
            }
            std::size_t n = 1;
            if (PerlQuoteAt(p, end, n) == 0) return p;
            p += n;
            break;
          }
          case '%': {
            // Ruby's %q(...), %w[...], %r{...}, %(...): a literal read as
            // Perl's quote-like operators are (brackets nest), where an
            // operand is due (puts %(x); x %(y) is a remainder).
            if (!Have(p, end, 3)) return p;
            const Byte a = At(p, end, 1), b = At(p, end, 2);
            const bool letter = a != 0 && std::strchr("qQwWiIrsx", a) != nullptr &&
                                b > ' ' && b < 0x80 && !IsWordByte(b);
            const Byte delimiter = letter ? b : a;
            const int due = letter || (delimiter != 0 && std::strchr("([{<|!/^~", delimiter)) ? RegexDue(p) : 0;
            if (due > 0 || (due < 0 && (letter || Prev(p, 1) == ' ' || Prev(p, 1) == '\t'))) {
              qParts = 1;
              qReason = a == 'r' ? DataReason::Regex : DataReason::String;
              OpenPerlPart(delimiter);
              mode = Mode::PerlQuote;
              p += letter ? 3 : 2;
            } else {
              ++p;
            }
            break;
          }
          case '`':
            ++p;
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
          case '\'': {
            if (language == Language::Python || (language == Language::CSharp && c == '"')) {
              // Python's f-strings, C#'s interpolated and raw strings.
              Interp opened;
              std::size_t n = 0;
              const int read = language == Language::Python ? PythonOpening(p, end, opened, n)
                                                            : CSharpOpening(p, end, opened, n);
              if (read == 0) return p;
              if (read < 0) {
                GiveUp();
                break;
              }
              if (opened.kind == Segment::Text || (language == Language::CSharp && opened.raw)) {
                interp.clear();
                interp.push_back(opened);
                old = OldReading{};
                old.quote = c;
                old.triple = opened.quotes == 3;
                mode = Mode::Interp;
                p += n;
                break;
              }
            }
            if ((f.triple || (f.textBlocks && c == '"')) ) {
              if (!Have(p, end, 3)) return p;
              if (At(p, end, 1) == c && At(p, end, 2) == c) {
                mode = Mode::Triple;
                quote = c;
                quoteEscapes = !(language == Language::CSharp);
                p += 3;
                break;
              }
            }
            if (c == '\'' && f.cppRaw) {
              // A digit separator (1'000'000) is no quote.
              std::size_t k = 1;
              while (k <= kBack && (IsWordByte(Prev(p, k)) || Prev(p, k) == '\'' || Prev(p, k) == '.')) ++k;
              if (k > kBack) {
                GiveUp();
                break;
              }
              if (k > 1 && IsDigit(Prev(p, k - 1))) {
                ++p;
                break;
              }
            }
            if (c == '\'' && f.rustRaw) {
              // A lifetime ('a) or a character ('x', '\n', a tab).
              if (!Have(p, end, 3)) return p;
              const Byte a = At(p, end, 1);
              if (a != '\\' && a != '\t') {
                p += At(p, end, 2) == '\'' ? 3 : 1;
                break;
              }
            }
            if (c == '"' && f.cppRaw && Prev(p, 1) == 'R') {
              std::size_t k = 2;
              while (k <= 3 && (Prev(p, k) == 'u' || Prev(p, k) == '8' || Prev(p, k) == 'U' || Prev(p, k) == 'L')) ++k;
              if (!IsWordByte(Prev(p, k))) {
                if (!Have(p, end, 18)) return p;
                std::size_t n = 1;
                while (n <= 17 && At(p, end, n) != '(' && At(p, end, n) > ' ' && At(p, end, n) != ')' &&
                       At(p, end, n) != '\\' && At(p, end, n) != '"')
                  ++n;
                if (At(p, end, n) != '(' || n > 17) {
                  GiveUp();
                  break;
                }
                delim.assign(1, ')');
                delim.append(reinterpret_cast<const char*>(p + 1), n - 1);
                delim.push_back('"');
                mode = Mode::CppRaw;
                p += n + 1;
                break;
              }
            }
            if (c == '"' && f.rustRaw) {
              std::size_t k = 1;
              while (k <= kBack && Prev(p, k) == '#') ++k;
              if (Prev(p, k) == 'r' && !(IsWordByte(Prev(p, k + 1)) && Prev(p, k + 1) != 'b' && Prev(p, k + 1) != 'c')) {
                level = static_cast<int>(k - 1);
                mode = Mode::RustRaw;
                ++p;
                break;
              }
            }
            if (c == '"' && f.verbatim && (Prev(p, 1) == '@' || (Prev(p, 1) == '$' && Prev(p, 2) == '@'))) {
              mode = Mode::Verbatim;
              ++p;
              break;
            }
            mode = Mode::Quote;
            quote = c;
            quoteEscapes = f.escapes || (language == Language::Sql && (Prev(p, 1) == 'E' || Prev(p, 1) == 'e'));
            quoteMultiline = f.multiline;
            quoteReason = DataReason::String;
            ++p;
            break;
          }
          default:
            ++p;
        }
        break;
      }

      case Mode::Output: {
        // To the line's end, every tab data; the next line may go on.
        p = FindAny(p, end, kTabNewline);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::ExampleOutput);
          break;
        }
        ++p;
        EndLine();
        mode = Mode::OutputNext;
        break;
      }

      case Mode::OutputNext: {
        // A byte at a time, so that any indentation reads the same in pieces:
        // blanks are layout; a // goes on with the output, anything else
        // (a blank line too) ends it.
        if (*p == ' ' || *p == '\t' || *p == '\r') {
          ++p;
          break;
        }
        if (*p == '/') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '/') {
            mode = Mode::Output;
            p += 2;
            break;
          }
        }
        mode = Mode::Code;
        break;
      }

      case Mode::LineComment: {
        if (f.html) {
          // PHP's comment ends at ?> too, where HTML goes on.
          static const ByteSet feedOrClose("\n?");
          p = FindAny(p, end, feedOrClose);
          if (p == end) return p;
          if (*p == '?') {
            if (!Have(p, end, 2)) return p;
            if (At(p, end, 1) == '>') {
              mode = Mode::Html;
              p += 2;
            } else {
              ++p;
            }
            break;
          }
        }
        // To the line's end; a backslash before it goes on (C).
        const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!feed) return end;
        p = feed + 1;
        if (f.cppRaw && (Prev(p, 2) == '\\' || (Prev(p, 2) == '\r' && Prev(p, 3) == '\\'))) break;
        mode = quoteBack;
        quoteBack = Mode::Code;
        EndLine();
        if (!hereDocs.empty()) {
          resume = Mode::Code;
          mode = Mode::HereBody;
          hereLineStart = true;
        }
        break;
      }

      case Mode::BlockComment: {
        if (f.luaLong) {
          p = static_cast<const Byte*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
          if (!p) return end;
          if (!Have(p, end, static_cast<std::size_t>(level) + 2)) return p;
          std::size_t n = 1;
          while (At(p, end, n) == '=') ++n;
          if (n == static_cast<std::size_t>(level) + 1 && At(p, end, n) == ']') {
            mode = Mode::Code;
            p += n + 1;
          } else {
            ++p;
          }
          break;
        }
        static const ByteSet star("*");
        static const ByteSet starSlash("*/");
        p = FindAny(p, end, f.nestedComments ? starSlash : star);
        if (p == end) return p;
        if (!Have(p, end, 2)) return p;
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
        break;
      }

      case Mode::Quote: {
        static const ByteSet doubleSet("\"\\\t\n"), singleSet("'\\\t\n"), backSet("`\\\t\n");
        p = FindAny(p, end, quote == '"' ? doubleSet : quote == '\'' ? singleSet : backSet);
        if (p == end) return p;
        const Byte c = *p;
        if (c == '\t') {
          Data(p++, quoteReason);
        } else if (c == '\n') {
          if (!quoteMultiline) {
            GiveUp();  // an unterminated literal
            break;
          }
          ++p;
        } else if (c == '\\') {
          if (!quoteEscapes) {
            ++p;
            break;
          }
          if (!Have(p, end, 3)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, quoteReason);
          p += (At(p, end, 1) == '\r' && At(p, end, 2) == '\n') ? 3 : 2;
        } else {
          ++p;
          mode = quoteBack;
          quoteBack = Mode::Code;
        }
        break;
      }

      case Mode::Triple: {
        static const ByteSet doubleSet("\"\\\t"), singleSet("'\\\t");
        p = FindAny(p, end, quote == '"' ? doubleSet : singleSet);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::String);
        } else if (*p == '\\') {
          if (!quoteEscapes) { ++p; break; }
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, DataReason::String);
          p += 2;
        } else {
          if (!Have(p, end, 3)) return p;
          if (At(p, end, 1) == quote && At(p, end, 2) == quote) {
            p += 3;
            mode = Mode::Code;
          } else {
            ++p;
          }
        }
        break;
      }

      case Mode::CppRaw: {
        static const ByteSet set(")\t");
        p = FindAny(p, end, set);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::RawString);
          break;
        }
        if (!Have(p, end, delim.size())) return p;
        if (static_cast<std::size_t>(end - p) >= delim.size() && std::memcmp(p, delim.data(), delim.size()) == 0) {
          p += delim.size();
          mode = Mode::Code;
        } else {
          ++p;
        }
        break;
      }

      case Mode::RustRaw: {
        static const ByteSet set("\"\t");
        p = FindAny(p, end, set);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::RawString);
          break;
        }
        if (!Have(p, end, static_cast<std::size_t>(level) + 1)) return p;
        std::size_t n = 1;
        while (n <= static_cast<std::size_t>(level) && At(p, end, n) == '#') ++n;
        if (n == static_cast<std::size_t>(level) + 1) {
          p += n;
          mode = Mode::Code;
        } else {
          ++p;
        }
        break;
      }

      case Mode::Verbatim: {
        static const ByteSet set("\"\t");
        p = FindAny(p, end, set);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::RawString);
          break;
        }
        if (!Have(p, end, 2)) return p;
        if (At(p, end, 1) == '"') {
          p += 2;
        } else {
          ++p;
          mode = Mode::Code;
        }
        break;
      }

      case Mode::Template: {
        static const ByteSet set("`\\$\t");
        p = FindAny(p, end, set);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::Template);
        } else if (*p == '\\') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Template);
          p += 2;
        } else if (*p == '$') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '{') {
            if (!OpenHole(Mode::Template)) break;
            p += 2;
          } else {
            ++p;
          }
        } else {
          ++p;
          mode = Mode::Code;
        }
        break;
      }

      case Mode::Regex: {
        static const ByteSet set("/\\[]\t\n");
        p = FindAny(p, end, set);
        if (p == end) return p;
        const Byte c = *p;
        if (c == '\t') {
          Data(p++, DataReason::Regex);
        } else if (c == '\n') {
          if (!f.multiline) {
            GiveUp();  // no regex after all
            break;
          }
          ++p;
        } else if (c == '\\') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Regex);
          p += 2;
        } else if (c == '[') {
          inClass = true;
          ++p;
        } else if (c == ']') {
          inClass = false;
          ++p;
        } else {
          ++p;
          if (!inClass) mode = Mode::Code;
        }
        break;
      }

      case Mode::LuaLong: {
        static const ByteSet set("]\t");
        p = FindAny(p, end, set);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::String);
          break;
        }
        if (!Have(p, end, static_cast<std::size_t>(level) + 2)) return p;
        std::size_t n = 1;
        while (At(p, end, n) == '=') ++n;
        if (n == static_cast<std::size_t>(level) + 1 && At(p, end, n) == ']') {
          mode = Mode::Code;
          p += n + 1;
        } else {
          ++p;
        }
        break;
      }

      case Mode::Dollar: {
        static const ByteSet set("$\t");
        p = FindAny(p, end, set);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::String);
          break;
        }
        if (!Have(p, end, delim.size())) return p;
        if (static_cast<std::size_t>(end - p) >= delim.size() && std::memcmp(p, delim.data(), delim.size()) == 0) {
          p += delim.size();
          mode = Mode::Code;
        } else {
          ++p;
        }
        break;
      }

      default:
        GiveUp();
    }
  }
  return p;
}

// Reads a shell here-document's operator at `p` (<< or <<-, then its word,
// quoted in part or whole or not), queues it and sets `next` past it.
bool TabLexer::State::ShellHereDocAt(const Byte* p, const Byte* end, const Byte*& next) {
  std::size_t i = 2;
  bool strip = false;
  if (At(p, end, i) == '<') return false;  // a here-string, <<<
  if (At(p, end, i) == '-') {
    strip = true;
    ++i;
  }
  while (At(p, end, i) == ' ' || At(p, end, i) == '\t') ++i;
  std::string word;
  // A tab quoted in the word is the word's (cat << '<TAB>EOF'): told once
  // the word is whole, since a word that is none is read again as code.
  std::vector<const Byte*> quotedTabs;
  for (; i < kMostAhead; ++i) {
    const Byte c = At(p, end, i);
    if (c == 0 || c == ' ' || c == '\t' || c == '\n' || std::strchr(";&|<>()", c)) break;
    if (c == '\'' || c == '"') {
      const Byte* close = static_cast<const Byte*>(std::memchr(p + i + 1, c, static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - (p + i + 1), static_cast<std::ptrdiff_t>(kMostAhead - i)))));
      if (!close) return false;
      for (const Byte* t = p + i + 1; t < close; ++t)
        if (*t == '\t') quotedTabs.push_back(t);
      word.append(reinterpret_cast<const char*>(p + i + 1), static_cast<std::size_t>(close - (p + i + 1)));
      i = static_cast<std::size_t>(close - p);
      continue;
    }
    if (c == '\\') {
      ++i;
      if (At(p, end, i) != 0) word.push_back(static_cast<char>(At(p, end, i)));
      continue;
    }
    word.push_back(static_cast<char>(c));
  }
  if (word.empty() || i >= kMostAhead) return false;
  for (const Byte* t : quotedTabs) Data(t, DataReason::Quote);
  hereDocs.push_back({word, strip});
  next = p + i;
  return true;
}

// The shell: quotes, backslashes, here-documents, and the code that nests
// in quotes ($(...), `...`, ${...}).
const Byte* TabLexer::State::RunShell(const Byte* p, const Byte* end) {
  static const ByteSet top("'\"\\`$<#\n");
  static const ByteSet nested("'\"\\`$<#\n(){}");
  static const ByteSet param("'\"\\`$\n(){}\t");
  static const ByteSet command("'\"\\`$<#\n(){}ce");
  static const ByteSet single("'\t");
  static const ByteSet ansi("'\\\t");
  static const ByteSet dbl("\"\\`$\t");
  while (p < end) {
    switch (mode) {
      case Mode::GaveUp:
        for (;;) {
          p = static_cast<const Byte*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
          if (!p) return end;
          Data(p++, restReason);
        }
      case Mode::HereBody:
        p = HereBody(p, end);
        if (mode == Mode::HereBody) return p;
        break;
      case Mode::LineComment: {
        const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!feed) return end;
        p = feed;
        mode = Mode::ShellCode;  // the line feed is code's, to start a body
        break;
      }
      case Mode::Single:
      case Mode::Ansi: {
        p = FindAny(p, end, mode == Mode::Single ? single : ansi);
        if (p == end) return p;
        if (*p == '\t') {
          Data(p++, DataReason::Quote);
        } else if (*p == '\\') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Quote);
          p += 2;
        } else {
          ++p;
          mode = Mode::ShellCode;
        }
        break;
      }
      case Mode::Double: {
        p = FindAny(p, end, dbl);
        if (p == end) return p;
        const Byte c = *p;
        if (c == '\t') {
          Data(p++, DataReason::Quote);
        } else if (c == '\\') {
          if (!Have(p, end, 2)) return p;
          if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Quote);
          p += 2;
        } else if (c == '"') {
          ++p;
          frames.pop_back();
          mode = Mode::ShellCode;
        } else if (c == '`') {
          ++p;
          frames.push_back(Frame::Backtick);
          mode = Mode::ShellCode;
        } else {
          if (!Have(p, end, 3)) return p;
          const Byte a = At(p, end, 1);
          if (a == '(' || a == '{') {
            const bool arith = a == '(' && At(p, end, 2) == '(';
            frames.push_back(a == '{' ? Frame::Param : arith ? Frame::Arith : Frame::Command);
            p += arith ? 3 : 2;
            mode = Mode::ShellCode;
          } else {
            ++p;
          }
        }
        if (frames.size() > 64) GiveUp();
        break;
      }
      case Mode::Code:
      case Mode::ShellCode:
      default: {
        mode = Mode::ShellCode;
        const Frame frame = frames.back();
        const bool commands = frame == Frame::Command || frame == Frame::Paren || frame == Frame::Case;
        p = FindAny(p, end, frame == Frame::Top ? top : frame == Frame::Param ? param : commands ? command : nested);
        if (p == end) return p;
        const Byte c = *p;
        switch (c) {
          case '\n':
            ++p;
            if (!hereDocs.empty()) {
              resume = Mode::ShellCode;
              mode = Mode::HereBody;
              hereLineStart = true;
            }
            break;
          case '\\':
            if (!Have(p, end, 2)) return p;
            if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Backslash);
            p += 2;
            break;
          case '\'':
            ++p;
            mode = Mode::Single;
            break;
          case '"':
            ++p;
            frames.push_back(Frame::Double);
            mode = Mode::Double;
            break;
          case '`':
            ++p;
            if (frame == Frame::Backtick) frames.pop_back();
            else frames.push_back(Frame::Backtick);
            break;
          case '\t':  // only in ${...}
            Data(p++, DataReason::Expansion);
            break;
          case 'c':
          case 'e': {
            // case ... esac inside $(...): a word of its own.
            if (!Have(p, end, 5)) return p;
            const Byte b = Prev(p, 1);
            const Byte after = At(p, end, 4);
            const bool word = !IsWordByte(b) && b != '$' && b != '-' && b != '.' && b != '/' &&
                              !IsWordByte(after) && after != '-' && after != '.' && after != '/';
            if (word && end - p >= 4 && std::memcmp(p, c == 'c' ? "case" : "esac", 4) == 0) {
              if (c == 'c') frames.push_back(Frame::Case);
              else if (frame == Frame::Case) frames.pop_back();
              p += 4;
            } else {
              ++p;
            }
            break;
          }
          case '#': {
            const Byte b = Prev(p, 1);
            if (frame == Frame::Param) {
              ++p;  // ${#x}, ${x#pattern}
              break;
            }
            if (AtStart(p, 1) || b == ' ' || b == '\t' || b == '\n' || b == ';' || b == '&' ||
                b == '|' || b == '(' || b == ')')
              mode = Mode::LineComment;
            ++p;
            break;
          }
          case '$': {
            if (!Have(p, end, 3)) return p;
            const Byte a = At(p, end, 1);
            if (a == '\'') {
              mode = Mode::Ansi;
              p += 2;
            } else if (a == '(' || a == '{') {
              const bool arith = a == '(' && At(p, end, 2) == '(';
              frames.push_back(a == '{' ? Frame::Param : arith ? Frame::Arith : Frame::Command);
              p += arith ? 3 : 2;
            } else {
              ++p;
            }
            break;
          }
          case '<': {
            if (!Have(p, end, kMostAhead)) return p;
            const Byte* next = p;
            if (At(p, end, 1) == '<' && frame != Frame::Arith && ShellHereDocAt(p, end, next)) p = next;
            else p += At(p, end, 1) == '<' ? 2 : 1;
            break;
          }
          case '(':
            ++parens;
            ++p;
            if (frame != Frame::Top && frame != Frame::Backtick && frame != Frame::Param) frames.push_back(Frame::Paren);
            break;
          case ')':
            if (frame == Frame::Arith) {
              // $((...)) ends with "))".
              if (!Have(p, end, 2)) return p;
              p += At(p, end, 1) == ')' ? 2 : 1;
              frames.pop_back();
              break;
            }
            ++p;
            if (frame == Frame::Command || frame == Frame::Paren) frames.pop_back();
            break;
          case '{':
            ++p;
            if (frame == Frame::Param) frames.push_back(Frame::Param);
            break;
          case '}':
            ++p;
            if (frame == Frame::Param) frames.pop_back();
            break;
          default:
            ++p;
        }
        if (frames.empty()) frames.push_back(Frame::Top);
        if (frames.back() == Frame::Double) mode = Mode::Double;
        if (frames.size() > 64) GiveUp();
        break;
      }
    }
  }
  return p;
}

// YAML: quoted scalars, and block scalars (| and >) whose lines, more
// indented than the line that began them, keep their tabs.
const Byte* TabLexer::State::RunYaml(const Byte* p, const Byte* end) {
  static const ByteSet code("'\"#|>\n");
  static const ByteSet single("'\t");
  static const ByteSet dbl("\"\\\t");
  while (p < end) {
    if (mode == Mode::GaveUp) {
      for (;;) {
        p = static_cast<const Byte*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
        if (!p) return end;
        Data(p++, DataReason::Unknown);
      }
    }
    if (lineStart && mode == Mode::Code) {
      // The line's indentation, by spaces: a block scalar ends at a line
      // that is not blank and no more indented than its parent.
      if (!Have(p, end, kMostAhead)) return p;
      int spaces = 0;
      while (p + spaces < end && p[spaces] == ' ' && spaces < static_cast<int>(kMostAhead) - 1) ++spaces;
      const Byte next = At(p, end, static_cast<std::size_t>(spaces));
      if (blockScalar && (next == '\n' || next == '\r' || next == '\t' || next == 0 || spaces > indent)) {
        // A line of the block: every tab data.
        const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const Byte* const stop = feed ? feed + 1 : end;
        if (!feed && !last) {
          // Its tabs are found once its end is here.
          if (end - p >= static_cast<std::ptrdiff_t>(kMostAhead)) {
            for (const Byte* t = p; t < end; ++t) if (*t == '\t') Data(t, DataReason::String);
            // The rest of the line is the block's too.
            mode = Mode::Template;  // used here as "in a block line"
            return end;
          }
          return p;
        }
        for (const Byte* t = p; t < stop; ++t) if (*t == '\t') Data(t, DataReason::String);
        p = stop;
        continue;
      }
      blockScalar = false;
      indent = spaces;
      lineStart = false;
    }
    if (mode == Mode::Template) {
      // The rest of a long block line.
      p = FindAny(p, end, kTabNewline);
      if (p == end) return p;
      if (*p == '\t') Data(p++, DataReason::String);
      else { ++p; mode = Mode::Code; lineStart = true; }
      continue;
    }
    if (mode == Mode::LineComment) {
      const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!feed) return end;
      p = feed;
      mode = Mode::Code;
      continue;
    }
    if (mode == Mode::Single || mode == Mode::Double) {
      p = FindAny(p, end, mode == Mode::Single ? single : dbl);
      if (p == end) return p;
      if (*p == '\t') {
        Data(p++, DataReason::String);
      } else if (*p == '\\') {
        if (!Have(p, end, 2)) return p;
        if (At(p, end, 1) == '\t') Data(p + 1, DataReason::String);
        p += 2;
      } else {
        // '' is a quote inside a single-quoted scalar.
        if (!Have(p, end, 2)) return p;
        if (*p == '\'' && At(p, end, 1) == '\'') {
          p += 2;
          continue;
        }
        ++p;
        mode = Mode::Code;
      }
      continue;
    }
    p = FindAny(p, end, code);
    if (p == end) return p;
    const Byte c = *p;
    // What comes before, blanks skipped: a scalar begins after an
    // indicator or at the line's start.
    std::size_t k = 1;
    while (k <= kBack && (Prev(p, k) == ' ' || Prev(p, k) == '\t')) ++k;
    const Byte before = Prev(p, k);
    const bool scalarStart = AtStart(p, k) || before == '\n' || before == ':' || before == '-' ||
                             before == '[' || before == '{' || before == ',' || before == '?';
    if (c == '\n') {
      ++p;
      lineStart = true;
    } else if (c == '#') {
      if (AtStart(p, 1) || Prev(p, 1) == ' ' || Prev(p, 1) == '\t' || Prev(p, 1) == '\n') mode = Mode::LineComment;
      ++p;
    } else if (c == '\'' || c == '"') {
      if (scalarStart) mode = c == '\'' ? Mode::Single : Mode::Double;
      ++p;
    } else {
      // | or > then indicators, blanks and perhaps a comment, to the line's end.
      if (!Have(p, end, kMostAhead)) return p;
      std::size_t i = 1;
      while (i < 4 && (At(p, end, i) == '+' || At(p, end, i) == '-' || IsDigit(At(p, end, i)))) ++i;
      while (i < kMostAhead && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
      const Byte after = At(p, end, i);
      if (scalarStart && (after == '\n' || after == '\r' || after == '#' || after == 0)) blockScalar = true;
      ++p;
    }
  }
  return p;
}

// Block blockQuote and list markers from byte `i` (at `column`) of a Markdown
// line on: where what follows them is an indented code block (CommonMark:
// four columns past where the content begins, after a list marker followed
// by five or more; the content beginning one column after the marker, a
// tab there partly used), the tabs of the blanks from the code's column on
// are data (a tab that only crosses it comes out as spaces either way).
// Gives the bytes to the code's first byte, or 0 where no code follows.
std::size_t TabLexer::State::MarkedCodeAt(const Byte* p, const Byte* end, std::size_t i, int column) {
  for (int round = 0; round < 8; ++round) {
    const Byte c = At(p, end, i);
    std::size_t m = 0;
    const bool blockQuote = c == '>';
    if (blockQuote || c == '-' || c == '*' || c == '+') {
      m = 1;
    } else if (IsDigit(c)) {
      while (m < 9 && IsDigit(At(p, end, i + m))) ++m;
      if (At(p, end, i + m) != '.' && At(p, end, i + m) != ')') return 0;
      ++m;
    } else {
      return 0;
    }
    if (!blockQuote && At(p, end, i + m) != ' ' && At(p, end, i + m) != '\t') return 0;
    i += m;
    const int marker = column + static_cast<int>(m);
    std::size_t w = i;
    int after = marker;
    while (w < kMostAhead - 1 && (At(p, end, w) == ' ' || At(p, end, w) == '\t')) {
      after = At(p, end, w) == '\t' ? after / 4 * 4 + 4 : after + 1;
      ++w;
    }
    const Byte next = At(p, end, w);
    if (next == '\n' || next == '\r' || next == 0 || w >= kMostAhead - 1) return 0;
    const int content = blockQuote ? marker + (after > marker ? 1 : 0) : after - marker >= 5 ? marker + 1 : after;
    if (after - content >= 4) {
      // The code's column: the blanks' tabs that begin there or later are its content.
      int at = column;
      for (std::size_t k = i - m; k < w; ++k) {
        if (p[k] == '\t') {
          if (at >= content + 4) Data(p + k, DataReason::CodeBlock);
          at = at / 4 * 4 + 4;
        } else {
          ++at;
        }
      }
      return w;
    }
    i = w;
    column = after;
  }
  return 0;
}

// Markdown: a fenced code block's lines and an indented code block's
// content keep their tabs; the tabs that indent are layout (by the tab
// stops of 4 that Markdown counts them by).
const Byte* TabLexer::State::RunMarkdown(const Byte* p, const Byte* end) {
  while (p < end) {
    if (lineStart) {
      if (!Have(p, end, kMostAhead)) return p;
      lineStart = false;
      // The indentation: up to column 4 it is layout.
      std::size_t i = 0;
      int column = 0;
      while (p + i < end && (p[i] == ' ' || p[i] == '\t') && column < 4) {
        column = p[i] == '\t' ? column / 4 * 4 + 4 : column + 1;
        ++i;
      }
      if (fence > 0) {
        // Inside a fence: a closing fence, or a line of code.
        std::size_t n = 0;
        while (column < 4 && At(p, end, i + n) == fenceByte) ++n;
        if (n >= fence) {
          fence = 0;
          mode = Mode::LineComment;
        } else {
          mode = Mode::Quote;  // a code line: all its tabs data
          for (std::size_t t = 0; t < i; ++t) if (p[t] == '\t') Data(p + t, DataReason::CodeBlock);
        }
        p += i;
        continue;
      }
      if (column >= 4) {
        mode = Mode::Quote;  // an indented code block's content
        p += i;
        continue;
      }
      if (const std::size_t code = MarkedCodeAt(p, end, i, column)) {
        mode = Mode::Quote;  // a code block right after list or block quote markers
        p += code;
        continue;
      }
      const Byte c = At(p, end, i);
      std::size_t n = 0;
      while ((c == '`' || c == '~') && At(p, end, i + n) == c) ++n;
      if (n >= 3) {
        fence = n;
        fenceByte = c;
      }
      mode = Mode::LineComment;
      p += i;
      continue;
    }
    p = FindAny(p, end, kTabNewline);
    if (p == end) return p;
    if (*p == '\n') {
      ++p;
      lineStart = true;
    } else {
      if (mode == Mode::Quote) Data(p, DataReason::CodeBlock);
      ++p;
    }
  }
  return p;
}

namespace {

void KeepTail(std::array<Byte, kBack>& tail, std::size_t& count, const Byte* bytes, std::size_t size) {
  if (size == 0) return;
  if (size >= kBack) {
    std::memcpy(tail.data(), bytes + size - kBack, kBack);
    count = kBack;
    return;
  }
  std::memmove(tail.data(), tail.data() + size, kBack - size);
  std::memcpy(tail.data() + kBack - size, bytes, size);
  count = std::min(kBack, count + size);
}

}  // namespace

TabLexer::TabLexer(Language language) : state_(std::make_unique<State>()) {
  state_->language = language;
  state_->profile = ProfileOf(language);
  state_->MakeSets();
  state_->mode = language == Language::Shell ? Mode::ShellCode
                 : language == Language::Make ? Mode::GaveUp
                 : state_->profile.html      ? Mode::Html
                                             : Mode::Code;
  if (!HasLexer(language)) state_->mode = Mode::Code;
  if (language == Language::Make) state_->restReason = DataReason::Make;
}

TabLexer::~TabLexer() = default;
TabLexer::TabLexer(const TabLexer& other) : state_(std::make_unique<State>(*other.state_)) {}
TabLexer& TabLexer::operator=(const TabLexer& other) {
  if (this != &other) state_ = std::make_unique<State>(*other.state_);
  return *this;
}
TabLexer::TabLexer(TabLexer&&) noexcept = default;
TabLexer& TabLexer::operator=(TabLexer&&) noexcept = default;

bool TabLexer::GaveUp() const { return state_->mode == Mode::GaveUp; }

std::uint64_t TabLexer::Feed(std::span<const std::byte> in, std::vector<DataTab>& data) {
  State& s = *state_;
  s.out = &data;
  s.last = false;
  const auto* bytes = reinterpret_cast<const Byte*>(in.data());
  std::size_t from = 0;  // where in `in` the lexer goes on
  if (!s.pending.empty()) {
    // What was held back, with enough of `in` behind it for any look ahead.
    const std::size_t joined = std::min(in.size(), 2 * kMostLag);
    std::vector<Byte> scratch(s.pending);
    scratch.insert(scratch.end(), bytes, bytes + joined);
    s.begin = scratch.data();
    s.base = s.classified;
    const Byte* stop = s.Run(scratch.data(), scratch.data() + scratch.size());
    const std::size_t used = static_cast<std::size_t>(stop - scratch.data());
    if (joined == in.size() || used < s.pending.size()) {
      // All of `in` was in the scratch.
      s.classified += used;
      KeepTail(s.tail, s.tailCount, scratch.data(), used);
      s.pending.assign(scratch.begin() + static_cast<std::ptrdiff_t>(used), scratch.end());
      return s.classified;
    }
    KeepTail(s.tail, s.tailCount, s.pending.data(), s.pending.size());
    s.classified += s.pending.size();
    from = used - s.pending.size();
    s.pending.clear();
  }
  s.begin = bytes;
  s.base = s.classified;
  const Byte* stop = s.Run(bytes + from, bytes + in.size());
  const std::size_t used = static_cast<std::size_t>(stop - bytes);
  KeepTail(s.tail, s.tailCount, bytes, used);
  s.classified += used;
  s.pending.assign(stop, bytes + in.size());
  return s.classified;
}

std::uint64_t TabLexer::Finish(std::vector<DataTab>& data) {
  State& s = *state_;
  s.out = &data;
  s.last = true;
  s.begin = s.pending.data();
  s.base = s.classified;
  const Byte* p = s.pending.data();
  const Byte* const end = p + s.pending.size();
  // At the text's end every step can finish; one that still stops short
  // has nothing left to say of the bytes, whose tabs then stay.
  for (int rounds = 0; p < end && rounds < 1000; ++rounds) p = s.Run(p, end);
  for (; p < end; ++p)
    if (*p == '\t') s.Data(p, DataReason::Unknown);
  s.classified += s.pending.size();
  s.pending.clear();
  return s.classified;
}

std::vector<DataTab> DataTabsOf(Language language, std::string_view text) {
  std::vector<DataTab> data;
  if (!HasLexer(language)) return data;
  TabLexer lexer(language);
  lexer.Feed(std::as_bytes(std::span(text)), data);
  lexer.Finish(data);
  return data;
}

}  // namespace blankfill
