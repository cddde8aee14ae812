// Markdown.
#include <algorithm>
#include <cstring>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// Block blockQuote and list markers from byte `i` (at `column`) of a Markdown
// line on: where what follows them is an indented code block (CommonMark:
// four columns past where the content begins, after a list marker followed
// by five or more; the content beginning one column after the marker, a
// tab there partly used), the tabs of the blanks from the code's column on
// are data (a tab that only crosses it comes out as spaces either way).
// Gives the bytes to the code's first byte, or 0 where no code follows.
//
// Where a fence follows the markers instead, the fence is open from the
// next line on (fenceQuoted inside a block quote), and the tabs of its own
// indentation past the content's column are kept: cmark counts that
// indentation in bytes, not columns, and takes as many columns from each
// line of the code, so the same indentation in spaces would change the code.
std::size_t LexState::MarkedCodeAt(const Byte* p, const Byte* end, std::size_t i, int column) {
  bool quoted = false;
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
    quoted = quoted || blockQuote;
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
    if (const std::size_t n = FenceRunAt(p, end, w); n > 0) {
      if (after > content)
        for (std::size_t k = i; k < w; ++k)
          if (p[k] == '\t') Data(p + k, DataReason::CodeBlock);
      fence = n;
      fenceByte = p[w];
      fenceQuoted = quoted;
      return 0;
    }
    i = w;
    column = after;
  }
  return 0;
}

// The length of the run of three or more backticks or tildes at byte `i`,
// a code fence's marker, or 0.
std::size_t LexState::FenceRunAt(const Byte* p, const Byte* end, std::size_t i) {
  const Byte c = At(p, end, i);
  if (c != '`' && c != '~') return 0;
  std::size_t n = 0;
  while (At(p, end, i + n) == c) ++n;
  return n >= 3 ? n : 0;
}

// Whether the quoted line from byte `i` (a '>') closes the open fence:
// after its block quote markers, a fence's marker as long at least, of the
// same character, after at most four spaces (the marker's own and three).
// With a tab among them it is taken for a line of code, whose tabs stay.
bool LexState::QuotedClosingFenceAt(const Byte* p, const Byte* end, std::size_t i) const {
  while (At(p, end, i) == '>') {
    std::size_t b = ++i;
    while (At(p, end, b) == ' ') ++b;
    if (At(p, end, b) == '>') {
      i = b;
      continue;
    }
    return b - i <= 4 && At(p, end, b) == fenceByte && FenceRunAt(p, end, b) >= fence;
  }
  return false;
}

namespace {

const ByteSet kHtmlLine("\t\n<>");

// Whether the bytes from `i` spell `name` (lower case) in any case, and
// end there: a blank, '>', "/>" or the line's end follows.
bool TagNameAt(const Byte* p, const Byte* end, std::size_t i, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    const Byte c = p + i + k < end ? p[i + k] : 0;
    if ((c | 0x20) != static_cast<Byte>(name[k])) return false;
  }
  const std::size_t after = i + name.size();
  const Byte c = p + after < end ? p[after] : 0;
  const Byte next = p + after + 1 < end ? p[after + 1] : 0;
  return c == ' ' || c == '\t' || c == '>' || c == '\n' || c == '\r' || c == 0 ||
         (c == '/' && next == '>');
}

// The elements whose text keeps its blanks (CommonMark's first kind of
// HTML block, with <code>), and CommonMark's block-level tags.
constexpr std::string_view kKeptTags[] = {"pre", "script", "style", "textarea"};
constexpr std::string_view kBlockTags[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "section", "source",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul"};

}  // namespace

// The kind of the HTML block that a line's '<' at byte `i` begins, as
// CommonMark tells them: 1 (<pre>, <script>, <style>, <textarea>), 2 (a
// comment), 6 (a block-level tag, opening or closing), or 0 (no HTML block
// this lexer follows: the line is read as Markdown).
int LexState::HtmlBlockAt(const Byte* p, const Byte* end, std::size_t i) {
  if (At(p, end, i) != '<') return 0;
  for (const std::string_view name : kKeptTags)
    if (TagNameAt(p, end, i + 1, name)) return 1;
  if (At(p, end, i + 1) == '!' && At(p, end, i + 2) == '-' && At(p, end, i + 3) == '-') return 2;
  const std::size_t name = i + (At(p, end, i + 1) == '/' ? 2 : 1);
  for (const std::string_view tag : kBlockTags)
    if (TagNameAt(p, end, name, tag)) return 6;
  return 0;
}

