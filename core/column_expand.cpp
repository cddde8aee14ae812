#include "core/column_expand.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "core/encoding.h"
#include "core/tab_expand.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BLANKFILL_SHUFFLE 1
#include <tmmintrin.h>
#endif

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
      std::memset(to, ' ', static_cast<std::size_t>(count));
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
std::size_t UnitsOf(const ExpansionRule& rule, LineState& state, std::span<const std::byte> in,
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

#ifdef BLANKFILL_SHUFFLE
// For each offset k, the shuffle that moves bytes k to 15 of a vector to
// its front; for 16 (a vector that ends with a tab), none.
struct Shifts {
  alignas(16) std::array<std::array<std::uint8_t, 16>, 17> down;
};

constexpr Shifts MakeShifts() {
  Shifts shifts{};
  for (unsigned k = 0; k <= 16; ++k)
    for (unsigned i = 0; i < 16; ++i)
      shifts.down[k][i] = static_cast<std::uint8_t>(k + i < 16 ? k + i : 0x80);
  return shifts;
}

constexpr Shifts kShifts = MakeShifts();

// One bit a unit, for a vector of lanes that are all ones or all zeros.
template <std::size_t N>
__attribute__((target("ssse3"))) unsigned BitsOf(__m128i lanes) {
  if constexpr (N == 1)
    return static_cast<unsigned>(_mm_movemask_epi8(lanes));
  else
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())));
}

template <std::size_t N>
__attribute__((target("ssse3"))) __m128i Splat(std::uint32_t value) {
  if constexpr (N == 1)
    return _mm_set1_epi8(static_cast<char>(value));
  else
    return _mm_set1_epi16(static_cast<short>(value));
}

unsigned Highest(unsigned bits) { return 31u - static_cast<unsigned>(__builtin_clz(bits)); }

