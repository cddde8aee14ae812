// The literals of the C family: C and C++ (raw strings, digit separators),
// Java's and C#'s text blocks and C#'s verbatim strings, JavaScript's and
// TypeScript's templates and regular expressions, Go's raw strings and its
// examples' output, Rust's raw strings and lifetimes; and the quote that
// opens any of the generic lexer's strings.
#include <cstring>
#include <string>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// Where a regular expression may begin: 1 where an operand is due (after an
// operator, an opening bracket, a keyword), 0 where a division is (after a
// name or a number), -1 where it cannot tell.
int LexState::RegexDue(const Byte* p) const {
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
  if (language == Language::Awk && b == '@') return 1;  // gawk's typed regex, @/re/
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
  // AWK's statements that take an expression: print /re/ ? a : b.
  static constexpr std::string_view kAwk[] = {"print", "printf", "return", "case"};
  if (language == Language::Awk) {
    for (std::string_view known : kAwk)
      if (word == known) return 1;
    return 0;
  }
  for (std::string_view known : kJs)
    if (word == known) return 1;
  return 0;
}

// Whether a method's name (->name) ends just before `p`.
bool LexState::MethodBefore(const Byte* p) const {
  std::size_t k = 1;
  while (k <= kBack && IsWordByte(Prev(p, k))) ++k;
  return k > 1 && k + 1 <= kBack && Prev(p, k) == '>' && Prev(p, k + 1) == '-';
}

