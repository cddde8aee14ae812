// Lua's long brackets ([[...]], [==[...]==]) and comments (--, --[[...]]);
// SQL's -- comments are read here too.
#include "core/rule/lexers/state.h"

namespace blankfill::lexers {

// A - in code: -- begins a comment, --[[ a long one.
bool LexState::DashesInCode(const Byte*& p, const Byte* end) {
  const Profile& f = profile;
  if (!Have(p, end, 4)) return false;
  if (At(p, end, 1) != '-') {
    ++p;
    return true;
  }
  mode = Mode::LineComment;
  if (f.luaLong && At(p, end, 2) == '[') {
    // --[[ ... ]] and --[==[ ... ]==]
    std::size_t n = 3;
    while (n < kMostAhead - 4 && At(p, end, n) == '=') ++n;
    if (!Have(p, end, n + 1)) {
      // The mode was already set to LineComment, while p still stands on the first dash. Code mode
      // has to come back, or the next call would read these dashes as a comment's text.
      mode = Mode::Code;
      return false;
    }
    if (At(p, end, n) == '[') {
      // n counts from the comment's first dash: in --[==[ the second bracket is at n = 5, so level
      // is 2 and six bytes are passed.
      level = static_cast<int>(n - 3);
      mode = Mode::BlockComment;
      p += n + 1;
      return true;
    }
  }
  p += 2;
  return true;
}

// A [ in code: [[ or [=[ opens a long string.
bool LexState::LongBracketInCode(const Byte*& p, const Byte* end) {
  std::size_t n = 1;
  while (n < kMostAhead - 4 && At(p, end, n) == '=') ++n;
  if (!Have(p, end, n + 1)) return false;
  if (At(p, end, n) == '[') {
    level = static_cast<int>(n - 1);
    mode = Mode::LuaLong;
    p += n + 1;
  } else {
    ++p;
  }
  return true;
}

// Steps through a long string, marking its tabs as data, until a ] run has exactly the `level`
// equals signs its opener stored.
bool LexState::LuaLongStep(const Byte*& p, const Byte* end) {
  static const ByteSet set("]\t");
  p = FindAny(p, end, set);
  if (p == end) return false;
  if (*p == '\t') {
    Data(p++, DataReason::String);
    return true;
  }
  if (!Have(p, end, static_cast<std::size_t>(level) + 2)) return false;
  std::size_t n = 1;
  while (At(p, end, n) == '=') ++n;
  if (n == static_cast<std::size_t>(level) + 1 && At(p, end, n) == ']') {
    mode = Mode::Code;
    p += n + 1;
  } else {
    // Only one byte is passed, since the ] that ended a failed match may begin the real closer: at
    // level 2, ]=]==] closes from its second bracket.
    ++p;
  }
  return true;
}

// A long comment, to its closing bracket.
bool LexState::LuaCommentStep(const Byte*& p, const Byte* end) {
  // Unlike in a long string, tabs are passed over here without being marked as data.
  p = static_cast<const Byte*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
  if (!p) return Stop(p, end);
  if (!Have(p, end, static_cast<std::size_t>(level) + 2)) return false;
  std::size_t n = 1;
  while (At(p, end, n) == '=') ++n;
  if (n == static_cast<std::size_t>(level) + 1 && At(p, end, n) == ']') {
    mode = Mode::Code;
    p += n + 1;
  } else {
    ++p;
  }
  return true;
}
}  // namespace blankfill::lexers
