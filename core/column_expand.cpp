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

// CharWidth of each character of the Basic Multilingual Plane, two bits
// each, taken from it once: columns are counted without a call into the
// library for every character.
class BmpWidths {
 public:
  static constexpr bool kBackspaceBack = true;  // a backspace takes a column back

  BmpWidths() {
    for (char32_t c = 0; c < 0x10000; ++c)
      bits_[c >> 2] |= static_cast<std::uint8_t>(std::min(CharWidth(c), 3) << (c & 3) * 2);
  }

  int operator()(char32_t c) const {
    if (c >= 0x10000) return CharWidth(c);
    const int width = bits_[c >> 2] >> (c & 3) * 2 & 3;
    return width < 3 ? width : CharWidth(c);  // a width the two bits cannot hold
  }

 private:
  std::array<std::uint8_t, 0x10000 / 4> bits_{};
};

// Built on first use, by whichever thread comes first, once.
const BmpWidths& Widths() {
  static const BmpWidths widths;
  return widths;
}

// Columns counted in characters: one each, a backspace too, as Python's
// str.expandtabs counts them.
struct Characters {
  static constexpr bool kBackspaceBack = false;
  int operator()(char32_t) const { return 1; }
};

// The column after a character (not a tab or a line feed) at `column`, by
// `widths` (BmpWidths or Characters).
template <class Widths>
inline void Step(std::uint64_t& column, char32_t c, const Widths& widths) {
  if (Widths::kBackspaceBack && c == kBackspace)
    column -= column > 0 ? 1 : 0;
  else
    column += static_cast<unsigned>(widths(c));
}

// The length of the well-formed UTF-8 sequence (as the Unicode standard's
// table of them has it) that begins at `p`, within its `size` bytes, and
// its code point in `c`; 0 where a byte begins none.
inline std::size_t Utf8Sequence(const std::uint8_t* p, std::size_t size, char32_t& c) {
  const unsigned lead = p[0];
  if (lead < 0xC2 || lead > 0xF4) return 0;
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (size < length) return 0;
  // The second byte's range excludes overlong forms, surrogates and what
  // lies beyond U+10FFFF.
  const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (p[1] < low || p[1] > high) return 0;
  char32_t code = (lead & (0x7Fu >> length)) << 6 | (p[1] & 0x3Fu);
  for (std::size_t i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3Fu);
  }
  c = code;
  return length;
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
template <class Widths>
const std::uint8_t* FinishCut(LineState& state, std::uint64_t& column, const std::uint8_t* p,
                              const std::uint8_t* to, bool pieceEnd, const Widths& widths) {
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
      Step(column, static_cast<char32_t>(c), widths);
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
template <class Widths>
void Utf8Columns(LineState& state, const std::byte* begin, const std::byte* end, bool pieceEnd,
                 const Widths& widths) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(begin);
  const auto* const to = reinterpret_cast<const std::uint8_t*>(end);
  std::uint64_t column = state.column;
  if (state.cutCount > 0) p = FinishCut(state, column, p, to, pieceEnd, widths);
  while (p < to) {
    // ASCII other than the backspace, one column a byte, eight at a time.
    for (std::uint64_t word; to - p >= 8; p += 8, column += 8) {
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080u) != 0 || HasBackspace(word)) break;
    }
    if (p == to) break;
    if (*p < 0x80) {
      Step(column, *p++, widths);
      continue;
    }
    char32_t c = 0;
    const std::size_t n = Utf8Sequence(p, static_cast<std::size_t>(to - p), c);
    if (n > 0) {
      column += static_cast<unsigned>(widths(c));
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

template <bool Big, class Widths>
void Utf16Columns(LineState& state, const std::byte* p, const std::byte* to, bool pieceEnd,
                  const Widths& widths) {
  std::uint64_t column = state.column;
  for (; p < to; p += 2) {
    const std::uint32_t u = Units<2, Big>::Load(p);
    if (state.highSurrogate != 0) {
      const std::uint32_t high = state.highSurrogate;
      state.highSurrogate = 0;
      if (IsLowSurrogate(u)) {
        column += static_cast<unsigned>(
            widths(static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00))));
        continue;
      }
      column += 1;  // a lone high surrogate
    }
    if (IsHighSurrogate(u))
      state.highSurrogate = u;
    else
      Step(column, static_cast<char32_t>(u), widths);  // a lone low surrogate takes 1
  }
  // A high surrogate before a tab or a line feed is alone.
  if (state.highSurrogate != 0 && !pieceEnd) {
    column += 1;
    state.highSurrogate = 0;
  }
  state.column = column;
}

template <bool Big, class Widths>
void Utf32Columns(LineState& state, const std::byte* p, const std::byte* to, const Widths& widths) {
  for (; p < to; p += 4) Step(state.column, static_cast<char32_t>(Units<4, Big>::Load(p)), widths);
}

