// The shell: quotes, backslashes, here-documents, comments, and the code
// that nests in quotes ($(...), `...`, ${...}, $((...)), case ... esac).
#include <algorithm>
#include <cstring>
#include <string>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

namespace {

// One set for each state, holding just the bytes that can change it; FindAny skips the rest. A tab
// is only in the sets where an unescaped one is data (`param`, `single`, `ansi`, `dbl`), so
// elsewhere it passes as layout. `command` adds c and e, the first letters of case and esac.
const ByteSet top("'\"\\`$<#\n");
const ByteSet nested("'\"\\`$<#\n(){}");
const ByteSet param("'\"\\`$\n(){}\t");
const ByteSet command("'\"\\`$<#\n(){}ce");
const ByteSet single("'\t");
const ByteSet ansi("'\\\t");
const ByteSet dbl("\"\\`$\t");

}  // namespace

// Reads a shell here-document's operator at `p` (<< or <<-, then its word,
// quoted in part or whole or not), queues it and sets `next` past it.
bool LexState::ShellHereDocAt(const Byte* p, const Byte* end, const Byte*& next) {
  // Starts past the <<, which the caller has already seen. On false nothing has been queued or
  // recorded, so the caller may read the same bytes another way.
  std::size_t i = 2;
  bool strip = false;
  if (At(p, end, i) == '<') return false;  // a here-string, <<<
  if (At(p, end, i) == '-') {
    strip = true;
    ++i;
  }
  while (At(p, end, i) == ' ' || At(p, end, i) == '\t') ++i;
  std::string word;
  // A tab quoted in the word is the word's (cat << '<TAB>EOF'), once the
  // word is read: where it is none, the quote is read as a quote.
  std::array<const Byte*, kMostAhead> quotedTabs;
  std::size_t tabs = 0;
  for (; i < kMostAhead; ++i) {
    const Byte c = At(p, end, i);
    if (c == 0 || c == ' ' || c == '\t' || c == '\n' || std::strchr(";&|<>()", c)) break;
    if (c == '\'' || c == '"') {
      // The search goes no further than kMostAhead bytes from `p`, which also keeps the tabs found
      // within `quotedTabs`.
      const Byte* close = static_cast<const Byte*>(std::memchr(p + i + 1, c, static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - (p + i + 1), static_cast<std::ptrdiff_t>(kMostAhead - i)))));
      if (!close) return false;
      for (const Byte* t = p + i + 1; t < close; ++t)
        if (*t == '\t') quotedTabs[tabs++] = t;
      word.append(reinterpret_cast<const char*>(p + i + 1), static_cast<std::size_t>(close - (p + i + 1)));
      // Leaves `i` on the closing quote for the loop to step over, so quoted and bare pieces join:
      // <<E'O'F gives the word EOF.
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
  // A word that reaches the limit may have been cut short, and a body's end could not be matched
  // against part of it.
  if (word.empty() || i >= kMostAhead) return false;
  for (std::size_t k = 0; k < tabs; ++k) Data(quotedTabs[k], DataReason::Quote);
  hereDocs.push_back({word, strip});
  next = p + i;
  return true;
}

// The shell: quotes, backslashes, here-documents, and the code that nests
// in quotes ($(...), `...`, ${...}).
const Byte* LexState::RunShell(const Byte* p, const Byte* end) {
  // A step gives false when it has used up the buffer or needs more bytes. The pointer returned is
  // then the first byte not yet read, while `mode` and `frames` carry the state to the next piece.
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp:
        return RunRest(p, end);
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
      case Mode::Ansi:
        go = ShellQuoteStep(p, end);
        break;
      case Mode::Double:
        go = ShellDoubleStep(p, end);
        break;
      default:
        go = ShellCodeStep(p, end);
    }
    if (!go) return p;
  }
  return p;
}

// Inside '...' or $'...'.
bool LexState::ShellQuoteStep(const Byte*& p, const Byte* end) {
  // A backslash is an ordinary byte in '...' and so is missing from `single`. In $'...' it takes
  // the next byte with it, so the \' in $'a\'b' does not close the string.
  p = FindAny(p, end, mode == Mode::Single ? single : ansi);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::Quote);
  } else if (*p == '\\') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Quote);
    p += 2;
  } else {
    ++p;
    mode = Mode::ShellCode;
  }
  return true;
}

// Inside "...": $(...), ${...} and `...` nest in it.
bool LexState::ShellDoubleStep(const Byte*& p, const Byte* end) {
  p = FindAny(p, end, dbl);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '\t') {
    Data(p++, DataReason::Quote);
  } else if (c == '\\') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '\t') Data(p + 1, DataReason::Quote);
    p += 2;
  } else if (c == '"') {
    ++p;
    // The top frame is this string's own Double, since whatever opened inside it has been popped
    // by now. In "a $(b "c") d" the quote after c pops the inner Double and uncovers Command.
    frames.pop_back();
    mode = Mode::ShellCode;
  } else if (c == '`') {
    ++p;
    frames.push_back(Frame::Backtick);
    mode = Mode::ShellCode;
  } else {
    if (!Have(p, end, 3)) return false;
    const Byte a = At(p, end, 1);
    if (a == '(' || a == '{') {
      // The third byte tells $(( from $(, and all three are taken at once so that the second
      // parenthesis does not open a Paren frame.
      const bool arith = a == '(' && At(p, end, 2) == '(';
      frames.push_back(a == '{' ? Frame::Param : arith ? Frame::Arith : Frame::Command);
      p += arith ? 3 : 2;
      mode = Mode::ShellCode;
    } else {
      ++p;
    }
  }
  if (frames.size() > 64) GiveUp();
  return true;
}

