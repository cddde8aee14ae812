// Ruby's % literals (%q() %w[] %r{} %()), read as Perl's quote-like
// operators are.
#include <cstring>

#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

bool LexState::PercentInCode(const Byte*& p, const Byte* end) {
  // Ruby's %q(...), %w[...], %r{...}, %(...): a literal read as
  // Perl's quote-like operators are (brackets nest), where an
  // operand is due (puts %(x); x %(y) is a remainder).
  if (!Have(p, end, 3)) return false;
  const Byte a = At(p, end, 1), b = At(p, end, 2);
  const bool letter = a != 0 && std::strchr("qQwWiIrsx", a) != nullptr &&
                      b > ' ' && b < 0x80 && !IsWordByte(b);
  const Byte delimiter = letter ? b : a;
  const int due = letter || (delimiter != 0 && std::strchr("([{<|!/^~", delimiter)) ? RegexDue(p) : 0;
  if (due > 0 || (due < 0 && (letter || Prev(p, 1) == ' ' || Prev(p, 1) == '\t'))) {
    qParts = 1;
    qWords = false;
    qReason = a == 'r' ? DataReason::Regex : DataReason::String;
    OpenPerlPart(delimiter);
    mode = Mode::PerlQuote;
    p += letter ? 3 : 2;
  } else {
    ++p;
  }
  return true;
}
}  // namespace blankfill::lexers