template <std::size_t N, bool Big, class Widths>
void ColumnsBy(LineState& state, const std::byte* from, const std::byte* to, bool pieceEnd,
               const Widths& widths) {
  if constexpr (N == 1)
    Utf8Columns(state, from, to, pieceEnd, widths);
  else if constexpr (N == 2)
    Utf16Columns<Big>(state, from, to, pieceEnd, widths);
  else
    Utf32Columns<Big>(state, from, to, widths);
}

template <std::size_t N, bool Big>
void Columns(LineState& state, const std::byte* from, const std::byte* to, bool pieceEnd) {
  ColumnsBy<N, Big>(state, from, to, pieceEnd, Widths());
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
  if (rule.kind == ExpansionRule::Kind::Spaces) return;
  if (rule.characters)
    ColumnsBy<N, Big>(state, from, to, pieceEnd, Characters{});
  else
    Columns<N, Big>(state, from, to, pieceEnd);
}

template <std::size_t N, bool Big>
std::size_t UnitsOf(const ExpansionRule& rule, LineState& state, std::span<const std::byte> in,
                    std::byte* out) {
  using U = Units<N, Big>;
  const bool stops = rule.kind != ExpansionRule::Kind::Spaces;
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
      const std::uint64_t spaces = stops ? NextStop(rule, state.column) - state.column : size;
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
#define BLANKFILL_VECTOR __attribute__((target("ssse3")))
#define BLANKFILL_VECTOR_INLINE __attribute__((target("ssse3"), always_inline)) inline

// A unit as a vector's 16-bit lane holds it, its first byte low: a
// big-endian unit's bytes swapped.
template <std::size_t N, bool Big>
constexpr std::uint32_t Lane(std::uint32_t unit) {
  return N == 2 && Big ? (unit >> 8 | unit << 8) & 0xFFFF : unit;
}

template <std::size_t N, bool Big>
BLANKFILL_VECTOR_INLINE __m128i Splat(std::uint32_t unit) {
  if constexpr (N == 1)
    return _mm_set1_epi8(static_cast<char>(unit));
  else
    return _mm_set1_epi16(static_cast<short>(Lane<N, Big>(unit)));
}

// One bit a unit of the window, bit k for its unit k, from lanes of all
// ones or all zeros (bytes' top bits, for bytes).
BLANKFILL_VECTOR_INLINE std::uint64_t TopBits(__m128i lanes) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes)));
}

template <std::size_t N>
BLANKFILL_VECTOR_INLINE std::uint64_t BitsOf(__m128i a, __m128i b, __m128i c, __m128i d) {
  if constexpr (N == 1)
    return TopBits(a) | TopBits(b) << 16 | TopBits(c) << 32 | TopBits(d) << 48;
  else
    return TopBits(_mm_packs_epi16(a, b)) | TopBits(_mm_packs_epi16(c, d)) << 16;
}

// The units equal to `unit` of the 64 bytes of text in a, b, c and d.
template <std::size_t N, bool Big>
BLANKFILL_VECTOR_INLINE std::uint64_t Equal(__m128i a, __m128i b, __m128i c, __m128i d,
                                            std::uint32_t unit) {
  const __m128i value = Splat<N, Big>(unit);
  if constexpr (N == 1)
    return BitsOf<N>(_mm_cmpeq_epi8(a, value), _mm_cmpeq_epi8(b, value), _mm_cmpeq_epi8(c, value),
                     _mm_cmpeq_epi8(d, value));
  else
    return BitsOf<N>(_mm_cmpeq_epi16(a, value), _mm_cmpeq_epi16(b, value),
                     _mm_cmpeq_epi16(c, value), _mm_cmpeq_epi16(d, value));
}

template <std::size_t N, bool Big>
BLANKFILL_VECTOR_INLINE std::uint64_t BeyondAscii(__m128i a, __m128i b, __m128i c, __m128i d) {
  if constexpr (N == 1) {
    return BitsOf<N>(a, b, c, d);
  } else {
    const __m128i high = Splat<N, Big>(0xFF80), zero = _mm_setzero_si128();
    return ~BitsOf<N>(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero),
                      _mm_cmpeq_epi16(_mm_and_si128(b, high), zero),
                      _mm_cmpeq_epi16(_mm_and_si128(c, high), zero),
                      _mm_cmpeq_epi16(_mm_and_si128(d, high), zero)) &
           0xFFFFFFFFu;
  }
}

// What the expansion of a window needs of it: its tabs, its line feeds,
// and the units that the line's state cannot take by counting (under tab
// stops: beyond ASCII, or a backspace; under an initial rule: other than
// a tab or a space).
struct WindowBits {
  std::uint64_t tabs = 0, lineFeeds = 0, others = 0;
};

