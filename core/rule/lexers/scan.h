#pragma once

// What every language's lexer scans with: byte sets found by vector
// compares, the bytes of words and digits, and the cursor over the buffer
// being read, which looks behind into the bytes before it and tells
// whether enough bytes lie ahead or the step must wait for the next piece.

#include <array>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/rule/tab_lexer.h"

#if defined(__SSE2__) || defined(_M_X64)
#define BLANKFILL_SSE2 1
#include <emmintrin.h>
#endif

namespace blankfill::lexers {

using Byte = unsigned char;

// The most bytes a step looks ahead of where it stands, and behind.
inline constexpr std::size_t kMostAhead = 72;
inline constexpr std::size_t kBack = 32;
static_assert(kMostAhead < TabLexer::kMostLag);

// A few bytes that change a lexer's state, found by vector compares: the
// bytes between them are skipped without a look each.
struct ByteSet {
  std::array<Byte, 16> bytes{};
  std::size_t count = 0;
  bool many = false;  // more than `bytes` holds: looked for one byte at a time
  std::array<bool, 256> has{};

  ByteSet() = default;
  constexpr explicit ByteSet(std::string_view set) {
    for (char c : set) {
      if (count < bytes.size()) bytes[count++] = static_cast<Byte>(c);
      else many = true;
      has[static_cast<Byte>(c)] = true;
    }
  }
};

// The first byte of [p, end) in `set`, or `end`.
inline const Byte* FindAny(const Byte* p, const Byte* end, const ByteSet& set) {
#ifdef BLANKFILL_SSE2
  if (end - p >= 16 && !set.many) {
    __m128i wanted[16];
    for (std::size_t i = 0; i < set.count; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(set.bytes[i]));
    for (; end - p >= 16; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
      for (std::size_t i = 1; i < set.count; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[i]));
      if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
  }
#endif
  while (p < end && !set.has[*p]) ++p;
  return p;
}

inline const ByteSet kTabNewline("\t\n");

inline bool IsWordByte(Byte c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}
inline bool IsDigit(Byte c) { return c >= '0' && c <= '9'; }

// The buffer being read: its start, its offset in the text, whether the
// text ends with it, where its data tabs go, and the bytes just before it.
struct Cursor {
  const Byte* begin = nullptr;
  std::uint64_t base = 0;
  bool last = false;
  std::vector<DataTab>* out = nullptr;
  std::array<Byte, kBack> tail{};
  std::size_t tailCount = 0;

  void Data(const Byte* p, DataReason reason) {
    out->push_back({base + static_cast<std::uint64_t>(p - begin), reason});
  }
  // The byte `k` before `p` (0 where the text has none that far back, and
  // beyond kBack, so that a text in pieces looks behind as far as a whole one).
  Byte Prev(const Byte* p, std::size_t k) const {
    if (k > kBack) return 0;
    if (static_cast<std::size_t>(p - begin) >= k) return p[-static_cast<std::ptrdiff_t>(k)];
    const std::size_t back = k - static_cast<std::size_t>(p - begin);
    return back <= tailCount ? tail[kBack - back] : 0;
  }
  bool AtStart(const Byte* p, std::size_t k) const {
    return base + static_cast<std::uint64_t>(p - begin) < k;
  }
  // Whether `k` bytes from `p` are there to look at (at the text's end
  // they are taken as there, At giving 0 past it): where they are not, the
  // step stops short and the bytes are held back for the next piece.
  bool Have(const Byte* p, const Byte* end, std::size_t k) const {
    return last || static_cast<std::size_t>(end - p) >= k;
  }
  static Byte At(const Byte* p, const Byte* end, std::size_t i) {
    return p + i < end ? p[i] : 0;
  }
  // A step that read to the buffer's end stops there.
  static bool Stop(const Byte*& p, const Byte* end) {
    p = end;
    return false;
  }
  // Keeps the last bytes of `bytes`, the `size` classified, for looking behind.
  void KeepTail(const Byte* bytes, std::size_t size) {
    if (size == 0) return;
    if (size >= kBack) {
      std::memcpy(tail.data(), bytes + size - kBack, kBack);
      tailCount = kBack;
      return;
    }
    std::memmove(tail.data(), tail.data() + size, kBack - size);
    std::memcpy(tail.data() + kBack - size, bytes, size);
    tailCount = std::min(kBack, tailCount + size);
  }
};

}  // namespace blankfill::lexers
