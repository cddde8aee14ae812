#include "core/tab_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/path_name.h"
#include "platform/byte_file.h"
#include "platform/file_status.h"

namespace blankfill {
namespace {

// Large enough that the calls cost little next to the scan, small enough
// for the cache; a multiple of every unit size, so that blocks after the
// first begin on a unit.
constexpr std::size_t kScanBlock = std::size_t{64} << 10;
static_assert(kScanBlock >= kBinaryCheckBytes && kScanBlock % 4 == 0);

// The first read takes this much: most files hold a tab of layout within
// it, and the rest of a larger one need not be copied. A multiple of every
// unit size, so that blocks after the first begin on a unit.
constexpr std::size_t kFirstRead = std::size_t{16} << 10;
static_assert(kFirstRead >= kBinaryCheckBytes && kFirstRead >= kLanguageHeadBytes && kFirstRead % 4 == 0 &&
              kFirstRead <= kScanBlock);

// The file scanned, read in turn: through the lock held on it, up to the
// size it had when it was locked (so that its end is known without a read
// that finds it), or opened, up to the size the open found, so that a file
// read whole takes no read that finds its end.
class ScannedFile {
 public:
  ScannedFile(const platform::FilePlace& place, LockedFile locked)
      : locked_(locked.lock != nullptr && locked.lock->Held() ? locked.lock : nullptr),
        size_(locked.size) {
    if (!locked_) file_.Bind(place);
  }
  std::error_code Open() {
    if (locked_) return {};
    platform::FileStatus status;
    if (auto error = file_.OpenForReading(&status)) return error;
    size_ = status.size;
    return {};
  }

  // Fills `buffer` as far as the file goes: a read may give less than asked
  // before the end.
  std::error_code ReadFull(std::span<std::byte> buffer, std::size_t& count) {
    count = 0;
    if (locked_) {
      const auto left = static_cast<std::size_t>(std::max<std::int64_t>(0, size_ - offset_));
      if (left == 0) return {};
      auto error = locked_->ReadAt(offset_, buffer.first(std::min(left, buffer.size())), count);
      offset_ += static_cast<std::int64_t>(count);
      return error;
    }
    while (count < buffer.size()) {
      // The end the open found is reached: a file that grew since is read
      // as it was then, as a read made a moment earlier would have found it.
      if (AtEnd()) break;
      std::size_t got = 0;
      if (auto error = file_.Read(buffer.subspan(count), got)) return error;
      if (got == 0) break;
      count += got;
      offset_ += static_cast<std::int64_t>(got);
    }
    return {};
  }

  // Whether the end is reached: the size the lock or the open found (a
  // size of 0, as the system's own files tell, is no end: those are read
  // until a read finds theirs).
  bool AtEnd() const { return offset_ >= size_ && (locked_ != nullptr || size_ > 0); }