template <std::size_t N, bool Big, bool Stops, bool Initial>
BLANKFILL_VECTOR_INLINE WindowBits Scan(const std::uint8_t* p) {
  const auto* const v = reinterpret_cast<const __m128i*>(p);
  const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2),
                d = _mm_loadu_si128(v + 3);
  WindowBits bits;
  bits.tabs = Equal<N, Big>(a, b, c, d, kTab);
  if constexpr (Stops || Initial) bits.lineFeeds = Equal<N, Big>(a, b, c, d, kLineFeed);
  if constexpr (Initial)
    bits.others = ~(bits.tabs | Equal<N, Big>(a, b, c, d, kSpace)) & (N == 1 ? ~0ull : 0xFFFFFFFFull);
  else if constexpr (Stops)
    bits.others = BeyondAscii<N, Big>(a, b, c, d) | Equal<N, Big>(a, b, c, d, kBackspace);
  return bits;
}

// Writes [from, from + n) to `to`, in vectors of 16 bytes: it reads and
// writes up to 32 bytes, and up to 15 beyond n.
BLANKFILL_VECTOR_INLINE std::uint8_t* CopyRun(std::uint8_t* to, const std::uint8_t* from,
                                              std::size_t n) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)));
  if (n > 32) [[unlikely]]
    for (std::size_t k = 32; k < n; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
  return to + n;
}

// Writes `n` bytes of spaces, and up to 15 beyond.
BLANKFILL_VECTOR_INLINE std::uint8_t* PutSpaces(std::uint8_t* to, __m128i spaces, std::size_t n) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), spaces);
  if (n > 16) [[unlikely]]
    for (std::size_t k = 16; k < n; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), spaces);
  return to + n;
}

// The column of a line is known exactly only here and there: at the
// piece's start, after a line feed, and after a tab that was measured.
// Between those, a tab's spaces need only the distance from the last tab
// or line feed before it: after either, the column is a multiple of the
// stop.
struct KnownColumn {
  const std::uint8_t* at;
  LineState line;  // the column there, and a character cut before it
};

// Whether [from, to) holds a backspace.
template <std::size_t N, bool Big>
bool HasBackspaceUnit(const std::uint8_t* from, const std::uint8_t* to) {
  if constexpr (N == 1)
    return std::memchr(from, static_cast<int>(kBackspace), static_cast<std::size_t>(to - from)) != nullptr;
  for (; from < to; from += N)
    if (Units<N, Big>::Load(reinterpret_cast<const std::byte*>(from)) == kBackspace) return true;
  return false;
}

// Brings `line` from `from` to `to`, which hold no line feed: each tab to
// the next stop (or `stop` spaces on), every other unit by Columns.
template <std::size_t N, bool Big>
void Replay(LineState& line, const std::uint8_t* from, const std::uint8_t* to, std::uint64_t stop,
            bool stops, bool pieceEnd) {
  const auto* p = reinterpret_cast<const std::byte*>(from);
  const auto* const end = reinterpret_cast<const std::byte*>(to);
  for (;;) {
    const std::byte* tab = Units<N, Big>::NextTab(p, end);
    if (tab == end) break;
    Columns<N, Big>(line, p, tab, false);
    line.column += stops ? stop - line.column % stop : stop;
    p = tab + N;
  }
  Columns<N, Big>(line, p, end, pieceEnd);
}

// The line's state at `to` from the later of the line's start and where
// its column is known.
template <std::size_t N, bool Big>
LineState LineAt(const KnownColumn& known, const std::uint8_t* lineStart, const std::uint8_t* to,
                 std::uint64_t stop, bool stops, bool pieceEnd) {
  LineState line;
  const std::uint8_t* from = lineStart;
  if (lineStart <= known.at) {
    from = known.at;
    line = known.line;
  }
  Replay<N, Big>(line, from, to, stop, stops, pieceEnd);
  return line;
}

// The spaces of the tab at `at` under tab stops, where the span before it
// (from `spanStart`, a line feed's end where `afterLineFeed`, else a tab's
// or the piece's start) holds something a count cannot measure: measured
// unit by unit, from a known column or, after a tab, from a multiple of
// the stop, as long as no backspace (which stops at column 0) needs the
// column itself.
template <std::size_t N, bool Big>
__attribute__((noinline)) std::uint64_t MeasuredSpaces(KnownColumn& known,
                                                       const std::uint8_t* lineStart,
                                                       const std::uint8_t* spanStart,
                                                       bool afterLineFeed, const std::uint8_t* at,
                                                       std::uint64_t stop) {
  LineState line;
  bool exact = true;
  if (spanStart == known.at)
    line = known.line;
  else if (!afterLineFeed && !HasBackspaceUnit<N, Big>(spanStart, at))
    exact = false;
  else if (!afterLineFeed)
    line = LineAt<N, Big>(known, lineStart, spanStart, stop, true, false);
  Columns<N, Big>(line, reinterpret_cast<const std::byte*>(spanStart),
                  reinterpret_cast<const std::byte*>(at), false);
  const std::uint64_t spaces = stop - line.column % stop;
  if (exact) {
    known.at = at + N;
    known.line = LineState{};
    known.line.column = line.column + spaces;
  }
  return spaces;
}

