#include "core/column_expand.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "core/encoding.h"

namespace blankfill {
namespace {

constexpr std::uint32_t kBackspace = 0x08, kTab = 0x09, kLineFeed = 0x0A, kSpace = 0x20;

// The column after a character (not a tab or a line feed) at `column`.
void Step(std::uint64_t& column, char32_t c) {
  if (c == kBackspace)
    column -= column > 0 ? 1 : 0;
  else
    column += static_cast<unsigned>(CharWidth(c));
}

// The code units of a text of N-byte units in one byte order.
template <std::size_t N, bool Big>
struct Units {
  static std::uint32_t Load(const std::byte* p) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < N; ++i)
      value = value << 8 | std::to_integer<std::uint32_t>(p[Big ? i : N - 1 - i]);
    return value;
  }

  static std::byte* Spaces(std::byte* to, std::uint64_t count) {
    if constexpr (N == 1) {
      std::memset(to, ' ', count);
      return to + count;
    } else {
      std::byte space[N] = {};
      space[Big ? N - 1 : 0] = std::byte{' '};
      for (; count > 0; --count, to += N) std::memcpy(to, space, N);
      return to;
    }
  }

  // The first tab in [from, end), or end: memchr finds a byte 9, which is a
  // tab where it is the low byte of a unit whose other bytes are 0.
  static const std::byte* NextTab(const std::byte* from, const std::byte* end) {
    constexpr std::size_t kLow = Big ? N - 1 : 0;
    for (const std::byte* at = from; at < end;) {
      const void* found = std::memchr(at, static_cast<int>(kTab), static_cast<std::size_t>(end - at));
      if (found == nullptr) return end;
      const auto* byte = static_cast<const std::byte*>(found);
      const auto offset = static_cast<std::size_t>(byte - from) % N;
      if (offset == kLow && Load(byte - kLow) == kTab) return byte - kLow;
      at = byte + 1;
    }
    return end;
  }

  // The last line feed in [from, to), or nullptr.
  static const std::byte* LastLineFeed(const std::byte* from, const std::byte* to) {
    for (const std::byte* at = to; at > from;) {
      at -= N;
      if (Load(at) == kLineFeed) return at;
    }
    return nullptr;
  }
};

// Whether the eight bytes hold a byte 8 (a backspace).
bool HasBackspace(std::uint64_t word) {
  const std::uint64_t x = word ^ 0x0808080808080808u;
  return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// Finishes the character that the last piece cut, with the bytes from `p`;
// gives where the rest begins. At a piece's end (`pieceEnd`) a sequence that
// may still be whole stays cut.
const std::uint8_t* FinishCut(LineState& state, std::uint64_t& column, const std::uint8_t* p,
                              const std::uint8_t* to, bool pieceEnd) {
  while (state.cutCount > 0) {
    const std::size_t held = state.cutCount;
    const std::size_t taken = std::min<std::size_t>(4 - held, static_cast<std::size_t>(to - p));
    std::uint8_t bytes[4];
    std::copy_n(state.cut.begin(), held, bytes);
    std::copy_n(p, taken, bytes + held);
    utf8proc_int32_t c = -1;
    const auto n = static_cast<std::size_t>(std::max<utf8proc_ssize_t>(
        0, utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(held + taken), &c)));
    std::size_t used = 1;
    if (n > 0) {
      Step(column, static_cast<char32_t>(c));
      used = n;
    } else if (pieceEnd && p + taken == to && held + taken < 4) {
      std::copy_n(bytes, held + taken, state.cut.begin());
      state.cutCount = static_cast<std::uint8_t>(held + taken);
      return to;
    } else {
      column += 1;  // a byte that is no UTF-8
    }
    if (used >= held) {
      state.cutCount = 0;
      return p + (used - held);
    }
    std::copy(state.cut.begin() + static_cast<std::ptrdiff_t>(used),
              state.cut.begin() + static_cast<std::ptrdiff_t>(held), state.cut.begin());
    state.cutCount = static_cast<std::uint8_t>(held - used);
  }
  return p;
}

// Adds the width of [from, to), UTF-8 without tabs or line feeds, to the
// line's column.
void Utf8Columns(LineState& state, const std::byte* begin, const std::byte* end, bool pieceEnd) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(begin);
  const auto* const to = reinterpret_cast<const std::uint8_t*>(end);
  std::uint64_t column = state.column;
  if (state.cutCount > 0) p = FinishCut(state, column, p, to, pieceEnd);
  while (p < to) {
    // ASCII other than the backspace, one column a byte, eight at a time.
    for (std::uint64_t word; to - p >= 8; p += 8, column += 8) {
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080u) != 0 || HasBackspace(word)) break;
    }
    if (p == to) break;
    if (*p < 0x80) {
      Step(column, *p++);
      continue;
    }
    utf8proc_int32_t c = -1;
    const utf8proc_ssize_t n = utf8proc_iterate(p, to - p, &c);
    if (n > 0) {
      column += static_cast<unsigned>(CharWidth(static_cast<char32_t>(c)));
      p += n;
    } else if (pieceEnd && to - p < 4) {
      // Perhaps a character that the next piece completes.
      state.cutCount = static_cast<std::uint8_t>(to - p);
      std::copy(p, to, state.cut.begin());
      break;
    } else {
      column += 1;
      ++p;
    }
  }
  state.column = column;
}