// Whether the line comment at `p` (its "//") begins a Go example's
// expected output: after blanks, "output:" or "unordered output:" in any
// case, as go test reads it. Looks at most kMostAhead bytes ahead.
bool LexState::OutputCommentAt(const Byte* p, const Byte* end) const {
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

// A / in code: a comment, a regular expression where an operand is due, or a division.
bool LexState::SlashInCode(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  if (!Have(p, end, 2)) return false;
  const Byte next = At(p, end, 1);
  if (f.slashComments && next == '*') {
    mode = Mode::BlockComment;
    depth = 1;
    if (f.regex) commentDue = static_cast<std::int8_t>(RegexDue(p));  // what the comment stands between
    p += 2;
    return true;
  }
  // SQL's and CSS's // is no comment, nor SCSS's in url(http://...).
  if (f.slashComments && next == '/' && language != Language::Sql && language != Language::Css &&
      !(language == Language::Scss && Prev(p, 1) == ':')) {
    if (f.exampleOutput) {
      if (!Have(p, end, kMostAhead)) return false;
      if (OutputCommentAt(p, end)) {
        mode = Mode::Output;
        p += 2;
        return true;
      }
    }
    mode = Mode::LineComment;
    p += 2;
    return true;
  }
  if (language == Language::Swift && Prev(p, 1) == '#') {
    GiveUp();  // an extended regular expression, #/.../#
    return true;
  }
  if (f.regex) {
    int due = RegexDue(p);
    // Swift's regular expression never begins with a blank.
    if (language == Language::Swift && (next == ' ' || next == '\t')) due = 0;
    // Perl's $h{k} / 2, $x // 0, $o->m/2, pi/2: a division where
    // a blank, = or / follows, or where no / closes the line.
    if (due < 0 && f.perlRegex) {
      if (!Have(p, end, kMostAhead)) return false;
      std::size_t i = 1;
      while (i < kMostAhead && At(p, end, i) != '/' && At(p, end, i) != '\n' && At(p, end, i) != 0) ++i;
      const bool closes = i < kMostAhead && At(p, end, i) == '/';
      if (next == ' ' || next == '=' || next == '/' || !closes || (Prev(p, 1) != '}' && MethodBefore(p)))
        due = 0;
    }
    if (due < 0 && f.perlRegex) {
      GiveUp();
      return true;
    }
    if (due > 0) {
      mode = Mode::Regex;
      inClass = false;
    } else if (due < 0) {
      keepLine = true;  // a division, most likely: its line keeps its tabs
    }
  }
  ++p;
  return true;
}

// A quote in code: the string, character or raw string it opens. Each
// language's own opening is tried first (each gives No where the quote is
// none of its own), then a plain quote.
bool LexState::QuoteInCode(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  const Byte c = *p;
  // Perl's $" and $' are variables (the list separator, the text after a
  // match), no quote's opening.
  if (language == Language::Perl && Prev(p, 1) == '$') {
    ++p;
    return true;
  }
  if ((language == Language::Awk || language == Language::Swift) && c == '\'') {
    ++p;
    return true;
  }
  Opened opened = Opened::No;
  if (language == Language::Python || (language == Language::CSharp && c == '"')) opened = InterpolatedAt(p, end);
  if (opened == Opened::No && c == '"' && language == Language::Scala) opened = ScalaInterpolatedAt(p, end);
  if (opened == Opened::No && c == '"' && language == Language::Kotlin) opened = KotlinStringAt(p, end);
  if (opened == Opened::No && c == '"' && language == Language::Swift) opened = SwiftStringAt(p, end);
  if (opened == Opened::No && (f.triple || (f.textBlocks && c == '"'))) opened = TripleAt(p, end);
  if (opened == Opened::No && c == '\'' && f.cppRaw) opened = DigitSeparatorAt(p);
  if (opened == Opened::No && c == '\'' && (f.rustRaw || language == Language::Scala)) opened = LifetimeAt(p, end);
  if (opened == Opened::No && c == '"' && f.cppRaw && Prev(p, 1) == 'R') opened = CppRawAt(p, end);
  if (opened == Opened::No && c == '"' && f.rustRaw) opened = RustRawAt(p);
  if (opened == Opened::No && c == '"' && f.verbatim && (Prev(p, 1) == '@' || (Prev(p, 1) == '$' && Prev(p, 2) == '@'))) {
    mode = Mode::Verbatim;
    ++p;
    return true;
  }
  if (opened != Opened::No) return opened == Opened::Yes;
  mode = Mode::Quote;
  quote = c;
  quoteEscapes = f.escapes || (language == Language::Sql && (Prev(p, 1) == 'E' || Prev(p, 1) == 'e'));
  if (language == Language::Toml && c == '\'') quoteEscapes = false;  // a literal string
  quoteMultiline = f.multiline;
  quoteReason = DataReason::String;
  ++p;
  return true;
}

// Three quotes: Python's triple-quoted string, Java's and C#'s text block.
Opened LexState::TripleAt(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  if (!Have(p, end, 3)) return Opened::Wait;
  if (At(p, end, 1) == c && At(p, end, 2) == c) {
    mode = Mode::Triple;
    quote = c;
    quoteEscapes = !(language == Language::CSharp || language == Language::Scala ||
                     (language == Language::Toml && c == '\''));
    p += 3;
    return Opened::Yes;
  }
  return Opened::No;
}

// C++'s digit separator (1'000'000) is no quote.
Opened LexState::DigitSeparatorAt(const Byte*& p) {
  std::size_t k = 1;
  while (k <= kBack && (IsWordByte(Prev(p, k)) || Prev(p, k) == '\'' || Prev(p, k) == '.')) ++k;
  if (k > kBack) {
    GiveUp();
    return Opened::Yes;
  }
  if (k > 1 && IsDigit(Prev(p, k - 1))) {
    ++p;
    return Opened::Yes;
  }
  return Opened::No;
}

// Rust's lifetime ('a), or a character ('x'); '\n' and a tab are quotes.
Opened LexState::LifetimeAt(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 3)) return Opened::Wait;
  const Byte a = At(p, end, 1);
  if (a != '\\' && a != '\t') {
    p += At(p, end, 2) == '\'' ? 3 : 1;
    return Opened::Yes;
  }
  return Opened::No;
}

// C++'s raw string, R"delim(...)delim" (u8R, uR, UR, LR too).
Opened LexState::CppRawAt(const Byte*& p, const Byte* end) {
  std::size_t k = 2;
  while (k <= 3 && (Prev(p, k) == 'u' || Prev(p, k) == '8' || Prev(p, k) == 'U' || Prev(p, k) == 'L')) ++k;
  if (IsWordByte(Prev(p, k))) return Opened::No;
  if (!Have(p, end, 18)) return Opened::Wait;
  std::size_t n = 1;
  while (n <= 17 && At(p, end, n) != '(' && At(p, end, n) > ' ' && At(p, end, n) != ')' &&
         At(p, end, n) != '\\' && At(p, end, n) != '"')
    ++n;
  if (At(p, end, n) != '(' || n > 17) {
    GiveUp();
    return Opened::Yes;
  }
  delim.assign(1, ')');
  delim.append(reinterpret_cast<const char*>(p + 1), n - 1);
  delim.push_back('"');
  mode = Mode::CppRaw;
  p += n + 1;
  return Opened::Yes;
}