// The width of a span that begins after a tab or a line feed in the
// window at `window` and ends at the tab at `at`, its `units` counted one
// column each but those in `marked` (bit k for unit k), each beyond ASCII
// or a backspace; gives false for a backspace, which needs the column
// itself. Each character is decoded from its first marked unit.
template <std::size_t N, bool Big>
__attribute__((noinline)) bool MarkedWidth(const std::uint8_t* window, std::uint64_t marked,
                                           std::uint64_t units, const std::uint8_t* at,
                                           std::uint64_t& width) {
  const BmpWidths& widths = Widths();
  std::uint64_t columns = units;
  while (marked != 0) {
    const unsigned k = static_cast<unsigned>(__builtin_ctzll(marked));
    const std::uint8_t* const q = window + k * N;
    if constexpr (N == 1) {
      if (*q == kBackspace) return false;
      char32_t c = 0;
      const std::size_t n = Utf8Sequence(q, static_cast<std::size_t>(at - q), c);
      if (n == 0) {  // a byte that is no UTF-8, one column
        marked &= marked - 1;
        continue;
      }
      columns = columns + static_cast<unsigned>(widths(c)) - n;
      marked &= ~(((1ull << n) - 1) << k);
    } else {
      const auto unit = [](const std::uint8_t* u) {
        return Units<N, Big>::Load(reinterpret_cast<const std::byte*>(u));
      };
      const std::uint32_t u = unit(q);
      if (u == kBackspace) return false;
      if (IsHighSurrogate(u) && q + N < at && IsLowSurrogate(unit(q + N))) {
        const auto c = static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (unit(q + N) - 0xDC00));
        columns = columns + static_cast<unsigned>(CharWidth(c)) - 2;
        marked &= ~(3ull << k);
        continue;
      }
      columns = columns + static_cast<unsigned>(widths(u)) - 1;  // a lone surrogate takes 1
      marked &= marked - 1;
    }
  }
  width = columns;
  return true;
}

// Where the vector way stands between windows; kept in registers, its
// address never taken.
struct Expansion {
  const std::uint8_t* copied;  // the first byte not yet written out
  std::uint8_t* to;
  // The span since the last line feed or converted tab, or since the
  // piece's start: where it begins, the column there modulo the stop (0
  // but at the piece's start), whether a line feed ends before it, and
  // whether it holds a unit that a count cannot measure.
  const std::uint8_t* spanStart;
  std::uint64_t spanColumn;
  bool afterLineFeed;
  bool dirty;
  bool leading;                   // under an initial rule: the line is in its leading blanks
  const std::uint8_t* lineStart;  // after the last line feed, or the piece's start
  // The window where the span began after a tab or a line feed, and its
  // marks there (WindowBits::others); null once the span is longer.
  const std::uint8_t* markedIn;
  std::uint64_t marks;
};

// The mask of the bits up to bit `k`, k included.
BLANKFILL_VECTOR_INLINE std::uint64_t UpTo(unsigned k) { return (2ull << k) - 1; }

BLANKFILL_VECTOR_INLINE unsigned Highest(std::uint64_t bits) {
  return 63u - static_cast<unsigned>(__builtin_clzll(bits));
}