// UnitsOf sixteen bytes at a time, for bytes and UTF-16: a vector's tabs,
// line feeds and what a count cannot measure (a unit beyond ASCII or a
// backspace under tab stops, anything but a space under an initial rule)
// are bit masks, and the line's column is known lazily, as a count of
// units from where it was last known (`anchor`), until something uncounted
// comes before a tab; only then is it measured unit by unit (Columns).
template <std::size_t N, bool Big, bool Stops, bool Initial>
__attribute__((target("ssse3"))) std::size_t VectorsOf(int size, LineState& state,
                                                      std::span<const std::byte> in,
                                                      std::byte* out) {
  constexpr unsigned kUnits = 16 / N;
  constexpr bool kTracks = Stops || Initial;
  const auto* const start = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::uint8_t* p = start;
  const std::uint8_t* const end = start + in.size() / N * N;
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  const auto stop = static_cast<std::uint64_t>(size);
  const bool powerOfTwo = (size & (size - 1)) == 0;

  const __m128i tabs = Splat<N>(kTab), lineFeeds = Splat<N>(kLineFeed);
  const __m128i backspaces = Splat<N>(kBackspace), blanks = Splat<N>(kSpace);
  const __m128i spaces = Splat<N>(N == 2 && Big ? kSpace << 8 : kSpace);
  const __m128i beyondAscii = Splat<N>(0xFF80);

  // Where the column was last known, and whether every unit since counts
  // one column (under an initial rule: is a space, the line still in its
  // leading blanks). A character cut at the last piece's end is measured.
  const std::uint8_t* anchor = p;
  std::uint64_t anchorColumn = state.column;
  bool clean = Initial ? state.leading : state.cutCount == 0 && state.highSurrogate == 0;
  const auto lineFromAnchor = [&] {
    LineState line;
    line.column = anchorColumn;
    if (anchor == start) {
      line.cut = state.cut;
      line.cutCount = state.cutCount;
      line.highSurrogate = state.highSurrogate;
    }
    return line;
  };

  alignas(16) std::uint8_t last[16];
  while (p < end) {
    unsigned count = kUnits;
    __m128i v;
    if (end - p >= 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
      count = static_cast<unsigned>(end - p) / N;
      std::memset(last, 0, sizeof last);
      std::memcpy(last, p, static_cast<std::size_t>(end - p));
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
    }
    const unsigned valid = (1u << count) - 1;
    const __m128i lanes =
        N == 2 && Big ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v;
    unsigned tabBits = (N == 1 ? BitsOf<N>(_mm_cmpeq_epi8(lanes, tabs))
                               : BitsOf<N>(_mm_cmpeq_epi16(lanes, tabs))) & valid;
    unsigned lineFeedBits = 0, uncounted = 0;
    if constexpr (kTracks) {
      lineFeedBits = (N == 1 ? BitsOf<N>(_mm_cmpeq_epi8(lanes, lineFeeds))
                             : BitsOf<N>(_mm_cmpeq_epi16(lanes, lineFeeds))) & valid;
      if constexpr (Initial) {
        uncounted = ~(N == 1 ? BitsOf<N>(_mm_cmpeq_epi8(lanes, blanks))
                             : BitsOf<N>(_mm_cmpeq_epi16(lanes, blanks))) & valid;
      } else if constexpr (N == 1) {
        uncounted = (static_cast<unsigned>(_mm_movemask_epi8(v)) |
                     BitsOf<N>(_mm_cmpeq_epi8(lanes, backspaces))) & valid;
      } else {
        const __m128i ascii =
            _mm_cmpeq_epi16(_mm_and_si128(lanes, beyondAscii), _mm_setzero_si128());
        uncounted = (~BitsOf<N>(ascii) | BitsOf<N>(_mm_cmpeq_epi16(lanes, backspaces))) & valid;
      }
    }
    // Takes the units [from, upTo) of the vector into the line's state.
    // Without a branch on the data, which no predictor could follow.
    const auto take = [&](unsigned from, unsigned upTo) {
      const unsigned range = ((1u << upTo) - 1) & ~((1u << from) - 1);
      const unsigned fed = lineFeedBits & range;
      const bool newLine = fed != 0;
      const unsigned j = Highest(fed | 1u);
      anchor = newLine ? p + (j + 1) * N : anchor;
      anchorColumn = newLine ? 0 : anchorColumn;
      const unsigned since = newLine ? ~((2u << j) - 1) : ~0u;
      clean = (clean | newLine) & ((uncounted & range & since) == 0);
    };

    unsigned placed = 0;  // units of the vector written out
    unsigned taken = 0;   // units of the vector taken into the line's state
    while (tabBits != 0) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(tabBits));
      tabBits &= tabBits - 1;
      if constexpr (kTracks) {
        take(taken, i);
        taken = i;
      }
      // Under an initial rule, a tab after the leading blanks goes with
      // the run it ends.
      if (Initial && !clean) continue;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                               kShifts.down[placed * N].data()))));
      to += (i - placed) * N;
      std::uint64_t spaceCount = stop;
      if constexpr (Stops) {
        const std::uint8_t* const at = p + i * N;
        std::uint64_t column = anchorColumn + static_cast<std::uint64_t>(at - anchor) / N;
        if (!clean) {
          LineState line = lineFromAnchor();
          Columns<N, Big>(line, reinterpret_cast<const std::byte*>(anchor),
                          reinterpret_cast<const std::byte*>(at), false);
          column = line.column;
        }
        spaceCount = stop - (powerOfTwo ? column & (stop - 1) : column % stop);
        anchorColumn = column + spaceCount;
        anchor = at + N;
        clean = true;
      }
      for (std::uint64_t done = 0; done < spaceCount * N; done += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), spaces);
      to += spaceCount * N;
      placed = i + 1;
      taken = i + 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                             kShifts.down[placed * N].data()))));
    to += (count - placed) * N;
    if constexpr (kTracks) take(taken, count);
    p += count * N;
  }

  if constexpr (Initial) {
    state = LineState{};
    state.leading = clean;
    if (clean) state.column = anchorColumn + static_cast<std::uint64_t>(end - anchor) / N;
  } else if constexpr (Stops) {
    LineState line = lineFromAnchor();
    if (clean)
      line.column += static_cast<std::uint64_t>(end - anchor) / N;
    else
      Columns<N, Big>(line, reinterpret_cast<const std::byte*>(anchor),
                      reinterpret_cast<const std::byte*>(end), true);
    state = line;
  }
  return static_cast<std::size_t>(to - reinterpret_cast<std::uint8_t*>(out));
}

