#include "core/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/column_expand.h"
#include "core/tab_expand.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BLANKFILL_SHUFFLE 1
#include <tmmintrin.h>
#endif

namespace blankfill {
namespace {

bool StartsWith(std::span<const std::byte> head, std::initializer_list<unsigned> mark) {
  if (head.size() < mark.size()) return false;
  return std::equal(mark.begin(), mark.end(), head.begin(),
                    [](unsigned m, std::byte b) { return std::to_integer<unsigned>(b) == m; });
}

bool BigEndian(Encoding encoding) {
  return encoding == Encoding::Utf16Be || encoding == Encoding::Utf32Be;
}

// A unit's bytes in the text's byte order, for a code point below 256.
template <std::size_t N>
std::array<std::byte, N> UnitOf(unsigned char value, bool bigEndian) {
  std::array<std::byte, N> unit{};
  unit[bigEndian ? N - 1 : 0] = std::byte{value};
  return unit;
}

}  // namespace

Encoding EncodingOf(std::span<const std::byte> head) {
  // UTF-32LE's mark begins with UTF-16LE's: the longer one is tried first.
  if (StartsWith(head, {0xFF, 0xFE, 0x00, 0x00})) return Encoding::Utf32Le;
  if (StartsWith(head, {0x00, 0x00, 0xFE, 0xFF})) return Encoding::Utf32Be;
  if (StartsWith(head, {0xFF, 0xFE})) return Encoding::Utf16Le;
  if (StartsWith(head, {0xFE, 0xFF})) return Encoding::Utf16Be;
  if (StartsWith(head, {0xEF, 0xBB, 0xBF})) return Encoding::Utf8;
  return Encoding::Bytes;
}

std::size_t UnitSize(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      return 2;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be:
      return 4;
    case Encoding::Bytes:
    case Encoding::Utf8:
      break;
  }
  return 1;
}

bool LooksBinary(std::span<const std::byte> head) {
  if (EncodingOf(head) != Encoding::Bytes) return false;
  const std::size_t looked = std::min(head.size(), kBinaryCheckBytes);
  return std::memchr(head.data(), 0, looked) != nullptr;
}

namespace unit_expansion {
namespace {

template <std::size_t N>
std::size_t RunsOf(Encoding encoding, std::span<const std::byte> in, std::byte* out) {
  const bool big = BigEndian(encoding);
  const auto tab = UnitOf<N>('\t', big);
  const auto space = UnitOf<N>(' ', big);
  const std::byte* from = in.data();
  const std::byte* const end = from + in.size() / N * N;
  const std::byte* run = from;
  std::byte* to = out;
  for (; from < end; from += N) {
    if (std::memcmp(from, tab.data(), N) != 0) continue;
    to = std::copy(run, from, to);
    to = std::copy(space.begin(), space.end(), to);
    to = std::copy(space.begin(), space.end(), to);
    run = from + N;
  }
  return static_cast<std::size_t>(std::copy(run, end, to) - out);
}

}  // namespace

std::size_t ByUnits(Encoding encoding, std::span<const std::byte> in, std::byte* out) {
  switch (UnitSize(encoding)) {
    case 2:
      return RunsOf<2>(encoding, in, out);
    case 4:
      return RunsOf<4>(encoding, in, out);
    default:
      return tab_expansion::ByRuns(in, out);
  }
}

#ifdef BLANKFILL_SHUFFLE
namespace {

// For each pattern of tabs in 4 units of 2 bytes (bit k for unit k), the
// shuffle that spreads them to their places, each tab unit taken twice, and
// the length of the result in bytes. Unused places take 0x80, which the
// shuffle makes zero.
struct Spread16 {
  alignas(16) std::array<std::array<std::uint8_t, 16>, 16> shuffle;
  std::array<std::uint8_t, 16> length;
};

constexpr Spread16 MakeSpread16() {
  Spread16 spread{};
  for (unsigned tabs = 0; tabs < 16; ++tabs) {
    unsigned at = 0;
    for (std::uint8_t k = 0; k < 4; ++k) {
      for (int copies = (tabs >> k & 1) != 0 ? 2 : 1; copies > 0; --copies) {
        spread.shuffle[tabs][at++] = static_cast<std::uint8_t>(2 * k);
        spread.shuffle[tabs][at++] = static_cast<std::uint8_t>(2 * k + 1);
      }
    }
    spread.length[tabs] = static_cast<std::uint8_t>(at);
    while (at < 16) spread.shuffle[tabs][at++] = 0x80;
  }
  return spread;
}

constexpr Spread16 kSpread16 = MakeSpread16();

}  // namespace

__attribute__((target("ssse3"))) std::size_t ByShuffle16(Encoding encoding,
                                                         std::span<const std::byte> in,
                                                         std::byte* out) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(in.data());
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  // A unit as a 16-bit lane loads its first byte low: a big-endian tab,
  // 00 09, is the lane 0x0900.
  const bool big = BigEndian(encoding);
  const __m128i tab = _mm_set1_epi16(static_cast<short>(big ? 0x0900 : 0x0009));
  const __m128i space = _mm_set1_epi16(static_cast<short>(big ? 0x2000 : 0x0020));
  std::size_t i = 0;
  // Each store writes 16 bytes, past the end of what it places: within
  // out's 2 * in.size() bytes, since 16 bytes in never come out as more
  // than 32.
  for (; i + 16 <= in.size(); i += 16) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i isTab = _mm_cmpeq_epi16(units, tab);
    // One bit per unit: the lanes' masks narrowed to bytes.
    const auto tabs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isTab, _mm_setzero_si128())));
    units = _mm_or_si128(_mm_andnot_si128(isTab, units), _mm_and_si128(isTab, space));
    const unsigned low = tabs & 0xF, high = tabs >> 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(units, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                 kSpread16.shuffle[low].data()))));
    to += kSpread16.length[low];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(_mm_srli_si128(units, 8),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(
                                          kSpread16.shuffle[high].data()))));
    to += kSpread16.length[high];
  }
  const std::size_t done = static_cast<std::size_t>(to - reinterpret_cast<std::uint8_t*>(out));
  return done + RunsOf<2>(encoding, in.subspan(i), out + done);
}
#else
// Never called where the shuffle is not available; the same bytes all the same.
std::size_t ByShuffle16(Encoding encoding, std::span<const std::byte> in, std::byte* out) {
  return RunsOf<2>(encoding, in, out);
}
#endif

}  // namespace unit_expansion

