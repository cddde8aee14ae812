// Here-documents: Perl's, Ruby's and PHP's operators, and the bodies of
// every language's, the shell's too.
#include <cstring>
#include <string>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// Reads a here-document's operator at `p` (Perl's and Ruby's <<ID, <<"ID",
// <<~ID; PHP's <<<ID), queues its word and sets `next` past it. False for a
// shift or anything else.
bool LexState::HereDocAt(const Byte* p, const Byte* end, const Byte*& next) {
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
  // Perl's <<\EOF: the word as <<'EOF' has it, of any case.
  const bool escaped = language == Language::Perl && At(p, end, i) == '\\' &&
                       (IsWordByte(At(p, end, i + 1)) && !(At(p, end, i + 1) >= '0' && At(p, end, i + 1) <= '9'));
  if (escaped) ++i;
  Byte q = escaped ? Byte{0} : At(p, end, i);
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
    const bool lower = escaped || language == Language::Php ||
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
const Byte* LexState::HereBody(const Byte* p, const Byte* end) {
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
}  // namespace blankfill::lexers