// Expands the window at `window`, of which `count` units are text: writes
// out what lies before each tab it converts, then the tab's spaces, and
// leaves the rest to be written with what follows. `Safe`: the window is
// the text's last, whose runs are copied without reading beyond it.
template <std::size_t N, bool Big, bool Stops, bool Initial, bool Safe, bool Checked, bool Simple>
BLANKFILL_VECTOR_INLINE void ConvertTabs(Expansion& e, KnownColumn& known,
                                         const std::uint8_t* window, std::uint64_t tabs,
                                         std::uint64_t events, std::uint64_t feeds,
                                         std::uint64_t others, std::uint64_t stop,
                                         bool powerOfTwo, __m128i spaces) {
  constexpr bool kTracks = Stops || Initial;
  // The column at the window's start, modulo the stop, where no tab or
  // line feed of the window comes first.
  std::uint64_t lead = 0;
  if constexpr (Stops) {
    lead = e.spanColumn + static_cast<std::uint64_t>(window - e.spanStart) / N;
    lead = Simple || powerOfTwo ? lead & (stop - 1) : lead % stop;
  }
  while (tabs != 0) {
    const unsigned i = static_cast<unsigned>(__builtin_ctzll(tabs));
    const std::uint64_t below = (tabs & (0 - tabs)) - 1;
    tabs &= tabs - 1;
    const std::uint8_t* const at = window + i * N;
    std::uint64_t spaceCount = stop;
    if constexpr (Stops) {
      // The units since the last tab or line feed before it.
      const std::uint64_t before = events & below;
      const unsigned last = Highest(before | 1);
      // i - last - 1, or i + lead where none is before it: masks, not a
      // condition, which the compiler would make a branch.
      const std::uint64_t none = 0 - static_cast<std::uint64_t>(before == 0);
      std::uint64_t past = i + ((lead & none) | ((0 - static_cast<std::uint64_t>(last) - 1) & ~none));
      past = Simple || powerOfTwo ? past & (stop - 1) : past % stop;
      spaceCount = stop - past;
      if constexpr (Checked) {
        const bool dirty = before != 0 ? (others & below & ~UpTo(last)) != 0
                                       : e.dirty | ((others & below) != 0);
        if (dirty) [[unlikely]] {
          const std::uint8_t* lineStart = e.lineStart;
          if ((feeds & below) != 0) lineStart = window + (Highest(feeds & below) + 1) * N;
          // A span within the window is measured by its marks alone, a
          // longer one (or one with a backspace) unit by unit.
          // A character that the two windows share is taken whole from
          // its first unit; the marks of its rest in the second add
          // nothing.
          std::uint64_t width = 0;
          if (before != 0 && MarkedWidth<N, Big>(window, others & below & ~UpTo(last),
                                                 i - last - 1, at, width))
            spaceCount = stop - (Simple || powerOfTwo ? width & (stop - 1) : width % stop);
          else if (before == 0 &&
                   reinterpret_cast<std::uintptr_t>(e.markedIn) + 64 ==
                       reinterpret_cast<std::uintptr_t>(window) &&
                   MarkedWidth<N, Big>(e.markedIn, e.marks,
                                       i + static_cast<std::uint64_t>(window - e.spanStart) / N, at,
                                       width) &&
                   MarkedWidth<N, Big>(window, others & below, width, at, width))
            spaceCount = stop - (Simple || powerOfTwo ? width & (stop - 1) : width % stop);
          else if (before != 0)
            spaceCount = MeasuredSpaces<N, Big>(known, lineStart, window + (last + 1) * N,
                                                (feeds >> last & 1) != 0, at, stop);
          else
            spaceCount =
                MeasuredSpaces<N, Big>(known, lineStart, e.spanStart, e.afterLineFeed, at, stop);
        }
      }
    }
    const auto run = static_cast<std::size_t>(at - e.copied);
    if constexpr (Safe) {
      std::memcpy(e.to, e.copied, run);
      e.to += run;
    } else {
      e.to = CopyRun(e.to, e.copied, run);
    }
    if constexpr (Simple) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(e.to), spaces);
      e.to += spaceCount * N;
    } else {
      e.to = PutSpaces(e.to, spaces, spaceCount * N);
    }
    e.copied = at + N;
  }
  if constexpr (kTracks) {
    if (events != 0) {
      const unsigned last = Highest(events);
      e.spanStart = window + (last + 1) * N;
      e.spanColumn = 0;
      e.afterLineFeed = (feeds >> last & 1) != 0;
      e.marks = others & ~UpTo(last);
      e.markedIn = window;
      e.dirty = e.marks != 0;
    } else {
      e.dirty |= others != 0;
      e.markedIn = nullptr;
    }
    // Masks, not a condition, which the compiler would make a branch.
    const auto keep = static_cast<std::uintptr_t>(0 - static_cast<std::uint64_t>(feeds == 0));
    const auto after = reinterpret_cast<std::uintptr_t>(window + (Highest(feeds | 1) + 1) * N);
    e.lineStart = reinterpret_cast<const std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(e.lineStart) & keep) | (after & ~keep));
  }
}

template <std::size_t N, bool Big, bool Stops, bool Initial, bool Safe, bool Simple>
BLANKFILL_VECTOR_INLINE void ExpandWindow(Expansion& e, KnownColumn& known,
                                          const std::uint8_t* window, WindowBits bits,
                                          unsigned count, std::uint64_t stop, bool powerOfTwo,
                                          __m128i spaces) {
  std::uint64_t tabs = bits.tabs, others = bits.others;
  const std::uint64_t feeds = bits.lineFeeds;
  if constexpr (Initial) {
    // The units of leading blanks: the runs of blanks that begin a line
    // (after a line feed, or at the window's start in a line still in
    // them); adding the runs' first bits clears exactly those runs.
    const std::uint64_t blanks = ~others & (count == 64 ? ~0ull : (1ull << count) - 1);
    const std::uint64_t starts = (feeds << 1 | static_cast<std::uint64_t>(e.leading)) & blanks;
    const std::uint64_t leading = blanks & ~(blanks + starts);
    tabs &= leading;
    e.leading = ((leading | feeds) >> (count - 1) & 1) != 0;
    others = 0;  // the spans before converted tabs are blanks
  }
  const std::uint64_t events = tabs | feeds;
  if (!Stops || Initial || (others == 0 && !e.dirty))
    ConvertTabs<N, Big, Stops, Initial, Safe, false, Simple>(e, known, window, tabs, events, feeds,
                                                             others, stop, powerOfTwo, spaces);
  else
    ConvertTabs<N, Big, Stops, Initial, Safe, true, Simple>(e, known, window, tabs, events, feeds,
                                                            others, stop, powerOfTwo, spaces);
}