bool IsHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u < 0xE000; }

template <bool Big>
void Utf16Columns(LineState& state, const std::byte* p, const std::byte* to, bool pieceEnd) {
  std::uint64_t column = state.column;
  for (; p < to; p += 2) {
    const std::uint32_t u = Units<2, Big>::Load(p);
    if (state.highSurrogate != 0) {
      const std::uint32_t high = state.highSurrogate;
      state.highSurrogate = 0;
      if (IsLowSurrogate(u)) {
        column += static_cast<unsigned>(
            CharWidth(static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00))));
        continue;
      }
      column += 1;  // a lone high surrogate
    }
    if (IsHighSurrogate(u))
      state.highSurrogate = u;
    else
      Step(column, static_cast<char32_t>(u));  // a lone low surrogate takes 1
  }
  // A high surrogate before a tab or a line feed is alone.
  if (state.highSurrogate != 0 && !pieceEnd) {
    column += 1;
    state.highSurrogate = 0;
  }
  state.column = column;
}

template <bool Big>
void Utf32Columns(LineState& state, const std::byte* p, const std::byte* to) {
  for (; p < to; p += 4) Step(state.column, static_cast<char32_t>(Units<4, Big>::Load(p)));
}

template <std::size_t N, bool Big>
void Columns(LineState& state, const std::byte* from, const std::byte* to, bool pieceEnd) {
  if constexpr (N == 1)
    Utf8Columns(state, from, to, pieceEnd);
  else if constexpr (N == 2)
    Utf16Columns<Big>(state, from, to, pieceEnd);
  else
    Utf32Columns<Big>(state, from, to);
}

// Brings the line's state from the start of [from, to), which holds no tab,
// to its end: back to its last line feed, and from there on what the rule
// needs (the column for tab stops, whether the line is still in its
// leading blanks for an initial rule).
template <std::size_t N, bool Big>
void Advance(const ExpansionRule& rule, LineState& state, const std::byte* from,
             const std::byte* to, bool pieceEnd) {
  using U = Units<N, Big>;
  if (const std::byte* lineFeed = U::LastLineFeed(from, to)) {
    state = LineState{};
    from = lineFeed + N;
  }
  if (rule.initial) {
    // Leading blanks are spaces here (no tab lies within), one column each.
    if (!state.leading) return;
    for (const std::byte* at = from; at < to; at += N)
      if (U::Load(at) != kSpace) {
        state.leading = false;
        return;
      }
    state.column += static_cast<std::uint64_t>(to - from) / N;
    return;
  }
  if (rule.kind == ExpansionRule::Kind::TabStops) Columns<N, Big>(state, from, to, pieceEnd);
}

template <std::size_t N, bool Big>
std::size_t Expand(const ExpansionRule& rule, LineState& state, std::span<const std::byte> in,
                   std::byte* out) {
  using U = Units<N, Big>;
  const bool stops = rule.kind == ExpansionRule::Kind::TabStops;
  const bool tracks = stops || rule.initial;  // else no tab depends on its line
  const auto size = static_cast<std::uint64_t>(rule.size);
  const std::byte* p = in.data();
  const std::byte* const end = p + in.size() / N * N;
  std::byte* to = out;
  for (;;) {
    const std::byte* tab = U::NextTab(p, end);
    if (tab == end) break;
    if (tracks) Advance<N, Big>(rule, state, p, tab, false);
    to = std::copy(p, tab, to);
    if (!rule.initial || state.leading) {
      const std::uint64_t spaces = stops ? size - state.column % size : size;
      to = U::Spaces(to, spaces);
      state.column += spaces;
    } else {
      to = std::copy(tab, tab + N, to);
    }
    p = tab + N;
  }
  to = std::copy(p, end, to);
  if (tracks) Advance<N, Big>(rule, state, p, end, true);
  return static_cast<std::size_t>(to - out);
}

}  // namespace

int CharWidth(char32_t c) {
  // ASCII and the C1 controls, then what is no character.
  if (c < 0xA0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

std::size_t ExpandByRule(const ExpansionRule& rule, Encoding encoding, LineState& state,
                         std::span<const std::byte> in, std::byte* out) {
  switch (encoding) {
    case Encoding::Utf16Le:
      return Expand<2, false>(rule, state, in, out);
    case Encoding::Utf16Be:
      return Expand<2, true>(rule, state, in, out);
    case Encoding::Utf32Le:
      return Expand<4, false>(rule, state, in, out);
    case Encoding::Utf32Be:
      return Expand<4, true>(rule, state, in, out);
    case Encoding::Bytes:
    case Encoding::Utf8:
      break;
  }
  return Expand<1, false>(rule, state, in, out);
}

}  // namespace blankfill
