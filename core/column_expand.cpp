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

// The column after a character (not a tab or a line feed) at `column`.
void Step(std::uint64_t& column, char32_t c, const BmpWidths& widths = Widths()) {
  if (c == kBackspace)
    column -= column > 0 ? 1 : 0;
  else
    column += static_cast<unsigned>(widths(c));
}

// The length of the well-formed UTF-8 sequence (as the Unicode standard's
// table of them has it) that begins at `p`, within its `size` bytes, and
// its code point in `c`; 0 where a byte begins none.
std::size_t Utf8Sequence(const std::uint8_t* p, std::size_t size, char32_t& c) {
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
  const BmpWidths& widths = Widths();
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

template <bool Big>
void Utf16Columns(LineState& state, const std::byte* p, const std::byte* to, bool pieceEnd) {
  const BmpWidths& widths = Widths();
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
      Step(column, static_cast<char32_t>(u), widths);  // a lone low surrogate takes 1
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
  const BmpWidths& widths = Widths();
  for (; p < to; p += 4) Step(state.column, static_cast<char32_t>(Units<4, Big>::Load(p)), widths);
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

// Where the vector way stands: what it has written, and the line's state,
// kept lazily as the column at a point (`anchor`) and whether every unit
// since counts one column (`clean`; under an initial rule, whether the
// line is still in its leading blanks). Its address is never taken, so
// that it stays in registers.
struct Expansion {
  const std::uint8_t* copied;  // the first byte not yet written out
  std::uint8_t* to;
  const std::uint8_t* anchor;
  std::uint64_t column;
  bool clean;
  // Where a character that the last piece's end cut (held in a LineState
  // beside) goes on.
  const std::uint8_t* cutAt;
};

// The line's state at `anchor`, with the cut character if it goes on there.
inline LineState LineAtAnchor(const Expansion& e, const LineState& cut) {
  LineState line;
  line.column = e.column;
  if (e.anchor == e.cutAt) {
    line.cut = cut.cut;
    line.cutCount = cut.cutCount;
    line.highSurrogate = cut.highSurrogate;
  }
  return line;
}

// The column at `at`, unit by unit from `anchor` at `column`: a tab
// follows something a count cannot measure.
template <std::size_t N, bool Big>
__attribute__((noinline)) std::uint64_t MeasuredColumn(const std::uint8_t* anchor,
                                                       std::uint64_t column, const LineState* cut,
                                                       const std::uint8_t* at) {
  LineState line;
  line.column = column;
  if (cut != nullptr) {
    line.cut = cut->cut;
    line.cutCount = cut->cutCount;
    line.highSurrogate = cut->highSurrogate;
  }
  Columns<N, Big>(line, reinterpret_cast<const std::byte*>(anchor),
                  reinterpret_cast<const std::byte*>(at), false);
  return line.column;
}

// Takes into the line's state the window's line feeds `feeds` (all after
// the last tab taken): the anchor moves to the last one's end, at column
// 0. Gives the units after it, or all where there is none. Without a
// branch on the data, which no predictor could follow.
template <std::size_t N>
BLANKFILL_VECTOR_INLINE std::uint64_t TakeLineFeeds(Expansion& e, const std::uint8_t* window,
                                                    std::uint64_t feeds) {
  // Masks, not conditions, which the compiler would make branches.
  const std::uint64_t none = 0 - static_cast<std::uint64_t>(feeds == 0);
  const unsigned last = 63u - static_cast<unsigned>(__builtin_clzll(feeds | 1));
  const auto anchor = reinterpret_cast<std::uintptr_t>(e.anchor);
  const auto afterLast = reinterpret_cast<std::uintptr_t>(window + (last + 1) * N);
  const auto keep = static_cast<std::uintptr_t>(none);
  e.anchor = reinterpret_cast<const std::uint8_t*>((anchor & keep) | (afterLast & ~keep));
  e.column &= none;
  return ~(((2ull << last) - 1) & ~none);
}

// The same, and whether the units since the anchor all count one column,
// of which `others` (all after the last tab taken) do not.
template <std::size_t N>
BLANKFILL_VECTOR_INLINE void TakeLine(Expansion& e, const std::uint8_t* window, std::uint64_t feeds,
                                      std::uint64_t others) {
  const std::uint64_t since = TakeLineFeeds<N>(e, window, feeds);
  e.clean = (e.clean | (feeds != 0)) & ((others & since) == 0);
}

// Expands the window at `window`, of which `count` units are text: writes
// out what lies before each tab it converts, then the tab's spaces, and
// leaves the rest to be written with what follows.
template <std::size_t N, bool Big, bool Stops, bool Initial>
BLANKFILL_VECTOR_INLINE void ExpandWindow(Expansion& e, const LineState& cut,
                                          const std::uint8_t* window, WindowBits bits,
                                          unsigned count, std::uint64_t stop, bool powerOfTwo,
                                          __m128i spaces) {
  std::uint64_t tabs = bits.tabs, feeds = bits.lineFeeds, others = bits.others;
  if constexpr (Initial) {
    // The units of leading blanks: the runs of blanks that begin a line
    // (after a line feed, or at the window's start in a line still in
    // them); adding the runs' first bits clears exactly those runs.
    const std::uint64_t blanks = ~others & (count == 64 ? ~0ull : (1ull << count) - 1);
    const std::uint64_t starts = (feeds << 1 | static_cast<std::uint64_t>(e.clean)) & blanks;
    const std::uint64_t leading = blanks & ~(blanks + starts);
    tabs &= leading;
    e.clean = ((leading | feeds) >> (count - 1) & 1) != 0;
  }
  while (tabs != 0) {
    const unsigned i = static_cast<unsigned>(__builtin_ctzll(tabs));
    const std::uint64_t upTo = tabs ^ (tabs - 1);  // the units up to the tab's, its own included
    tabs &= tabs - 1;
    const std::uint8_t* const at = window + i * N;
    std::uint64_t spaceCount = stop;
    if constexpr (Stops || Initial) {
      if constexpr (Initial) {
        TakeLineFeeds<N>(e, window, feeds & upTo);
      } else {
        TakeLine<N>(e, window, feeds & upTo, others & upTo);
        others &= ~upTo;
      }
      feeds &= ~upTo;
      if constexpr (Stops) {
        std::uint64_t column = e.column + static_cast<std::uint64_t>(at - e.anchor) / N;
        if (!Initial && !e.clean) [[unlikely]]
          column = MeasuredColumn<N, Big>(e.anchor, e.column, e.anchor == e.cutAt ? &cut : nullptr,
                                          at);
        std::uint64_t past;
        if (powerOfTwo)
          past = column & (stop - 1);
        else if (column >> 32 == 0)
          past = static_cast<std::uint32_t>(column) % static_cast<std::uint32_t>(stop);
        else
          past = column % stop;
        spaceCount = stop - past;
        e.column = column + spaceCount;
      }
      e.anchor = at + N;
      if constexpr (!Initial) e.clean = true;
    }
    e.to = CopyRun(e.to, e.copied, static_cast<std::size_t>(at - e.copied));
    e.to = PutSpaces(e.to, spaces, spaceCount * N);
    e.copied = at + N;
  }
  if constexpr (Initial) {
    TakeLineFeeds<N>(e, window, feeds);
  } else if constexpr (Stops) {
    TakeLine<N>(e, window, feeds, others);
  }
}

// UnitsOf 64 bytes at a time, for bytes and UTF-16: a window's tabs,
// line feeds and what a count cannot measure are bit masks, the runs
// between tabs are copied and the spaces written by whole vectors, and
// the line's column is known by counting, unit by unit only before a tab
// that follows something beyond ASCII.
template <std::size_t N, bool Big, bool Stops, bool Initial>
BLANKFILL_VECTOR std::size_t VectorsOf(int size, LineState& state, std::span<const std::byte> in,
                                       std::byte* out) {
  constexpr unsigned kUnits = 64 / N;
  // What a window reads and writes beyond its 64 bytes (CopyRun).
  constexpr std::size_t kReach = 32;
  const auto* const start = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::uint8_t* end = start + in.size() / N * N;
  const auto stop = static_cast<std::uint64_t>(size);
  const bool powerOfTwo = (size & (size - 1)) == 0;
  const __m128i spaces = Splat<N, Big>(kSpace);

  Expansion e{start, reinterpret_cast<std::uint8_t*>(out), start, state.column,
              Initial ? state.leading : state.cutCount == 0 && state.highSurrogate == 0,
              start};
  LineState cut = state;
  const std::uint8_t* p = start;
  for (; static_cast<std::size_t>(end - p) >= 64 + kReach; p += 64)
    ExpandWindow<N, Big, Stops, Initial>(e, cut, p, Scan<N, Big, Stops, Initial>(p), kUnits, stop,
                                         powerOfTwo, spaces);

  // The last bytes, fewer than 64 + kReach, from a copy with room to read
  // on; what lies before them is written out, and the line's state brought
  // to their start, where the copy's anchor is.
  alignas(16) std::uint8_t last[64 + 64 + kReach] = {};
  if (p < end) {
    const auto rest = static_cast<std::size_t>(end - p);
    std::memcpy(last, p, rest);
    std::memcpy(e.to, e.copied, static_cast<std::size_t>(p - e.copied));
    e.to += p - e.copied;
    e.copied = last;
    if (e.clean) {
      e.column += static_cast<std::uint64_t>(p - e.anchor) / N;
      cut = LineState{};
    } else if constexpr (Stops && !Initial) {
      LineState line = LineAtAnchor(e, cut);
      Columns<N, Big>(line, reinterpret_cast<const std::byte*>(e.anchor),
                      reinterpret_cast<const std::byte*>(p), true);
      e.column = line.column;
      cut = line;
      e.clean = line.cutCount == 0 && line.highSurrogate == 0;
    }
    e.anchor = e.cutAt = last;
    end = last + rest;
    for (const std::uint8_t* q = last; q < end; q += 64)
      ExpandWindow<N, Big, Stops, Initial>(
          e, cut, q, Scan<N, Big, Stops, Initial>(q),
          std::min<unsigned>(kUnits, static_cast<unsigned>(end - q) / N), stop, powerOfTwo, spaces);
  }
  std::memcpy(e.to, e.copied, static_cast<std::size_t>(end - e.copied));
  e.to += end - e.copied;

  if constexpr (Initial) {
    state = LineState{};
    state.leading = e.clean;
    if (e.clean) state.column = e.column + static_cast<std::uint64_t>(end - e.anchor) / N;
  } else if constexpr (Stops) {
    LineState line = LineAtAnchor(e, cut);
    if (e.clean)
      line.column += static_cast<std::uint64_t>(end - e.anchor) / N;
    else
      Columns<N, Big>(line, reinterpret_cast<const std::byte*>(e.anchor),
                      reinterpret_cast<const std::byte*>(end), true);
    state = line;
  }
  return static_cast<std::size_t>(e.to - reinterpret_cast<std::uint8_t*>(out));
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