// UnitsOf 64 bytes at a time, for bytes and UTF-16: a window's tabs,
// line feeds and what a count cannot measure are bit masks; a tab's spaces
// come from its distance to the tab or line feed before it, and only
// after something beyond ASCII is the span before it measured unit by
// unit; the runs between tabs are copied and the spaces written by whole
// vectors.
// `Simple`: the stop is a power of two, and its spaces fit one vector.
template <std::size_t N, bool Big, bool Stops, bool Initial, bool Simple>
BLANKFILL_VECTOR std::size_t VectorsOf(int size, LineState& state, std::span<const std::byte> in,
                                       std::byte* out) {
  constexpr unsigned kUnits = 64 / N;
  // What a window reads beyond its 64 bytes (CopyRun).
  constexpr std::size_t kReach = 32;
  const auto* const start = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::uint8_t* const end = start + in.size() / N * N;
  const auto stop = static_cast<std::uint64_t>(size);
  const bool powerOfTwo = (size & (size - 1)) == 0;
  const __m128i spaces = Splat<N, Big>(kSpace);

  Expansion e{start, reinterpret_cast<std::uint8_t*>(out), start, state.column, false,
              state.cutCount != 0 || state.highSurrogate != 0, state.leading, start, nullptr, 0};
  KnownColumn known{start, state};
  const std::uint8_t* p = start;
  for (; static_cast<std::size_t>(end - p) >= 64 + kReach; p += 64)
    ExpandWindow<N, Big, Stops, Initial, false, Simple>(e, known, p, Scan<N, Big, Stops, Initial>(p),
                                                kUnits, stop, powerOfTwo, spaces);
  // The last windows, scanned from a copy that ends in zeros.
  for (; p < end; p += 64) {
    alignas(16) std::uint8_t window[64] = {};
    const auto rest = std::min<std::size_t>(64, static_cast<std::size_t>(end - p));
    std::memcpy(window, p, rest);
    ExpandWindow<N, Big, Stops, Initial, true, Simple>(e, known, p, Scan<N, Big, Stops, Initial>(window),
                                               static_cast<unsigned>(rest / N), stop, powerOfTwo,
                                               spaces);
  }
  std::memcpy(e.to, e.copied, static_cast<std::size_t>(end - e.copied));
  e.to += end - e.copied;

  if constexpr (Initial) {
    const bool leading = e.leading;
    const std::uint64_t column =
        leading ? LineAt<N, Big>(known, e.lineStart, end, stop, Stops, true).column : 0;
    state = LineState{};
    state.leading = leading;
    state.column = column;
  } else if constexpr (Stops) {
    state = LineAt<N, Big>(known, e.lineStart, end, stop, true, true);
  }
  return static_cast<std::size_t>(e.to - reinterpret_cast<std::uint8_t*>(out));
}

template <std::size_t N, bool Big, bool Stops, bool Initial>
std::size_t VectorsBySize(const ExpansionRule& rule, LineState& state,
                          std::span<const std::byte> in, std::byte* out) {
  const bool simple =
      (rule.size & (rule.size - 1)) == 0 && static_cast<std::size_t>(rule.size) * N <= 16;
  return simple ? VectorsOf<N, Big, Stops, Initial, true>(rule.size, state, in, out)
                : VectorsOf<N, Big, Stops, Initial, false>(rule.size, state, in, out);
}

// The spaces of a tab at each column under a tab list: from a table up to
// well past its last stop (so that no branch depends on which side of it a
// tab stands), beyond by the rule that follows the list.
class ListGaps {
 public:
  explicit ListGaps(const ExpansionRule& rule)
      : last_(static_cast<std::uint64_t>(rule.stops.back())),
        size_(static_cast<std::uint64_t>(rule.size)),
        from_(rule.relative ? last_ : 0) {
    std::uint64_t column = 0;
    for (const int stop : rule.stops)
      for (; column < static_cast<std::uint64_t>(stop); ++column)
        gaps_[column] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(stop) - column);
    // Past the last stop: one space, or the spaces to the next multiple of
    // the size from `from_`, counted down without a division.
    std::uint64_t gap = size_ == 0 ? 1 : size_ - (column - from_) % size_;
    for (; column < kColumns; ++column) {
      gaps_[column] = static_cast<std::uint8_t>(gap);
      if (size_ != 0) gap = gap == 1 ? size_ : gap - 1;
    }
  }

  BLANKFILL_VECTOR_INLINE std::uint64_t operator()(std::uint64_t column) const {
    if (column < kColumns) [[likely]]
      return gaps_[column];
    return size_ == 0 ? 1 : size_ - (column - from_) % size_;
  }

 private:
  static constexpr std::size_t kColumns = kMaxStopColumn + 2 * kMaxRuleSize;
  std::array<std::uint8_t, kColumns> gaps_;  // each at most kMaxRuleSize
  std::uint64_t last_, size_, from_;
};

// Where the vector way of a tab list stands between windows. After a line
// feed or a converted tab the column is known exactly; so it is from the
// span's start on. Kept in registers, its address never taken.
struct ListExpansion {
  const std::uint8_t* copied;  // the first byte not yet written out
  std::uint8_t* to;
  // The span since the last line feed or converted tab, or since the
  // piece's start (`fromStart`, where the line's state may hold a cut
  // character): where it begins, the column there, and whether it holds a
  // unit that a count cannot measure.
  const std::uint8_t* spanStart;
  std::uint64_t spanColumn;
  bool fromStart;
  bool dirty;
  bool leading;  // under an initial rule: the line is in its leading blanks
};

