// Python's f-strings (with the reading before 3.12 alongside) and C#'s
// interpolated and raw strings: every tab from the opening quote to the
// closing one is data; the segments are followed to find where it ends.
#include <algorithm>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// A quote in Python's or C#'s code that may open an interpolated string
// (Python's f-strings, C#'s interpolated and raw strings); No for any other.
Opened LexState::InterpolatedAt(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  Interp opened;
  std::size_t n = 0;
  const int read = language == Language::Python ? PythonOpening(p, end, opened, n)
                                                : CSharpOpening(p, end, opened, n);
  if (read == 0) return Opened::Wait;
  if (read < 0) {
    GiveUp();
    return Opened::Yes;
  }
  if (opened.kind == Segment::Text || (language == Language::CSharp && opened.raw)) {
    interp.clear();
    interp.push_back(opened);
    old = OldReading{};
    old.quote = c;
    old.triple = opened.quotes == 3;
    mode = Mode::Interp;
    p += n;
    return Opened::Yes;
  }
  return Opened::No;
}

// The string of Python's that opens at `p` (a quote): an f-string (its
// prefix has an f, in any case and order with an r) as `opened` Text, any
// other as Plain; `n` its opening quotes. 0 where more bytes are needed.
int LexState::PythonOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const {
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
int LexState::CSharpOpening(const Byte* p, const Byte* end, Interp& opened, std::size_t& n) const {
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
const Byte* LexState::CloseHole(const Byte* p, const Byte* end) {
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
const Byte* LexState::Take(const Byte* p, const Byte* end, std::size_t n) {
  n = std::min(n, static_cast<std::size_t>(end - p));
  if (language == Language::Python)
    for (std::size_t i = 0; i < n; ++i) old.Next(p[i]);
  return p + n;
}

// The innermost segment ends; with the outermost, code goes on. Where the
// older reading of a Python f-string does not end in code there too (a
// quote inside a hole ended the string for it, and what follows reads
// otherwise), the lexer cannot tell which reading the file is written for.
void LexState::EndSegment() {
  interp.pop_back();
  if (!interp.empty()) return;
  mode = Mode::Code;
  if (language == Language::Python && old.mode != OldReading::Code) GiveUp();
}

// A segment of `kind` opens inside the innermost one, as deep as kMostInterp.
void LexState::PushSegment(Segment kind) {
  if (interp.size() >= kMostInterp) {
    GiveUp();
    return;
  }
  Interp inner = interp.back();
  inner.kind = kind;
  inner.brackets = 0;
  interp.push_back(inner);
}

// closing one is data, a hole's too (Python's {x=} prints the hole's text,
// its format is text, and to the older reading it is all one string); the
// segments are followed only to find where the string ends.
const Byte* LexState::RunInterp(const Byte* p, const Byte* end) {
  const bool python = language == Language::Python;
  static const ByteSet pyText("\"'\\{}\n\t#"), pyHole("\"'\\{}\n\t#()[]:");
  static const ByteSet csText("\"\\{}\n\t"), csPlain("\"'\\\n\t"), csHole("\"'\\{}\n\t/()[]:"),
      csComment("\n\t"), csBlock("*\t");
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
        if (!InterpHoleStep(p, end, f)) return p;
        break;
      default:  // Text, Format, Plain
        if (!InterpTextStep(p, end, f)) return p;
    }
  }
  return p;
}

// A byte of a hole's code: brackets, its closing brace, a format, a comment, a string.
bool LexState::InterpHoleStep(const Byte*& p, const Byte* end, Interp& f) {
  const bool python = language == Language::Python;
  const Byte c = *p;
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
      return false;
    case ':':
      // A colon outside brackets begins the hole's format (C#'s :: is none).
      if (f.brackets > 0) {
        p = Take(p, end, 1);
        break;
      }
      if (!python) {
        if (!Have(p, end, 2)) return false;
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
      PushSegment(Segment::Comment);
      break;
    case '/': {
      if (!Have(p, end, 2)) return false;
      const Byte a = At(p, end, 1);
      p = Take(p, end, a == '/' || a == '*' ? 2 : 1);
      if (a == '/') PushSegment(Segment::Comment);
      else if (a == '*') PushSegment(Segment::Block);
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
      if (read == 0) return false;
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
  return true;
}

// A byte of an interpolated string's text, of a hole's format or of a plain string.
bool LexState::InterpTextStep(const Byte*& p, const Byte* end, Interp& f) {
  const Byte c = *p;
  if (c == '\n') {
    if (!f.multiline) {
      GiveUp();  // an unterminated string
      return true;
    }
    p = Take(p, end, 1);
    return true;
  }
  if (c == '\\') return InterpEscapeStep(p, end, f);
  if (c == f.quote) return InterpQuoteStep(p, end, f);
  if (c == '{' || c == '}') return InterpBraceStep(p, end, f);
  p = Take(p, end, 1);  // the other quote, a '#', a brace in a plain string
  return true;
}

// A backslash in an interpolated string's text: an escape, Python's \N{...}.
bool LexState::InterpEscapeStep(const Byte*& p, const Byte* end, Interp& f) {
  const bool python = language == Language::Python;
  if (!f.escapes) {
    p = Take(p, end, 1);
    return true;
  }
  if (!Have(p, end, 3)) return false;
  const Byte a = At(p, end, 1);
  if (python && f.kind != Segment::Plain && a == '{') {
    p = Take(p, end, 1);  // the brace still opens a hole
    return true;
  }
  if (python && f.kind != Segment::Plain && !f.raw && a == 'N' && At(p, end, 2) == '{') {
    p = Take(p, end, 3);
    PushSegment(Segment::Named);
    return true;
  }
  if (a == '\t') Data(p + 1, f.reason);
  p = Take(p, end, a == '\r' && At(p, end, 2) == '\n' ? 3 : 2);
  return true;
}

// The quote that closes the segment, or one of a run fewer than close it.
bool LexState::InterpQuoteStep(const Byte*& p, const Byte* end, Interp& f) {
  const bool python = language == Language::Python;
  if (f.verbatim) {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '"') {
      p = Take(p, end, 2);
      return true;
    }
  } else if (f.quotes > 1) {
    // Fewer quotes in a row than close the string are its text;
    // more, in a C# raw string, are a fault.
    if (!Have(p, end, f.quotes + 1u)) return false;
    std::size_t run = 1;
    while (run <= f.quotes && At(p, end, run) == f.quote) ++run;
    if (run < f.quotes) {
      p = Take(p, end, run);
      return true;
    }
    if (run > f.quotes && f.raw && !python) {
      GiveUp();
      return true;
    }
  }
  if (f.kind == Segment::Format) {
    GiveUp();  // a format that the string's own quote ends
    return true;
  }
  p = Take(p, end, f.quotes);
  EndSegment();
  return true;
}

// A brace in an interpolated string's text or format: a hole's opening
// or closing, or a brace.
bool LexState::InterpBraceStep(const Byte*& p, const Byte* end, Interp& f) {
  const bool python = language == Language::Python;
  const Byte c = *p;
  if (c == '{' && f.kind == Segment::Format) {
    // A hole inside a format (Python's f"{v:{w}}").
    if (!python) {
      GiveUp();
      return true;
    }
    p = Take(p, end, 1);
    PushSegment(Segment::Hole);
    return true;
  }
  if ((c == '{' || c == '}') && f.kind == Segment::Text && f.raw && !python) {
    // C#'s raw string with n $: fewer than n braces are text, n to
    // 2n - 1 open a hole (the first ones text), a closing run outside
    // a hole is a fault.
    if (!Have(p, end, 2u * f.braces)) return false;
    std::size_t run = 1;
    while (run < 2u * f.braces && At(p, end, run) == c) ++run;
    if (run < f.braces) {
      p = Take(p, end, run);
      return true;
    }
    if (c == '}' || run >= 2u * f.braces) {
      GiveUp();
      return true;
    }
    p = Take(p, end, run);
    PushSegment(Segment::Hole);
    return true;
  }
  if (c == '{' && f.kind == Segment::Text) {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '{') {
      p = Take(p, end, 2);  // {{ is a brace
      return true;
    }
    p = Take(p, end, 1);
    PushSegment(Segment::Hole);
    return true;
  }
  if (c == '}' && f.kind == Segment::Format) {
    if (const Byte* closed = CloseHole(p, end)) {
      p = closed;
      return true;
    }
    return false;
  }
  if (c == '}' && f.kind == Segment::Text) {
    if (!Have(p, end, 2)) return false;
    p = Take(p, end, At(p, end, 1) == '}' ? 2 : 1);  // }} is a brace
    return true;
  }
  p = Take(p, end, 1);  // a brace in a plain string
  return true;
}
}  // namespace blankfill::lexers
