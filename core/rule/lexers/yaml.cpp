// YAML.
#include <cstring>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// YAML: quoted scalars, and block scalars (| and >) whose lines, more
// indented than the line that began them, keep their tabs.
namespace {

const ByteSet code("'\"#|>\n");
const ByteSet single("'\t");
const ByteSet dbl("\"\\\t");

}  // namespace

const Byte* LexState::RunYaml(const Byte* p, const Byte* end) {
  while (p < end) {
    if (mode == Mode::GaveUp) return RunRest(p, end);
    bool go;
    if (lineStart && mode == Mode::Code) go = YamlLineStartStep(p, end);
    else if (mode == Mode::Template) go = YamlBlockLineStep(p, end);
    else if (mode == Mode::LineComment) go = YamlCommentStep(p, end);
    else if (mode == Mode::Single || mode == Mode::Double) go = YamlQuoteStep(p, end);
    else go = YamlCodeStep(p, end);
    if (!go) return p;
  }
  return p;
}

// A line's start: where a block scalar is open, whether the line is the
// block's.
bool LexState::YamlLineStartStep(const Byte*& p, const Byte* end) {
  // The line's indentation, by spaces: a block scalar ends at a line
  // that is not blank and no more indented than its parent.
  if (!Have(p, end, kMostAhead)) return false;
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
        return Stop(p, end);
      }
      return false;
    }
    for (const Byte* t = p; t < stop; ++t) if (*t == '\t') Data(t, DataReason::String);
    p = stop;
    return true;
  }
  blockScalar = false;
  indent = spaces;
  lineStart = false;
  return true;
}

// The rest of a long line of a block scalar.
bool LexState::YamlBlockLineStep(const Byte*& p, const Byte* end) {
  p = FindAny(p, end, kTabNewline);
  if (p == end) return false;
  if (*p == '\t') Data(p++, DataReason::String);
  else { ++p; mode = Mode::Code; lineStart = true; }
  return true;
}

bool LexState::YamlCommentStep(const Byte*& p, const Byte* end) {
  const Byte* feed = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (!feed) return Stop(p, end);
  p = feed;
  mode = Mode::Code;
  return true;
}

// Inside a quoted scalar.
bool LexState::YamlQuoteStep(const Byte*& p, const Byte* end) {
  p = FindAny(p, end, mode == Mode::Single ? single : dbl);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::String);
  } else if (*p == '\\') {
    if (!Have(p, end, 2)) return false;
    if (At(p, end, 1) == '\t') Data(p + 1, DataReason::String);
    p += 2;
  } else {
    // '' is a quote inside a single-quoted scalar.
    if (!Have(p, end, 2)) return false;
    if (*p == '\'' && At(p, end, 1) == '\'') {
      p += 2;
      return true;
    }
    ++p;
    mode = Mode::Code;
  }
  return true;
}

// Code: a quote, a comment, a block scalar's indicator, a line's end.
bool LexState::YamlCodeStep(const Byte*& p, const Byte* end) {
  p = FindAny(p, end, code);
  if (p == end) return false;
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
    if (!Have(p, end, kMostAhead)) return false;
    std::size_t i = 1;
    while (i < 4 && (At(p, end, i) == '+' || At(p, end, i) == '-' || IsDigit(At(p, end, i)))) ++i;
    while (i < kMostAhead && (At(p, end, i) == ' ' || At(p, end, i) == '\t')) ++i;
    const Byte after = At(p, end, i);
    if (scalarStart && (after == '\n' || after == '\r' || after == '#' || after == 0)) blockScalar = true;
    ++p;
  }
  return true;
}
}  // namespace blankfill::lexers
