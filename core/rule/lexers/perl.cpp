// Perl's own: its quote-like operators (q qq qw qx qr m s tr y, with any
// delimiter, brackets nesting, two parts for s and tr), POD and its
// verbatim paragraphs, formats, and the data after __END__; Ruby's
// =begin...=end and __END__ are read here too.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// Perl's quote-like operator whose word begins at `p` (q qq qw qx qr m s
// tr y, a word of its own), and its delimiter: right after the word any byte
// that is no word's, blank or closer (# too); after blanks a bracket or one
// of / | ! ' " (a # there begins a comment). 1 where one opens, its
// delimiter taken with the `n` bytes; 0 where more bytes are needed; -1
// where it is none, the `n` bytes of the word skipped.
int LexState::PerlQuoteAt(const Byte* p, const Byte* end, std::size_t& n) {
  n = 1;
  while (p + n < end && IsWordByte(p[n])) ++n;
  // $s, @m, %y, &q, *s, -s (a file test), ->s, ::s, a longer word.
  const Byte before = Prev(p, 1);
  if (IsWordByte(before) || (before != 0 && std::strchr("$@%&*->:", before))) return -1;
  // Flags right after a closing slash (s/a//m, tr/a//s, m/x/s) are no
  // operator's word.
  if (before == '/') return -1;
  if (n > 2) return -1;
  if (!Have(p, end, kMostAhead)) return 0;
  const std::string_view word(reinterpret_cast<const char*>(p), n);
  int parts = 0;
  qWords = word == "qw";
  if (word == "q" || word == "qq" || word == "qw" || word == "qx") {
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
void LexState::OpenPerlPart(Byte open) {
  qOpen = open;
  qClose = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
  qDepth = 0;
  const char set[] = {static_cast<char>(qClose), '\\', '\t', static_cast<char>(qOpen)};
  qSet = ByteSet(std::string_view(set, qOpen == qClose ? 3 : 4));
}

// What begins the line at `p` in Perl's or Ruby's code: POD (=pod...=cut)
// and Ruby's =begin...=end, the data after __END__ (or __DATA__), Perl's
// format (a line "format NAME =", its picture lines to a line "."). 1 plus
// the bytes taken where it begins one; 0 where more bytes are needed; -1
// where code goes on. Clears lineStart where it tells.
int LexState::PerlLineStart(const Byte* p, const Byte* end) {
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

// A q m s t y in Perl's code: a quote-like operator, or a word.
bool LexState::PerlWordInCode(const Byte*& p, const Byte* end) {
  // Only Perl's code stops at these; inside a word or after a sigil
  // they begin no operator.
  if (IsWordByte(Prev(p, 1)) || Prev(p, 1) == '$' || Prev(p, 1) == '@') {
    do ++p;
    while (p < end && IsWordByte(*p));
    return true;
  }
  std::size_t n = 1;
  if (PerlQuoteAt(p, end, n) == 0) return false;
  p += n;
  return true;
}

bool LexState::PerlQuoteStep(const Byte*& p, const Byte* end) {
  p = FindAny(p, end, qSet);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '\t') {
    // qw's words are split at any blank, so a tab between them is layout.
    if (!qWords) Data(p, qReason);
    ++p;
    return true;
  }
  if (c == '\\') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '\t') Data(p + 1, qReason);
    p += 2;
    return true;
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
  return true;
}

bool LexState::PerlGapStep(const Byte*& p, const Byte* /*end*/) {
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
      return true;
    }
    OpenPerlPart(c);
    mode = Mode::PerlQuote;
  }
  return true;
}

bool LexState::DocBlockStep(const Byte*& p, const Byte* end) {
  // A line that begins with delim_ ends the block.
  if (lineStart) {
    if (!Have(p, end, language == Language::Perl ? kMostAhead : delim.size())) return false;
    lineStart = false;
    if (static_cast<std::size_t>(end - p) >= delim.size() &&
        std::memcmp(p, delim.data(), delim.size()) == 0) {
      mode = Mode::LineComment;  // the rest of the closing line
      return true;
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
    return true;
  }
  const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (!feed) return Stop(p, end);
  p = feed + 1;
  lineStart = true;
  return true;
}

bool LexState::PictureLineStep(const Byte*& p, const Byte* end) {
  // A line of a verbatim paragraph or of a format's pictures: every tab data.
  if (lineStart && mode == Mode::Format) {
    if (!Have(p, end, 3)) return false;
    lineStart = false;
    const Byte a = At(p, end, 1);
    if (*p == '.' && (a == '\n' || a == 0 || (a == '\r' && (At(p, end, 2) == '\n' || At(p, end, 2) == 0)))) {
      mode = Mode::Code;  // the line "." ends it
      ++p;
      return true;
    }
  }
  p = FindAny(p, end, kTabNewline);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, mode == Mode::Format ? DataReason::Format : DataReason::CodeBlock);
    return true;
  }
  ++p;
  lineStart = true;
  if (mode == Mode::PodVerbatim) mode = Mode::DocBlock;
  return true;
}
}  // namespace blankfill::lexers