std::size_t ExpandTabUnits(Encoding encoding, std::span<const std::byte> in, std::byte* out) {
  switch (UnitSize(encoding)) {
    case 1:
      return ExpandTabs(in, out);
    case 2:
      return tab_expansion::ShuffleAvailable() ? unit_expansion::ByShuffle16(encoding, in, out)
                                               : unit_expansion::ByUnits(encoding, in, out);
    default:
      return unit_expansion::ByUnits(encoding, in, out);
  }
}

TabExpander::TabExpander(const ExpansionRule& rule, DataTabs tabs) : rule_(rule), tabs_(tabs) {}

void TabExpander::SetLanguage(Language language) {
  if (TabClassifier::Needed(language, tabs_, rule_.lines)) lexer_.emplace(language, tabs_, rule_.lines);
}

std::size_t TabExpander::ExpandClassified(std::span<const std::byte> in, std::uint64_t at,
                                          std::byte* out) {
  std::byte* to = out;
  const std::uint64_t end = at + in.size();
  std::uint64_t from = at;
  while (dataNext_ < data_.size() && data_[dataNext_].offset < end) {
    const DataTab tab = data_[dataNext_++];
    // A tab told twice is kept once: never a run that ends before it begins.
    if (tab.offset < from) continue;
    to += ExpandUnits(in.subspan(from - at, tab.offset - from), to);
    *to++ = std::byte{'\t'};
    // A tab kept still takes the columns up to the next stop.
    const std::uint64_t stop = static_cast<std::uint64_t>(rule_.size);
    line_.column = (line_.column + line_.cutCount) / stop * stop + stop;
    line_.cutCount = 0;
    if (tab.reason != DataReason::Unchanged) {
      ++kept_;
      if (!firstKept_) firstKept_ = tab;
    }
    from = tab.offset + 1;
  }
  to += ExpandUnits(in.subspan(from - at), to);
  if (dataNext_ == data_.size()) {
    data_.clear();
    dataNext_ = 0;
  }
  return static_cast<std::size_t>(to - out);
}