 private:
  const platform::FileLock* locked_;
  std::int64_t size_;
  platform::ByteFile file_;
  std::int64_t offset_ = 0;  // of the next read
};

// The block each thread reads into, made once.
std::span<std::byte> ScanBlock() {
  thread_local const std::unique_ptr<std::byte[]> block = std::make_unique_for_overwrite<std::byte[]>(kScanBlock);
  return {block.get(), kScanBlock};
}

std::size_t Occurrences(std::span<const std::byte> bytes, std::byte wanted) {
  std::size_t found = 0;
  if (bytes.empty()) return found;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (const void* at = std::memchr(p, std::to_integer<int>(wanted), left)) {
    ++found;
    const std::size_t step = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - p) + 1;
    p += step;
    left -= step;
  }
  return found;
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

std::error_code ScanFile(const platform::FilePlace& place, TabScan& scan, DataTabs tabs,
                         bool whole, LockedFile locked, const std::vector<LineRange>& lines) {
  ScannedFile file(place, locked);
  if (auto error = file.Open()) return error;
  const std::span<std::byte> block = ScanBlock();
  std::size_t count = 0;
  if (auto error = file.ReadFull(block.first(kFirstRead), count)) return error;
  // Whether more of the file may follow what was read.
  bool more = count == kFirstRead && !file.AtEnd();
  TabScan found;
  const std::span<const std::byte> head(block.data(), count);
  found.encoding = EncodingOf(head.first(std::min(count, kMarkBytes)));
  found.looksBinary = LooksBinary(head);
  if (tabs == DataTabs::Kept) found.language = LanguageOf(FileNameOf(place.shown), head);
  if (!TabClassifier::Needed(found.language, tabs, lines)) {
    found.holdsTab = HoldsTab(found.encoding, head);
    while (!found.holdsTab && more) {
      if (auto error = file.ReadFull(block, count)) return error;
      more = count == kScanBlock && !file.AtEnd();
      found.holdsTab = HoldsTab(found.encoding, block.first(count));
    }
    scan = found;
    return {};
  }
  if (UnitSize(found.encoding) != 1) {
    // The lexer reads bytes: such a file's tabs all stay.
    scan = found;
    return {};
  }
  // Each tab the lexer has classified is layout unless it is among the
  // data. The lexer holds back a few bytes from one block to the next:
  // those are carried, and counted with the next.
  TabClassifier lexer(found.language, tabs, lines);
  std::vector<DataTab> data;
  std::uint64_t lineOfData = 1;     // line feeds before the first data tab, plus one
  bool lineKnown = false;
  std::vector<std::byte> carried;
  std::uint64_t carriedFrom = 0;  // where the carried bytes begin in the file
  std::uint64_t offset = 0;       // where the block begins
  // The tabs of `bytes` (from `from` in the file) before `upTo`, and, for a
  // whole scan, the line feeds before the first data tab.
  const auto tally = [&](std::span<const std::byte> bytes, std::uint64_t from, std::uint64_t upTo) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(upTo - std::min(upTo, from), bytes.size()));
    const std::size_t tabsThere = Occurrences(bytes.first(size), std::byte{'\t'});
    if (whole && !lineKnown) {
      std::size_t upToData = size;
      if (found.firstData && found.firstData->offset < from + size) {
        upToData = static_cast<std::size_t>(found.firstData->offset - from);
        lineKnown = true;
      }
      lineOfData += Occurrences(bytes.first(upToData), std::byte{'\n'});
    }
    return tabsThere;
  };
  // The lexer is fed a slice at a time, so that the scan stops soon after
  // the first tab of layout, as the plain scan stops at the first tab.
  constexpr std::size_t kSlice = 4096;
  for (std::size_t have = count, sliceAt = 0;;) {
    const bool last = have == 0;
    const std::span<const std::byte> bytes(block.data() + sliceAt,
                                           last ? 0 : std::min(kSlice, have - sliceAt));
    const std::size_t before = data.size();
    const std::uint64_t classified = last ? lexer.Finish(data) : lexer.Feed(bytes, data);
    const std::uint64_t keptHere = data.size() - before;
    for (std::size_t i = before; i < data.size(); ++i) {
      if (data[i].reason == DataReason::Unchanged) continue;
      ++found.dataTabs;
      if (!found.firstData) found.firstData = data[i];
    }
    std::size_t tabsHere = tally(carried, carriedFrom, classified);
    tabsHere += tally(bytes, offset, classified);
    if (tabsHere > keptHere) found.holdsTab = true;
    // What is not yet classified, carried to the next round.
    std::vector<std::byte> rest;
    const std::uint64_t carriedEnd = carriedFrom + carried.size();
    if (classified < carriedEnd)
      rest.assign(carried.begin() + static_cast<std::ptrdiff_t>(classified - carriedFrom), carried.end());
    const std::uint64_t end = offset + bytes.size();
    if (classified < end)
      rest.insert(rest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(std::max(classified, offset) - offset), bytes.end());
    carried = std::move(rest);
    carriedFrom = classified;
    offset = end;
    data.clear();
    if (last || (found.holdsTab && !whole)) break;
    sliceAt += bytes.size();
    if (sliceAt < have) continue;
    sliceAt = 0;
    if (!more) {
      have = 0;
      continue;
    }
    if (auto error = file.ReadFull(block, have)) return error;
    more = have == kScanBlock && !file.AtEnd();
  }
  if (found.firstData) found.firstDataLine = lineOfData;
  scan = found;
  return {};
}

}  // namespace blankfill