// The column at `at`, measured unit by unit from `spanStart`, where the
// line stands at `start` (the piece's start) or at `spanColumn`.
template <std::size_t N, bool Big>
__attribute__((noinline)) std::uint64_t ListColumn(const LineState* start, std::uint64_t spanColumn,
                                                   const std::uint8_t* spanStart,
                                                   const std::uint8_t* at) {
  LineState line;
  if (start != nullptr)
    line = *start;
  else
    line.column = spanColumn;
  Columns<N, Big>(line, reinterpret_cast<const std::byte*>(spanStart),
                  reinterpret_cast<const std::byte*>(at), false);
  return line.column;
}

// The window's tabs one after the other, its line feeds only as masks: a
// tab's span begins after the last tab or line feed before it in the
// window, or where the span from the windows before began.
template <std::size_t N, bool Big, bool Initial, bool Safe>
BLANKFILL_VECTOR_INLINE void ListWindow(ListExpansion& e, const ListGaps& gaps,
                                        const LineState& start, const std::uint8_t* window,
                                        WindowBits bits, unsigned count, __m128i spaces) {
  std::uint64_t tabs = bits.tabs, others = bits.others;
  const std::uint64_t feeds = bits.lineFeeds;
  if constexpr (Initial) {
    // As ExpandWindow takes the leading blanks.
    const std::uint64_t blanks = ~others & (count == 64 ? ~0ull : (1ull << count) - 1);
    const std::uint64_t starts = (feeds << 1 | static_cast<std::uint64_t>(e.leading)) & blanks;
    const std::uint64_t leading = blanks & ~(blanks + starts);
    tabs &= leading;
    e.leading = ((leading | feeds) >> (count - 1) & 1) != 0;
    others = 0;  // the spans before converted tabs are blanks
  }
  const std::uint64_t events = tabs | feeds;
  std::uint64_t column = 0;  // after the window's last converted tab so far
  while (tabs != 0) {
    const unsigned i = static_cast<unsigned>(__builtin_ctzll(tabs));
    const std::uint64_t below = (tabs & (0 - tabs)) - 1;
    tabs &= tabs - 1;
    const std::uint8_t* const at = window + i * N;
    const std::uint64_t before = events & below;
    std::uint64_t marked = 0;  // the span's marks, where it lies in this window
    if (before != 0) {
      const unsigned last = Highest(before);
      if ((feeds >> last & 1) != 0) column = 0;
      e.spanStart = window + (last + 1) * N;
      e.spanColumn = column;
      e.fromStart = false;
      marked = others & below & ~UpTo(last);
      e.dirty = marked != 0;
    } else {
      e.dirty |= (others & below) != 0;
    }
    const std::uint64_t units = static_cast<std::uint64_t>(at - e.spanStart) / N;
    column = e.spanColumn + units;
    if (e.dirty) [[unlikely]] {
      // A span within the window by its marks alone; a longer one, or one
      // with a backspace, unit by unit.
      std::uint64_t width = 0;
      if (marked != 0 && MarkedWidth<N, Big>(window, marked, units, at, width))
        column = e.spanColumn + width;
      else
        column = ListColumn<N, Big>(e.fromStart ? &start : nullptr, e.spanColumn, e.spanStart, at);
    }
    const std::uint64_t spaceCount = gaps(column);
    column += spaceCount;
    const auto run = static_cast<std::size_t>(at - e.copied);
    if constexpr (Safe) {
      std::memcpy(e.to, e.copied, run);
      e.to += run;
    } else {
      e.to = CopyRun(e.to, e.copied, run);
    }
    e.to = PutSpaces(e.to, spaces, spaceCount * N);
    e.copied = at + N;
    // The tab's span ends here: the next begins after it.
    e.spanStart = at + N;
    e.spanColumn = column;
    e.fromStart = false;
    e.dirty = false;
  }
  if (events != 0) {
    const unsigned last = Highest(events);
    if ((feeds >> last & 1) != 0) {
      e.spanStart = window + (last + 1) * N;
      e.spanColumn = 0;
      e.fromStart = false;
    }
    e.dirty = (others & ~UpTo(last)) != 0;
  } else {
    e.dirty |= others != 0;
  }
}

