// HTML and XML. Data, whose tabs stay: attribute values ("..." and '...'),
// comments as written, CDATA sections, processing instructions, the quoted
// parts of a declaration (<!ENTITY e "a<TAB>b">); in HTML the content of
// <pre>, <listing>, <textarea>, <xmp>, <script> and <style> (read to their
// closing tag as the HTML parser reads them) and everything after
// <plaintext>; in XML the text of an element with xml:space="preserve", of
// all its descendants, and of a <pre> (XHTML's), and a tab in an element's
// text that follows text on its line, which the parser hands on as it is.
// Layout: the blanks inside tags, tabs between tags, the indentation of
// text, and any tab of HTML's text elsewhere, which a page shows as one blank.

#include <string_view>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {
namespace {

bool IsBlank(Byte c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// What an element of this name does to its content, by its first letter
// ('p' pre and listing, 't' textarea, 's' script, 'y' style, 'x' xmp, 'P'
// plaintext), or 0: the name at `p + at`, in any case, ending there.
Byte ElementAt(const Byte* p, const Byte* end, std::size_t at) {
  static constexpr std::pair<std::string_view, Byte> kNames[] = {
      {"pre", 'p'},    {"listing", 'p'}, {"textarea", 't'}, {"script", 's'},
      {"style", 'y'},  {"xmp", 'x'},     {"plaintext", 'P'},
  };
  for (const auto& [name, code] : kNames) {
    std::size_t k = 0;
    while (k < name.size() && (Cursor::At(p, end, at + k) | 0x20) == static_cast<Byte>(name[k])) ++k;
    if (k < name.size()) continue;
    const Byte after = Cursor::At(p, end, at + k);
    if (after == '>' || after == '/' || after == 0 || IsBlank(after)) return code;
  }
  return 0;
}

bool StartsWith(const Byte* p, const Byte* end, std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Cursor::At(p, end, k) != static_cast<Byte>(word[k])) return false;
  return true;
}

}  // namespace

const Byte* LexState::RunMarkup(const Byte* p, const Byte* end) {
  while (p < end) {
    bool go = true;
    switch (mode) {
      case Mode::GaveUp: return RunRest(p, end);
      case Mode::MarkupTag: go = MarkupTagStep(p, end); break;
      case Mode::MarkupValue: go = MarkupValueStep(p, end); break;
      case Mode::MarkupComment: go = MarkupEndStep(p, end, "-->", DataReason::MarkupComment); break;
      case Mode::MarkupCData: go = MarkupEndStep(p, end, "]]>", DataReason::CData); break;
      case Mode::MarkupPi:
        go = MarkupEndStep(p, end, language == Language::Xml ? "?>" : ">", DataReason::MarkupComment);
        break;
      case Mode::MarkupDecl: go = MarkupDeclStep(p, end); break;
      case Mode::MarkupRaw: go = MarkupRawStep(p, end); break;
      default: go = MarkupTextStep(p, end);
    }
    if (!go) return p;
  }
  return p;
}

