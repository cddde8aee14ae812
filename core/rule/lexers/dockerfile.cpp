// Dockerfiles (Dockerfile, Dockerfile.*, *.dockerfile, Containerfile...).
// An instruction is a logical line: lines joined by a backslash at their
// end (blanks may follow it; they and the backslash are dropped). Inside
// it "..." (with escapes) and '...' are data, as is a tab after a
// backslash or inside ${...}; a tab outside them is layout. Quotes never
// reach past an instruction, so MAINTAINER O'Brien leaves the next one as
// it is. A line that is blank or begins with # is dropped by Docker, inside
// a continued instruction too: layout. MAINTAINER, USER, WORKDIR and
// STOPSIGNAL take their rest of the line as one string, as do ENV and
// LABEL in their legacy "KEY value" form: every tab there is data. The
// here-documents of RUN, COPY and ADD (<<EOF, <<-EOF, <<"EOF") are data
// to the line that is their word. What is unclear (a # escape= naming
// another character, $(...) or ` inside "...", a quote inside ${...}, a
// here-document in ONBUILD or not at a word's start) gives up.

#include <cstring>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

namespace {

bool IsBlank(Byte c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether the instruction takes the rest of its line as one string.
bool TakesString(const std::string& instruction) {
  return instruction == "MAINTAINER" || instruction == "USER" || instruction == "WORKDIR" ||
         instruction == "STOPSIGNAL";
}

}  // namespace

void LexState::DockerEndInstruction() {
  dockQuote = 0;
  dockParam = 0;
  dockRest = false;
  dockRestDue = false;
  dockKey = false;
  dockArgs = false;
  dockContinued = false;
  dockJoin = false;
  dockOnbuild = false;
  dockInstruction.clear();
  dockPart = DockPart::LineStart;
}

// At a line's start: blanks, then what the line is. A line blank or
// beginning with # is layout, and a continued instruction goes on after
// it; in a continued one, the indentation of a line inside a quote or a
// string is data.
bool LexState::DockerLineStartStep(const Byte*& p, const Byte* end) {
  std::size_t i = 0;
  while (i < kMostAhead && IsBlank(At(p, end, i))) ++i;
  if (i >= kMostAhead) {
    if (dockContinued && (dockQuote || dockParam || dockRest || dockRestDue)) GiveUp();
    else p += i;  // blanks, layout; the line goes on being read at its start
    return true;
  }
  if (!Have(p, end, i + 1)) return false;
  const bool atEnd = p + i >= end;
  const Byte c = At(p, end, i);
  const bool dropped = c == '#' || c == '\n' || atEnd;
  const bool keep = !dropped && dockContinued && (dockQuote || dockParam || dockRest || dockRestDue);
  for (std::size_t k = 0; k < i; ++k)
    if (p[k] == '\t' && keep) Data(p + k, dockRest || dockRestDue ? DataReason::String : DataReason::Quote);
  if (c == '#') {
    if (!dockContinued && dockTop) {
      // A parser directive: # escape=X with another character than the
      // backslash changes every line's reading. Its line is read whole,
      // as far as the lexer looks ahead.
      if (!Have(p, end, kMostAhead) && std::memchr(p + i, '\n', static_cast<std::size_t>(end - p - i)) == nullptr)
        return false;
      std::string line;
      for (std::size_t k = i + 1; k < kMostAhead && At(p, end, k) != '\n' && At(p, end, k) != 0; ++k)
        line.push_back(static_cast<char>(At(p, end, k) | (At(p, end, k) >= 'A' && At(p, end, k) <= 'Z' ? 0x20 : 0)));
      const std::size_t name = line.find_first_not_of(" \t");
      if (name != std::string::npos && line.compare(name, 6, "escape") == 0) {
        std::size_t v = line.find_first_not_of(" \t", name + 6);
        if (v == std::string::npos || line[v] != '=') {
          p += i;
          mode = Mode::LineComment;
          return true;
        }
        v = line.find_first_not_of(" \t", v + 1);
        const std::size_t after = v == std::string::npos ? v : line.find_first_not_of(" \t\r", v + 1);
        if (v == std::string::npos || line[v] != '\\' || after != std::string::npos) {
          GiveUp();
          return true;
        }
      }
    }
    p += i;
    mode = Mode::LineComment;
    return true;
  }
  p += i;
  if (atEnd) return true;
  if (c == '\n') {  // a blank line: a continued instruction goes on after it
    ++p;
    return true;
  }
  if (!dockContinued) {
    DockerEndInstruction();
    dockTop = false;
    dockPart = DockPart::Instruction;
    return true;
  }
  dockPart = dockJoinPart;
  return true;
}

// A backslash: at a line's end (blanks may follow) it joins the next line;
// elsewhere it escapes the next byte, but inside '...'.
bool LexState::DockerBackslashStep(const Byte*& p, const Byte* end) {
  std::size_t i = 1;
  while (i < kMostAhead && IsBlank(At(p, end, i))) ++i;
  if (i >= kMostAhead) {
    GiveUp();
    return true;
  }
  if (!Have(p, end, i + 1)) return false;
  if (At(p, end, i) == '\n' || p + i >= end) {
    p += i;  // the blanks after it are dropped: layout
    dockJoin = true;
    dockJoinPart = dockPart;
    return true;
  }
  if (dockQuote == '\'') {
    ++p;
    return true;
  }
  if (At(p, end, 1) == '\t') Data(p + 1, dockRest ? DataReason::String : DataReason::Backslash);
  p += At(p, end, 1) == '\n' ? 1 : 2;
  return true;
}

// <<WORD at a word's start in RUN, COPY or ADD: a here-document whose
// body follows the instruction. False where the bytes are no operator.
bool LexState::DockerHereDocStep(const Byte*& p, const Byte* end) {
  if (!Have(p, end, kMostAhead)) return false;
  if (At(p, end, 2) == '<') {  // <<< a here-string
    p += 3;
    return true;
  }
  const bool here = dockInstruction == "RUN" || dockInstruction == "COPY" || dockInstruction == "ADD";
  if (!here) {
    p += 2;
    return true;
  }
  const Byte before = Prev(p, 1);
  if (dockOnbuild || !(IsBlank(before) || before == '\n')) {
    GiveUp();  // the shell's and Docker's readings may differ
    return true;
  }
  std::size_t i = 2;
  const bool chomp = At(p, end, i) == '-';
  if (chomp) ++i;
  std::string word;
  const Byte q = At(p, end, i);
  if (q == '"' || q == '\'') {
    ++i;
    while (i < kMostAhead && At(p, end, i) != q && At(p, end, i) != '\n' && At(p, end, i) != 0)
      word.push_back(static_cast<char>(At(p, end, i++)));
    if (At(p, end, i) != q) {
      GiveUp();
      return true;
    }
    ++i;
  } else {
    while (i < kMostAhead && (IsWordByte(At(p, end, i)) || At(p, end, i) == '-' || At(p, end, i) == '.'))
      word.push_back(static_cast<char>(At(p, end, i++)));
  }
  const Byte after = At(p, end, i);
  if (word.empty() || i >= kMostAhead - 1 || word.find('\t') != std::string::npos ||
      !(IsBlank(after) || after == '\n' || after == 0)) {
    GiveUp();
    return true;
  }
  hereDocs.push_back({word, chomp});
  p += i;
  return true;
}

// A here-document's body, line by line: every tab data; a line that is
// the word (after tabs, for <<-) ends it.
bool LexState::DockerHereBodyStep(const Byte*& p, const Byte* end) {
  const HereDoc& doc = hereDocs.front();
  if (hereLineStart) {
    if (doc.indented)
      while (p < end && *p == '\t') Data(p++, DataReason::HereDocument);
    if (p == end && !last) return false;
    if (!Have(p, end, doc.word.size() + 2)) return false;
    const std::size_t n = doc.word.size();
    const bool word = static_cast<std::size_t>(end - p) >= n && std::memcmp(p, doc.word.data(), n) == 0;
    const Byte after = At(p, end, n);
    hereLineStart = false;
    if (word && (after == '\n' || after == 0 || (after == '\r' && At(p, end, n + 1) == '\n'))) {
      p += n;
      hereDocs.erase(hereDocs.begin());
      hereLineStart = true;
      if (hereDocs.empty()) mode = Mode::Code;
      else hereLineStart = false;  // the next body begins after this line
      return true;
    }
  }
  p = FindAny(p, end, kTabNewline);
  if (p == end) return false;
  if (*p == '\t') Data(p++, DataReason::HereDocument);
  else {
    ++p;
    hereLineStart = true;
  }
  return true;
}

// A byte of an instruction's word or of its arguments.
bool LexState::DockerArgsStep(const Byte*& p, const Byte* end) {
  const Byte c = *p;
  if (c == '\n') {
    ++p;
    if (dockJoin) {
      dockJoin = false;
      dockContinued = true;
      dockPart = DockPart::LineStart;
      return true;
    }
    DockerEndInstruction();
    if (!hereDocs.empty()) {
      mode = Mode::HereBody;
      hereLineStart = true;
    }
    return true;
  }
  if (c == '\\') return DockerBackslashStep(p, end);
  if (dockPart == DockPart::Instruction) {
    if (IsBlank(c)) {
      if (dockInstruction == "ONBUILD" && !dockOnbuild) {
        dockOnbuild = true;
        dockInstruction.clear();
      }
      if (!dockInstruction.empty()) dockPart = DockPart::Args;
      ++p;
      return true;
    }
    dockInstruction.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c));
    ++p;
    return true;
  }
  if (!dockArgs) {
    if (IsBlank(c)) {
      ++p;
      return true;
    }
    dockArgs = true;
    dockRestDue = TakesString(dockInstruction);
    dockRest = dockRestDue;
    dockKey = dockInstruction == "ENV" || dockInstruction == "LABEL";
  }
  if (dockKey) {
    // A legacy ENV or LABEL: a blank before any = ends the key, and the
    // rest is the value, as it stands.
    if (c == '=') dockKey = false;
    else if (IsBlank(c)) {
      dockKey = false;
      dockRest = true;
    }
  }
  const bool quoted = dockQuote != 0;
  switch (c) {
    case '\t':
      if (dockRest || quoted || dockParam) Data(p, dockRest ? DataReason::String
                                                : dockParam && !quoted ? DataReason::Expansion
                                                                       : DataReason::Quote);
      break;
    case '"':
      if (dockParam) {
        GiveUp();
        return true;
      }
      if (!quoted) dockQuote = '"';
      else if (dockQuote == '"') dockQuote = 0;
      break;
    case '\'':
      if (dockParam && !quoted) {
        GiveUp();
        return true;
      }
      if (!quoted) dockQuote = Prev(p, 1) == '$' ? 'a' : '\'';
      else if (dockQuote == '\'' || dockQuote == 'a') dockQuote = 0;
      break;
    case '`':
      if (dockQuote == '"' || dockParam) {
        GiveUp();
        return true;
      }
      break;
    case '$':
      if (dockQuote == '\'' || dockQuote == 'a') break;
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '(' && dockQuote == '"') {
        GiveUp();
        return true;
      }
      if (At(p, end, 1) == '{') {
        ++dockParam;
        p += 2;
        return true;
      }
      break;
    case '{':  // inside ${...}, "..." or not: '...' never opens there
      if (dockParam) ++dockParam;
      break;
    case '}':
      if (dockParam) --dockParam;
      break;
    case '<':
      if (quoted || dockParam || dockRest) break;
      if (!Have(p, end, 2)) return false;
      if (At(p, end, 1) == '<') return DockerHereDocStep(p, end);
      break;
    default:
      break;
  }
  ++p;
  return true;
}

const Byte* LexState::RunDockerfile(const Byte* p, const Byte* end) {
  static const ByteSet plain("\t\n\\\"'`${}<");
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp:
        return RunRest(p, end);
      case Mode::LineComment:  // to the line's end, layout
        p = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (p == nullptr) return end;
        ++p;
        mode = Mode::Code;
        dockPart = DockPart::LineStart;
        break;
      case Mode::HereBody:
        go = DockerHereBodyStep(p, end);
        break;
      default:
        if (dockPart == DockPart::LineStart) {
          go = DockerLineStartStep(p, end);
        } else if (dockPart == DockPart::Args && !dockKey && dockArgs) {
          const Byte* next = FindAny(p, end, plain);
          p = next;
          if (p < end) go = DockerArgsStep(p, end);
        } else {
          go = DockerArgsStep(p, end);
        }
    }
    if (!go) return p;
  }
  return p;
}

}  // namespace blankfill::lexers