// Whether the line from byte `i` holds the end of an HTML block of `kind`
// 1 (a closing </pre>, </script>, </style> or </textarea>) or 2 ("-->"),
// within what the lexer sees ahead; a longer line leaves the block open,
// and its tabs kept.
bool LexState::HtmlBlockEndsIn(const Byte* p, const Byte* end, std::size_t i, int kind) {
  for (std::size_t k = i; k < kMostAhead && p + k < end && p[k] != '\n'; ++k) {
    if (kind == 2 && p[k] == '-' && At(p, end, k + 1) == '-' && At(p, end, k + 2) == '>') return true;
    if (kind == 1 && p[k] == '<' && At(p, end, k + 1) == '/')
      for (const std::string_view name : kKeptTags)
        if (TagNameAt(p, end, k + 2, name)) return true;
  }
  return false;
}

// Markdown: a fenced code block's lines and an indented code block's
// content keep their tabs; the tabs that indent are layout (by the tab
// stops of 4 that Markdown counts them by).
const Byte* LexState::RunMarkdown(const Byte* p, const Byte* end) {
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
      if (fence > 0 && fenceQuoted) {
        // A fence inside a block quote lasts while its lines are quoted, up
        // to a closing fence; every tab of its lines is kept (the markers'
        // partly used tabs are the code's columns).
        if (column < 4 && At(p, end, i) == '>') {
          if (QuotedClosingFenceAt(p, end, i)) {
            fence = 0;
            fenceQuoted = false;
            mode = Mode::LineComment;
          } else {
            mode = Mode::Quote;
            for (std::size_t t = 0; t < i; ++t) if (p[t] == '\t') Data(p + t, DataReason::CodeBlock);
          }
          p += i;
          continue;
        }
        fence = 0;  // the block quote ends, and its fence with it
        fenceQuoted = false;
      }
      if (fence == 0 && htmlBlock == 0 && column < 4) {
        htmlBlock = static_cast<std::uint8_t>(HtmlBlockAt(p, end, i));
        htmlKept = htmlBlock == 1 || htmlBlock == 2;
        htmlTag = false;
      }
      if (htmlBlock != 0 && fence == 0) {
        const Byte next = At(p, end, i);
        if (htmlBlock == 6 && (next == '\n' || next == '\r' || next == 0)) {
          htmlBlock = 0;  // a blank line ends it
          htmlKept = htmlTag = false;
        } else {
          // A line of an HTML block: raw HTML, whose blanks are one to a
          // browser but in a tag or a <pre> and its kin; indented by four
          // columns it is no code.
          if (htmlKept || htmlTag)
            for (std::size_t t = 0; t < i; ++t) if (p[t] == '\t') Data(p + t, DataReason::Preformatted);
          mode = htmlKept ? Mode::Quote : Mode::LineComment;
          if (htmlBlock <= 2 && HtmlBlockEndsIn(p, end, i, htmlBlock)) {
            htmlBlock = 0;  // after this line, whose tabs stay
            htmlKept = false;
          }
          p += i;
          continue;
        }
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
        // A fence after a tab, in a list item's content: cmark counts the
        // fence's indentation within the item in bytes (see MarkedCodeAt),
        // so the tab stays; an indented code block's line keeps it either way.
        if (FenceRunAt(p, end, i) > 0)
          for (std::size_t t = 0; t < i; ++t) if (p[t] == '\t') Data(p + t, DataReason::CodeBlock);
        mode = Mode::Quote;  // an indented code block's content
        p += i;
        continue;
      }
      if (const std::size_t code = MarkedCodeAt(p, end, i, column)) {
        mode = Mode::Quote;  // a code block right after list or block quote markers
        p += code;
        continue;
      }
      if (const std::size_t n = FenceRunAt(p, end, i); n > 0 && fence == 0) {
        fence = n;
        fenceByte = p[i];
      }
      mode = Mode::LineComment;
      p += i;
      continue;
    }
    if (htmlBlock == 6 && !htmlKept) {
      // Tags are followed in an HTML block's line: a tab inside one stays,
      // as does every tab from a <pre>, <code>, <textarea>, <script> or
      // <style> on to the block's end.
      p = FindAny(p, end, kHtmlLine);
      if (p == end) return p;
      if (*p == '<') {
        if (!Have(p, end, 12)) return p;
        htmlTag = true;
        for (const std::string_view name : kKeptTags)
          if (TagNameAt(p, end, 1, name)) htmlKept = true;
        if (TagNameAt(p, end, 1, "code")) htmlKept = true;
        if (htmlKept) mode = Mode::Quote;
        ++p;
        continue;
      }
      if (*p == '>') {
        htmlTag = false;
        ++p;
        continue;
      }
      if (*p == '\t') {
        if (htmlTag) Data(p, DataReason::Preformatted);
        ++p;
        continue;
      }
    } else {
      p = FindAny(p, end, kTabNewline);
    }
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
}  // namespace blankfill::lexers