// Rust's raw string, r"..." or r#"..."# (br, cr too).
Opened LexState::RustRawAt(const Byte*& p) {
  std::size_t k = 1;
  while (k <= kBack && Prev(p, k) == '#') ++k;
  if (Prev(p, k) == 'r' && !(IsWordByte(Prev(p, k + 1)) && Prev(p, k + 1) != 'b' && Prev(p, k + 1) != 'c')) {
    level = static_cast<int>(k - 1);
    mode = Mode::RustRaw;
    ++p;
    return Opened::Yes;
  }
  return Opened::No;
}

bool LexState::CppRawStep(const Byte*& p, const Byte* end) {
  static const ByteSet set(")\t");
  return DelimitedStep(p, end, set, DataReason::RawString);
}

bool LexState::DelimitedStep(const Byte*& p, const Byte* end, const ByteSet& set, DataReason reason) {
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, reason);
    return true;
  }
  if (!Have(p, end, delim.size())) return false;
  if (static_cast<std::size_t>(end - p) >= delim.size() && std::memcmp(p, delim.data(), delim.size()) == 0) {
    p += delim.size();
    mode = Mode::Code;
  } else {
    ++p;
  }
  return true;
}

bool LexState::RustRawStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\"\t");
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::RawString);
    return true;
  }
  if (!Have(p, end, static_cast<std::size_t>(level) + 1)) return false;
  std::size_t n = 1;
  while (n <= static_cast<std::size_t>(level) && At(p, end, n) == '#') ++n;
  if (n == static_cast<std::size_t>(level) + 1) {
    p += n;
    mode = Mode::Code;
  } else {
    ++p;
  }
  return true;
}

bool LexState::VerbatimStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\"\t");
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::RawString);
    return true;
  }
  if (!Have(p, end, 2)) return false;
  if (At(p, end, 1) == '"') {
    p += 2;
  } else {
    ++p;
    mode = Mode::Code;
  }
  return true;
}

bool LexState::TemplateStep(const Byte*& p, const Byte* end) {
  if (language == Language::Scala) return ScalaTemplateStep(p, end);
  if (language == Language::Kotlin) return KotlinTemplateStep(p, end);
  if (language == Language::Swift) return SwiftTemplateStep(p, end);
  static const ByteSet set("`\\$\t");
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::Template);
  } else if (*p == '\\') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Template);
    p += 2;
  } else if (*p == '$') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '{') {
      if (!OpenHole(Mode::Template)) return true;
      p += 2;
    } else {
      ++p;
    }
  } else {
    ++p;
    mode = Mode::Code;
  }
  return true;
}

bool LexState::RegexStep(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  static const ByteSet set("/\\[]\t\n");
  p = FindAny(p, end, set);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '\t') {
    Data(p++, DataReason::Regex);
  } else if (c == '\n') {
    if (!f.multiline) {
      GiveUp();  // no regex after all
      return true;
    }
    ++p;
  } else if (c == '\\') {
    if (!Have(p, end, 2)) return false;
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
  return true;
}

bool LexState::OutputStep(const Byte*& p, const Byte* end) {
  // To the line's end, every tab data; the next line may go on.
  p = FindAny(p, end, kTabNewline);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::ExampleOutput);
    return true;
  }
  ++p;
  EndLine();
  mode = Mode::OutputNext;
  return true;
}

bool LexState::OutputNextStep(const Byte*& p, const Byte* end) {
  // A byte at a time, so that any indentation reads the same in pieces:
  // blanks are layout; a // goes on with the output, anything else
  // (a blank line too) ends it.
  if (*p == ' ' || *p == '\t' || *p == '\r') {
    ++p;
    return true;
  }
  if (*p == '/') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '/') {
      mode = Mode::Output;
      p += 2;
      return true;
    }
  }
  mode = Mode::Code;
  return true;
}
}  // namespace blankfill::lexers
