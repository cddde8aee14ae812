// PostgreSQL's dollar quotes ($tag$...$tag$, $$...$$).
#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// Opens a dollar quote by keeping its whole opening tag in `delim`, which DollarStep then seeks as
// the closer, even pieces later.
bool LexState::DollarInCode(const Byte*& p, const Byte* end) {
  // $tag$ or $$; $1 is a parameter.
  std::size_t n = 1;
  while (n < kMostAhead - 4 && (IsWordByte(At(p, end, n)) && At(p, end, n) < 0x80)) ++n;
  // `p` has not moved, so the tag is reread whole with the next piece.
  if (!Have(p, end, n + 1)) return false;
  // $1$ opens nothing, nor does $$ right after a word byte, as in a$$.
  if (At(p, end, n) == '$' && !(n > 1 && IsDigit(p[1])) && !(n == 1 && IsWordByte(Prev(p, 1)))) {
    delim.assign(reinterpret_cast<const char*>(p), n + 1);
    mode = Mode::Dollar;
    p += n + 1;
  } else {
    ++p;
  }
  return true;
}

bool LexState::DollarStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("$\t");
  return DelimitedStep(p, end, set, DataReason::String);
}
}  // namespace blankfill::lexers