// Text between tags.
bool LexState::MarkupTextStep(const Byte*& p, const Byte* end) {
  static const ByteSet lt("<"), ltTab("<\t"), ltTabFeed("<\t\n");
  const bool kept = preDepth > 0 || preserveDepth > 0;
  const bool xmlText = language == Language::Xml && !kept;
  const Byte* from = p;
  p = FindAny(p, end, kept ? ltTab : xmlText ? ltTabFeed : lt);
  if (xmlText)
    for (const Byte* q = from; q < p && textLead; ++q)
      if (*q != ' ' && *q != '\r') textLead = false;
  if (p == end) return false;
  if (*p == '\t') {
    if (kept) Data(p, language == Language::Xml ? DataReason::ElementText : DataReason::Preformatted);
    else if (!textLead) Data(p, DataReason::ElementText);
    ++p;
    return true;
  }
  if (*p == '\n') {
    textLead = true;
    ++p;
    return true;
  }
  // '<'
  if (!Have(p, end, 12)) return false;
  const Byte next = At(p, end, 1);
  markupBack = Mode::MarkupText;
  if (next == '!') {
    if (StartsWith(p, end, "<!--")) {
      mode = Mode::MarkupComment;
      p += 4;
    } else if (StartsWith(p, end, "<![CDATA[")) {
      mode = Mode::MarkupCData;
      p += 9;
    } else {
      mode = Mode::MarkupDecl;
      declBrackets = 0;
      p += 2;
    }
    return true;
  }
  if (next == '?') {
    mode = Mode::MarkupPi;
    p += 2;
    return true;
  }
  const bool closing = next == '/';
  const Byte first = At(p, end, closing ? 2 : 1);
  if (!((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && first != '_' && first != ':' && first < 0x80) {
    textLead = false;  // a < of the text
    ++p;
    return true;
  }
  mode = Mode::MarkupTag;
  tagClosing = closing;
  tagPreserve = false;
  tagOpens = ElementAt(p, end, closing ? 2 : 1);
  if (language == Language::Xml && tagOpens != 'p') tagOpens = 0;  // XML's other elements are XML
  p += closing ? 2 : 1;
  return true;
}

// Inside a tag, after its "<" or "</": its attributes' values are data,
// the blanks between them layout; xml:space="preserve" is noted.
bool LexState::MarkupTagStep(const Byte*& p, const Byte* end) {
  static const ByteSet html("\"'>"), xml("\"'>x");
  p = FindAny(p, end, language == Language::Xml ? xml : html);
  if (p == end) return false;
  const Byte c = *p;
  if (c == '"' || c == '\'') {
    // A value only after "=" (and blanks): a quote elsewhere in a tag is a
    // byte of a name, as the parsers read <a href="x"">.
    std::size_t k = 1;
    while (k < kBack && IsBlank(Prev(p, k))) ++k;
    if (Prev(p, k) != '=') {
      ++p;
      return true;
    }
    mode = Mode::MarkupValue;
    markupQuote = c;
    markupBack = Mode::MarkupTag;
    ++p;
    return true;
  }
  if (c == 'x') {
    if (!Have(p, end, 40)) return false;
    if (IsBlank(Prev(p, 1)) && StartsWith(p, end, "xml:space")) {
      std::size_t i = 9;
      while (i < 20 && IsBlank(At(p, end, i))) ++i;
      if (At(p, end, i) == '=') {
        ++i;
        while (i < 24 && IsBlank(At(p, end, i))) ++i;
        const Byte q = At(p, end, i);
        if ((q == '"' || q == '\'') && StartsWith(p + i + 1, end, "preserve") && At(p, end, i + 9) == q)
          tagPreserve = true;
      }
    }
    ++p;
    return true;
  }
  // '>': the tag ends.
  const bool selfClosing = Prev(p, 1) == '/';
  ++p;
  mode = Mode::MarkupText;
  textLead = true;
  if (tagClosing) {
    if (tagOpens == 'p' && preDepth > 0) --preDepth;
    if (preserveDepth > 0) --preserveDepth;
    return true;
  }
  if (language == Language::Xml) {
    if (selfClosing) return true;
    if (preserveDepth > 0) ++preserveDepth;
    else if (tagPreserve) preserveDepth = 1;
    if (tagOpens == 'p') ++preDepth;
    return true;
  }
  // HTML reads <script/> as it reads <script>.
  switch (tagOpens) {
    case 'p': ++preDepth; break;
    case 'P': Rest(DataReason::Preformatted); break;
    case 0: break;
    default: mode = Mode::MarkupRaw; rawElement = tagOpens;
  }
  return true;
}

// An attribute's value, or a declaration's quoted part.
bool LexState::MarkupValueStep(const Byte*& p, const Byte* end) {
  static const ByteSet dq("\"\t"), sq("'\t");
  p = FindAny(p, end, markupQuote == '"' ? dq : sq);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::Attribute);
    return true;
  }
  ++p;
  mode = markupBack;
  return true;
}

// A comment, CDATA section or processing instruction, to `close`: every
// tab on the way is data for `reason`.
bool LexState::MarkupEndStep(const Byte*& p, const Byte* end, std::string_view close, DataReason reason) {
  static const ByteSet dash("-\t"), bracket("]\t"), question("?\t"), gt(">\t");
  const Byte first = static_cast<Byte>(close.front());
  p = FindAny(p, end, first == '-' ? dash : first == ']' ? bracket : first == '?' ? question : gt);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, reason);
    return true;
  }
  if (!Have(p, end, close.size())) return false;
  if (!StartsWith(p, end, close)) {
    ++p;
    return true;
  }
  p += close.size();
  mode = markupBack;
  if (mode == Mode::MarkupText) textLead = true;
  return true;
}

// A declaration (<!DOCTYPE ...>, <!ENTITY ...>), its internal subset in
// [...] included: its quoted parts are data, a comment inside it too.
bool LexState::MarkupDeclStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("\"'[]><");
  p = FindAny(p, end, set);
  if (p == end) return false;
  switch (*p) {
    case '"':
    case '\'':
      mode = Mode::MarkupValue;
      markupQuote = *p;
      markupBack = Mode::MarkupDecl;
      ++p;
      return true;
    case '[': ++declBrackets; ++p; return true;
    case ']': --declBrackets; ++p; return true;
    case '<':
      if (!Have(p, end, 4)) return false;
      if (StartsWith(p, end, "<!--")) {
        mode = Mode::MarkupComment;
        markupBack = Mode::MarkupDecl;
        p += 4;
      } else {
        ++p;
      }
      return true;
    default:  // '>'
      ++p;
      if (declBrackets <= 0) {
        mode = Mode::MarkupText;
        textLead = true;
      }
      return true;
  }
}

// HTML's raw text (<script>, <style>, <textarea>, <xmp>): to its closing tag.
bool LexState::MarkupRawStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("<\t");
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, rawElement == 's' || rawElement == 'y' ? DataReason::Script : DataReason::Preformatted);
    return true;
  }
  if (!Have(p, end, 12)) return false;
  if (At(p, end, 1) == '/' && ElementAt(p, end, 2) == rawElement) {
    mode = Mode::MarkupTag;
    tagClosing = true;
    tagOpens = rawElement;
    p += 2;
    return true;
  }
  ++p;
  return true;
}

}  // namespace blankfill::lexers
