// PHP: the HTML around its code, whose <pre> and <textarea> keep their
// tabs, and the ?> that ends its code.
#include <string_view>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

bool LexState::HtmlStep(const Byte*& p, const Byte* end) {
  // The HTML around PHP's code: the content of <pre> and <textarea>
  // keeps its tabs, which the page shows as they are.
  static const ByteSet lt("<"), ltTab("<\t");
  p = FindAny(p, end, pre != 0 ? ltTab : lt);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::Preformatted);
    return true;
  }
  if (!Have(p, end, 12)) return false;
  if (At(p, end, 1) == '?') {
    mode = Mode::Code;
    p += 2;
    return true;
  }
  const bool closing = At(p, end, 1) == '/';
  const auto element = [&](std::string_view name) {
    const std::size_t at = closing ? 2 : 1;
    for (std::size_t k = 0; k < name.size(); ++k)
      if ((At(p, end, at + k) | 0x20) != static_cast<Byte>(name[k])) return false;
    const Byte after = At(p, end, at + name.size());
    return after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '/';
  };
  if (element("pre")) pre = closing ? 0 : 'p';
  else if (element("textarea")) pre = closing ? 0 : 't';
  ++p;
  return true;
}

// A ? in code: ?> ends PHP's code.
bool LexState::QuestionInCode(const Byte*& p, const Byte* end) {
  if (!Have(p, end, 2)) return false;
  if (At(p, end, 1) == '>') {
    mode = Mode::Html;
    p += 2;
  } else {
    ++p;
  }
  return true;
}
}  // namespace blankfill::lexers
