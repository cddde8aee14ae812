#include "core/tab_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/byte_file.h"

namespace blankfill {
namespace {

// Large enough that the calls cost little next to the scan, small enough
// for the cache; a multiple of every unit size, so that blocks after the
// first begin on a unit.
constexpr std::size_t kScanBlock = std::size_t{64} << 10;
static_assert(kScanBlock >= kBinaryCheckBytes && kScanBlock % 4 == 0);

// Fills `buffer` as far as the file goes: a read may give less than asked
// before the end.
std::error_code ReadFull(platform::ByteFile& file, std::span<std::byte> buffer,
                         std::size_t& count) {
  count = 0;
  while (count < buffer.size()) {
    std::size_t got = 0;
    if (auto error = file.Read(buffer.subspan(count), got)) return error;
    if (got == 0) break;
    count += got;
  }
  return {};
}

}  // namespace

bool HoldsTab(Encoding encoding, std::span<const std::byte> text) {
  const std::size_t unit = UnitSize(encoding);
  if (unit == 1) return std::memchr(text.data(), '\t', text.size()) != nullptr;
  const bool big = encoding == Encoding::Utf16Be || encoding == Encoding::Utf32Be;
  const std::size_t whole = text.size() / unit * unit;
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  // The tab byte of a unit U+0009 is its last in big-endian order, its
  // first in little-endian: each 9 found is checked for its place and for
  // zeros in the unit's other bytes.
  const std::size_t low = big ? unit - 1 : 0;
  for (std::size_t at = 0; at < whole;) {
    const void* found = std::memchr(begin + at, '\t', whole - at);
    if (!found) return false;
    const std::size_t offset = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - begin);
    const std::size_t start = offset - offset % unit;
    if (offset - start == low) {
      bool others = false;
      for (std::size_t i = 0; i < unit; ++i)
        others = others || (i != low && begin[start + i] != 0);
      if (!others) return true;
    }
    at = offset + 1;
  }
  return false;
}

std::error_code ScanFile(const platform::FilePlace& place, TabScan& scan) {
  platform::ByteFile file;
  file.Bind(place);
  if (auto error = file.OpenForReading()) return error;
  const auto block = std::make_unique_for_overwrite<std::byte[]>(kScanBlock);
  std::size_t count = 0;
  if (auto error = ReadFull(file, {block.get(), kScanBlock}, count)) return error;
  TabScan found;
  const std::span<const std::byte> head(block.get(), count);
  found.encoding = EncodingOf(head.first(std::min(count, kMarkBytes)));
  found.looksBinary = LooksBinary(head);
  found.holdsTab = HoldsTab(found.encoding, head);
  while (!found.holdsTab && count == kScanBlock) {
    if (auto error = ReadFull(file, {block.get(), kScanBlock}, count)) return error;
    found.holdsTab = HoldsTab(found.encoding, {block.get(), count});
  }
  scan = found;
  return {};
}

}  // namespace blankfill