std::size_t TabExpander::ExpandLexed(std::span<const std::byte> in, std::byte* out, bool last) {
  const std::uint64_t classified = last ? lexer_->Finish(data_) : lexer_->Feed(in, data_);
  fed_ += in.size();
  // The text's first bytes decide its encoding, as without a lexer.
  if (!known_) {
    if (fed_ < kMarkBytes && !last) {
      lexHeld_.insert(lexHeld_.end(), in.begin(), in.end());
      return 0;
    }
    std::byte head[kMarkBytes];
    const std::size_t fromHeld = std::min(lexHeld_.size(), kMarkBytes);
    std::copy_n(lexHeld_.begin(), fromHeld, head);
    const std::size_t fromIn = std::min(kMarkBytes - fromHeld, in.size());
    std::copy_n(in.begin(), fromIn, head + fromHeld);
    encoding_ = EncodingOf({head, fromHeld + fromIn});
    unit_ = UnitSize(encoding_);
    known_ = true;
    if (unit_ != 1) {
      // The lexer reads bytes, not these units: every tab stays.
      keepAll_ = true;
      lexer_.reset();
      std::byte* to = std::copy(lexHeld_.begin(), lexHeld_.end(), out);
      to = std::copy(in.begin(), in.end(), to);
      lexHeld_.clear();
      expanded_ = fed_;
      return static_cast<std::size_t>(to - out);
    }
  }
  // Expanded up to what is classified: what was held first, then `in`.
  std::byte* to = out;
  const std::uint64_t heldEnd = expanded_ + lexHeld_.size();
  if (!lexHeld_.empty()) {
    const std::size_t now = static_cast<std::size_t>(std::min(classified, heldEnd) - expanded_);
    to += ExpandClassified(std::span(lexHeld_).first(now), expanded_, to);
    expanded_ += now;
  }
  if (classified > heldEnd) {
    const std::size_t now = static_cast<std::size_t>(classified - heldEnd);
    to += ExpandClassified(in.first(now), heldEnd, to);
    expanded_ += now;
  }
  // The rest waits for the lexer.
  std::vector<std::byte> rest;
  if (expanded_ < heldEnd)
    rest.assign(lexHeld_.begin() + static_cast<std::ptrdiff_t>(expanded_ - (heldEnd - lexHeld_.size())), lexHeld_.end());
  const std::uint64_t inFrom = std::max(expanded_, heldEnd) - heldEnd;
  rest.insert(rest.end(), in.begin() + static_cast<std::ptrdiff_t>(inFrom), in.end());
  lexHeld_ = std::move(rest);
  return static_cast<std::size_t>(to - out);
}

std::size_t TabExpander::ExpandUnits(std::span<const std::byte> in, std::byte* out) {
  return IsDefault(rule_) ? ExpandTabUnits(encoding_, in, out)
                          : ExpandByRule(rule_, encoding_, line_, in, out);
}

void TabExpander::Decide() {
  encoding_ = EncodingOf({held_, heldCount_});
  unit_ = UnitSize(encoding_);
  known_ = true;
}

std::size_t TabExpander::Expand(std::span<const std::byte> in, std::byte* out) {
  if (lexer_) return ExpandLexed(in, out, false);
  if (keepAll_) return static_cast<std::size_t>(std::copy(in.begin(), in.end(), out) - out);
  std::byte* to = out;
  if (heldCount_ > 0 || !known_) {
    // The held bytes first, made up to a whole unit; while the encoding is
    // unknown, to a whole mark, which is whole units of any encoding.
    const std::size_t wanted = known_ ? unit_ : kMarkBytes;
    const std::size_t taken = std::min(wanted - heldCount_, in.size());
    std::copy_n(in.begin(), taken, held_ + heldCount_);
    heldCount_ += taken;
    in = in.subspan(taken);
    if (heldCount_ < wanted) return 0;
    if (!known_) Decide();
    to += ExpandUnits({held_, heldCount_}, to);
    heldCount_ = 0;
  }
  const std::size_t whole = in.size() - in.size() % unit_;
  to += ExpandUnits(in.first(whole), to);
  heldCount_ = in.size() - whole;
  std::copy(in.begin() + static_cast<std::ptrdiff_t>(whole), in.end(), held_);
  return static_cast<std::size_t>(to - out);
}

TabExpander TabExpander::AtLineStart(std::span<const std::byte> head) const {
  TabExpander later(rule_, tabs_);  // the same room as this one
  std::copy_n(head.begin(), std::min(head.size(), kMarkBytes), later.held_);
  later.heldCount_ = std::min(head.size(), kMarkBytes);
  later.Decide();
  later.heldCount_ = 0;
  return later;
}

void TabExpander::TakeUp(const TabExpander& later) {
  line_ = later.line_;
  std::copy_n(later.held_, later.heldCount_, held_);
  heldCount_ = later.heldCount_;
}

std::size_t TabExpander::Finish(std::byte* out) {
  if (lexer_) {
    const std::size_t written = ExpandLexed({}, out, true);
    lexer_.reset();
    return written;
  }
  // A text shorter than a mark is decided on what there is of it.
  if (!known_) Decide();
  const std::size_t whole = heldCount_ - heldCount_ % unit_;
  std::size_t written = ExpandUnits({held_, whole}, out);
  written = static_cast<std::size_t>(std::copy(held_ + whole, held_ + heldCount_, out + written) - out);
  heldCount_ = 0;
  return written;
}

}  // namespace blankfill