// UnitsOf a tab list, 64 bytes at a time: the windows' tabs and line feeds
// are bit masks, a tab's column is the known column of the span before it
// plus its length, measured unit by unit only after something beyond ASCII,
// and its spaces come from ListGaps.
template <std::size_t N, bool Big, bool Initial>
BLANKFILL_VECTOR std::size_t ListVectorsOf(const ExpansionRule& rule, LineState& state,
                                           std::span<const std::byte> in, std::byte* out) {
  constexpr unsigned kUnits = 64 / N;
  constexpr std::size_t kReach = 32;  // what a window reads beyond its 64 bytes (CopyRun)
  const ListGaps gaps(rule);
  const auto* const start = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::uint8_t* const end = start + in.size() / N * N;
  const __m128i spaces = Splat<N, Big>(kSpace);
  const LineState first = state;
  ListExpansion e{start, reinterpret_cast<std::uint8_t*>(out), start, state.column, true,
                  state.cutCount != 0 || state.highSurrogate != 0, state.leading};
  const std::uint8_t* p = start;
  for (; static_cast<std::size_t>(end - p) >= 64 + kReach; p += 64)
    ListWindow<N, Big, Initial, false>(e, gaps, first, p, Scan<N, Big, true, Initial>(p), kUnits,
                                       spaces);
  // The last windows, scanned from a copy that ends in zeros.
  for (; p < end; p += 64) {
    alignas(16) std::uint8_t window[64] = {};
    const auto rest = std::min<std::size_t>(64, static_cast<std::size_t>(end - p));
    std::memcpy(window, p, rest);
    ListWindow<N, Big, Initial, true>(e, gaps, first, p, Scan<N, Big, true, Initial>(window),
                                      static_cast<unsigned>(rest / N), spaces);
  }
  std::memcpy(e.to, e.copied, static_cast<std::size_t>(end - e.copied));
  e.to += end - e.copied;

  if constexpr (Initial) {
    // A line still in its leading blanks has only spaces since its span
    // began; the column of any other no tab needs.
    const bool leading = e.leading;
    const std::uint64_t column =
        leading ? e.spanColumn + static_cast<std::uint64_t>(end - e.spanStart) / N : 0;
    state = LineState{};
    state.leading = leading;
    state.column = column;
  } else {
    LineState line;
    if (e.fromStart)
      line = first;
    else
      line.column = e.spanColumn;
    Columns<N, Big>(line, reinterpret_cast<const std::byte*>(e.spanStart),
                    reinterpret_cast<const std::byte*>(end), true);
    state = line;
  }
  return static_cast<std::size_t>(e.to - reinterpret_cast<std::uint8_t*>(out));
}

template <std::size_t N, bool Big>
std::size_t VectorsFor(const ExpansionRule& rule, LineState& state, std::span<const std::byte> in,
                       std::byte* out) {
  if (rule.kind == ExpansionRule::Kind::TabList)
    return rule.initial ? ListVectorsOf<N, Big, true>(rule, state, in, out)
                        : ListVectorsOf<N, Big, false>(rule, state, in, out);
  const bool stops = rule.kind == ExpansionRule::Kind::TabStops;
  if (stops)
    return rule.initial ? VectorsBySize<N, Big, true, true>(rule, state, in, out)
                        : VectorsBySize<N, Big, true, false>(rule, state, in, out);
  return rule.initial ? VectorsBySize<N, Big, false, true>(rule, state, in, out)
                      : VectorsBySize<N, Big, false, false>(rule, state, in, out);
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
    // Characters are counted one unit at a time.
    if constexpr (N < 4)
      if (!rule.characters) return VectorsFor<N, Big>(rule, state, in, out);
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
    if (rule.kind != ExpansionRule::Kind::Spaces || rule.initial)
      Advance<N, Big>(rule, state, in.data(), end, true);
    return true;
  }) != 0;
}

}  // namespace

std::size_t ThroughFirstLineFeed(Encoding encoding, std::span<const std::byte> in, std::size_t skip) {
  return ForUnits(encoding, [&]<std::size_t N, bool Big>() -> std::size_t {
    if (in.size() <= skip) return 0;
    const std::byte* const from = in.data() + skip;
    const std::byte* const end = from + (in.size() - skip) / N * N;
    // A byte 10 is a line feed where it is the low byte of a unit whose
    // other bytes are 0, as NextTab finds tabs.
    constexpr std::size_t kLow = Big ? N - 1 : 0;
    for (const std::byte* at = from; at < end;) {
      const void* found = std::memchr(at, static_cast<int>(kLineFeed), static_cast<std::size_t>(end - at));
      if (found == nullptr) return 0;
      const auto* byte = static_cast<const std::byte*>(found);
      if (static_cast<std::size_t>(byte - from) % N == kLow &&
          Units<N, Big>::Load(byte - kLow) == kLineFeed)
        return static_cast<std::size_t>(byte - kLow + N - in.data());
      at = byte + 1;
    }
    return 0;
  });
}

std::size_t ExpandByRule(const ExpansionRule& rule, Encoding encoding, LineState& state,
                         std::span<const std::byte> in, std::byte* out) {
  if (CopiedWithoutTab(rule, encoding, state, in, out))
    return in.size() / UnitSize(encoding) * UnitSize(encoding);
  return tab_expansion::ShuffleAvailable() ? rule_expansion::ByVectors(rule, encoding, state, in, out)
                                           : rule_expansion::ByUnits(rule, encoding, state, in, out);
}

}  // namespace blankfill
