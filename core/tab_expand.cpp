#include "core/tab_expand.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BLANKFILL_SHUFFLE 1
#include <tmmintrin.h>
#endif

namespace blankfill {
namespace tab_expansion {

std::size_t ByRuns(std::span<const std::byte> in, std::byte* out) {
  // memchr finds the next tab many bytes at a time; the runs between tabs
  // are copied whole.
  const std::byte* from = in.data();
  const std::byte* const end = from + in.size();
  std::byte* to = out;
  while (from < end) {
    const void* tab = std::memchr(from, '\t', static_cast<std::size_t>(end - from));
    const std::byte* runEnd = tab != nullptr ? static_cast<const std::byte*>(tab) : end;
    const auto run = static_cast<std::size_t>(runEnd - from);
    std::memcpy(to, from, run);
    to += run;
    from = runEnd;
    if (tab != nullptr) {
      to[0] = to[1] = std::byte{' '};
      to += 2;
      ++from;
    }
  }
  return static_cast<std::size_t>(to - out);
}

#ifdef BLANKFILL_SHUFFLE
namespace {

// For each pattern of tabs in 8 bytes (bit k for byte k), the shuffle that
// spreads them to their places, each tab's byte taken twice, and the length
// of the result. Unused places take 0x80, which the shuffle makes zero.
struct Spread {
  alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle;
  std::array<std::uint8_t, 256> length;
};

constexpr Spread MakeSpread() {
  Spread spread{};
  for (unsigned tabs = 0; tabs < 256; ++tabs) {
    unsigned at = 0;
    for (std::uint8_t k = 0; k < 8; ++k) {
      spread.shuffle[tabs][at++] = k;
      if ((tabs >> k & 1) != 0) spread.shuffle[tabs][at++] = k;
    }
    spread.length[tabs] = static_cast<std::uint8_t>(at);
    while (at < 16) spread.shuffle[tabs][at++] = 0x80;
  }
  return spread;
}

constexpr Spread kSpread = MakeSpread();

}  // namespace

bool ShuffleAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return available;
}

__attribute__((target("ssse3"))) std::size_t ByShuffle(std::span<const std::byte> in,
                                                       std::byte* out) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(in.data());
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i space = _mm_set1_epi8(' ');
  std::size_t i = 0;
  // Each store writes 16 bytes, past the end of what it places: within
  // out's 2 * in.size() bytes, since 16 bytes in never come out as more
  // than 32.
  for (; i + 16 <= in.size(); i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i isTab = _mm_cmpeq_epi8(bytes, tab);
    const auto tabs = static_cast<unsigned>(_mm_movemask_epi8(isTab));
    bytes = _mm_or_si128(_mm_andnot_si128(isTab, bytes), _mm_and_si128(isTab, space));
    const unsigned low = tabs & 0xFF, high = tabs >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                 kSpread.shuffle[low].data()))));
    to += kSpread.length[low];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(_mm_srli_si128(bytes, 8),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(
                                          kSpread.shuffle[high].data()))));
    to += kSpread.length[high];
  }
  const std::size_t done = static_cast<std::size_t>(to - reinterpret_cast<std::uint8_t*>(out));
  return done + ByRuns(in.subspan(i), out + done);
}
#else
bool ShuffleAvailable() { return false; }

// Never called where the shuffle is not available; the same bytes all the same.
std::size_t ByShuffle(std::span<const std::byte> in, std::byte* out) { return ByRuns(in, out); }
#endif

}  // namespace tab_expansion

std::size_t ExpandTabs(std::span<const std::byte> in, std::byte* out) {
  return tab_expansion::ShuffleAvailable() ? tab_expansion::ByShuffle(in, out)
                                           : tab_expansion::ByRuns(in, out);
}

}  // namespace blankfill