// Code, in the innermost frame: what opens or closes a quote, a frame, a
// comment or a here-document.
bool LexState::ShellCodeStep(const Byte*& p, const Byte* end) {
  mode = Mode::ShellCode;
  // A copy, so the cases below go on testing the frame the byte was found in after they push or
  // pop.
  const Frame frame = frames.back();
  const bool commands = frame == Frame::Command || frame == Frame::Paren || frame == Frame::Case;
  p = FindAny(p, end, frame == Frame::Top ? top : frame == Frame::Param ? param : commands ? command : nested);
  if (p == end) return false;
  const Byte c = *p;
  switch (c) {
    case '\n':
      ++p;
      // Bodies start only after the line that names them, so several operators on one line queue
      // up first. An escaped line feed is skipped by the backslash case and starts none.
      if (!hereDocs.empty()) {
        resume = Mode::ShellCode;
        mode = Mode::HereBody;
        hereLineStart = true;
      }
      break;
    case '\\':
      if (!Have(p, end, 2)) return false;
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
    case 'e':
      if (!ShellWordInCode(p, end, frame)) return false;
      break;
    case '#': {
      const Byte b = Prev(p, 1);
      if (frame == Frame::Param) {
        ++p;  // ${#x}, ${x#pattern}
        break;
      }
      // A # begins a comment only where a word could begin: a#b and $# go on as code. AtStart
      // covers the text's first byte, which has none before it.
      if (AtStart(p, 1) || b == ' ' || b == '\t' || b == '\n' || b == ';' || b == '&' ||
          b == '|' || b == '(' || b == ')')
        mode = Mode::LineComment;
      ++p;
      break;
    }
    case '$':
      if (!ShellDollarInCode(p, end)) return false;
      break;
    case '<': {
      // The whole operator has to be in view, or a word split between two pieces would be refused
      // as unfinished.
      if (!Have(p, end, kMostAhead)) return false;
      const Byte* next = p;
      // In arithmetic << is a shift, as in $((1 << 2)).
      if (At(p, end, 1) == '<' && frame != Frame::Arith && ShellHereDocAt(p, end, next)) p = next;
      else p += At(p, end, 1) == '<' ? 2 : 1;
      break;
    }
    case '(':
      ++parens;
      ++p;
      // Inner parentheses get a frame so that their ) does not close the outer one: in
      // $(((1+2)*3)) the first ) pops Paren, and the last two end Arith.
      if (frame != Frame::Top && frame != Frame::Backtick && frame != Frame::Param) frames.push_back(Frame::Paren);
      break;
    case ')':
      if (frame == Frame::Arith) {
        // $((...)) ends with "))".
        if (!Have(p, end, 2)) return false;
        p += At(p, end, 1) == ')' ? 2 : 1;
        frames.pop_back();
        break;
      }
      ++p;
      // In a Case frame ) ends a pattern and pops nothing, so $(case x in a) b;; esac) stays open
      // until its last byte.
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
  // When a pop uncovers a string, its text resumes: after the ) in "a $(b) c" the mode is Double
  // again. The depth check comes last so that giving up overrides any mode set above.
  if (frames.back() == Frame::Double) mode = Mode::Double;
  if (frames.size() > 64) GiveUp();
  return true;
}

// case ... esac inside $(...): a word of its own.
bool LexState::ShellWordInCode(const Byte*& p, const Byte* end, Frame frame) {
  const Byte c = *p;
  // Four letters and the byte after them. At the text's end At gives 0 for that byte, which counts
  // as a word's end.
  if (!Have(p, end, 5)) return false;
  const Byte b = Prev(p, 1);
  const Byte after = At(p, end, 4);
  // Rules out longer words, variables, options and file names, such as lowercase, $case, --case
  // and esac.sh.
  const bool word = !IsWordByte(b) && b != '$' && b != '-' && b != '.' && b != '/' &&
                    !IsWordByte(after) && after != '-' && after != '.' && after != '/';
  if (word && end - p >= 4 && std::memcmp(p, c == 'c' ? "case" : "esac", 4) == 0) {
    if (c == 'c') frames.push_back(Frame::Case);
    else if (frame == Frame::Case) frames.pop_back();
    p += 4;
  } else {
    ++p;
  }
  return true;
}

// A $ in code: $'...', $(...), $((...)), ${...}.
bool LexState::ShellDollarInCode(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 3)) return false;
  const Byte a = At(p, end, 1);
  if (a == '\'') {
    mode = Mode::Ansi;
    p += 2;
  } else if (a == '(' || a == '{') {
    const bool arith = a == '(' && At(p, end, 2) == '(';
    frames.push_back(a == '{' ? Frame::Param : arith ? Frame::Arith : Frame::Command);
    p += arith ? 3 : 2;
  } else {
    // Only the $ is skipped, so the quote in $"..." is then read as an ordinary opening one.
    ++p;
  }
  return true;
}
}  // namespace blankfill::lexers
