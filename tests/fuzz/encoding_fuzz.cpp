// The rules read from a file's first bytes, on any bytes: the encoding that
// a byte-order mark names, the size of its units, and whether a text looks
// binary, held against the rules as the manual states them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/encoding.h"
#include "tests/fuzz/check.h"

namespace {

using blankfill::Encoding;

bool StartsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> mark) {
  return head.size() >= mark.size() && std::equal(mark.begin(), mark.end(), head.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> head(data, size);
  const auto bytes = std::as_bytes(head);

  const Encoding encoding = blankfill::EncodingOf(bytes);
  Encoding expected = Encoding::Bytes;
  if (StartsWith(head, {0xFF, 0xFE, 0x00, 0x00})) expected = Encoding::Utf32Le;
  else if (StartsWith(head, {0x00, 0x00, 0xFE, 0xFF})) expected = Encoding::Utf32Be;
  else if (StartsWith(head, {0xFF, 0xFE})) expected = Encoding::Utf16Le;
  else if (StartsWith(head, {0xFE, 0xFF})) expected = Encoding::Utf16Be;
  else if (StartsWith(head, {0xEF, 0xBB, 0xBF})) expected = Encoding::Utf8;
  FUZZ_CHECK(encoding == expected);
  // Only the first kMarkBytes bytes decide.
  FUZZ_CHECK(blankfill::EncodingOf(bytes.first(std::min(size, blankfill::kMarkBytes))) == encoding);

  const std::size_t unit = blankfill::UnitSize(encoding);
  switch (encoding) {
    case Encoding::Bytes:
    case Encoding::Utf8: FUZZ_CHECK(unit == 1); break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: FUZZ_CHECK(unit == 2); break;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: FUZZ_CHECK(unit == 4); break;
  }

  // Binary: no mark, and a byte 0 among the first kBinaryCheckBytes bytes.
  const std::size_t looked = std::min(size, blankfill::kBinaryCheckBytes);
  const bool zero = std::find(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(looked),
                              std::uint8_t{0}) != head.begin() + static_cast<std::ptrdiff_t>(looked);
  FUZZ_CHECK(blankfill::LooksBinary(bytes) == (expected == Encoding::Bytes && zero));
  return 0;
}