template <std::size_t N, bool Big>
std::size_t VectorsFor(const ExpansionRule& rule, LineState& state, std::span<const std::byte> in,
                       std::byte* out) {
  const bool stops = rule.kind == ExpansionRule::Kind::TabStops;
  if (stops)
    return rule.initial ? VectorsOf<N, Big, true, true>(rule.size, state, in, out)
                        : VectorsOf<N, Big, true, false>(rule.size, state, in, out);
  return rule.initial ? VectorsOf<N, Big, false, true>(rule.size, state, in, out)
                      : VectorsOf<N, Big, false, false>(rule.size, state, in, out);
}
#endif

}  // namespace

int CharWidth(char32_t c) {
  // ASCII and the C1 controls, then what is no character.
  if (c < 0xA0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

namespace {

// Calls `f` with the unit size and the byte order of `encoding` as its
// template arguments.
template <typename F>
std::size_t ForUnits(Encoding encoding, F&& f) {
  switch (encoding) {
    case Encoding::Utf16Le:
      return f.template operator()<2, false>();
    case Encoding::Utf16Be:
      return f.template operator()<2, true>();
    case Encoding::Utf32Le:
      return f.template operator()<4, false>();
    case Encoding::Utf32Be:
      return f.template operator()<4, true>();
    case Encoding::Bytes:
    case Encoding::Utf8:
      break;
  }
  return f.template operator()<1, false>();
}

}  // namespace

namespace rule_expansion {

std::size_t ByUnits(const ExpansionRule& rule, Encoding encoding, LineState& state,
                    std::span<const std::byte> in, std::byte* out) {
  return ForUnits(encoding, [&]<std::size_t N, bool Big>() {
    return UnitsOf<N, Big>(rule, state, in, out);
  });
}

std::size_t ByVectors(const ExpansionRule& rule, Encoding encoding, LineState& state,
                      std::span<const std::byte> in, std::byte* out) {
  return ForUnits(encoding, [&]<std::size_t N, bool Big>() {
#ifdef BLANKFILL_SHUFFLE
    if constexpr (N < 4) return VectorsFor<N, Big>(rule, state, in, out);
#endif
    return UnitsOf<N, Big>(rule, state, in, out);
  });
}

}  // namespace rule_expansion

namespace {

// A piece without a tab, as most are in most texts, is copied whole; the
// line's state is then taken from its end back to its last line feed only.
bool CopiedWithoutTab(const ExpansionRule& rule, Encoding encoding, LineState& state,
                      std::span<const std::byte> in, std::byte* out) {
  return ForUnits(encoding, [&]<std::size_t N, bool Big>() -> std::size_t {
    const std::byte* const end = in.data() + in.size() / N * N;
    if (Units<N, Big>::NextTab(in.data(), end) != end) return false;
    std::memcpy(out, in.data(), in.size() / N * N);
    if (rule.kind == ExpansionRule::Kind::TabStops || rule.initial)
      Advance<N, Big>(rule, state, in.data(), end, true);
    return true;
  }) != 0;
}

}  // namespace

std::size_t ExpandByRule(const ExpansionRule& rule, Encoding encoding, LineState& state,
                         std::span<const std::byte> in, std::byte* out) {
  if (CopiedWithoutTab(rule, encoding, state, in, out))
    return in.size() / UnitSize(encoding) * UnitSize(encoding);
  return tab_expansion::ShuffleAvailable() ? rule_expansion::ByVectors(rule, encoding, state, in, out)
                                           : rule_expansion::ByUnits(rule, encoding, state, in, out);
}

}  // namespace blankfill
