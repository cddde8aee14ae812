// YAML.
#include <cstring>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// YAML: quoted scalars, and block scalars (| and >) whose lines, more
// indented than the line that began them, keep their tabs.
const Byte* LexState::RunYaml(const Byte* p, const Byte* end) {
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
}  // namespace blankfill::lexers
