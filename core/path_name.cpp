#include "core/path_name.h"

#include "platform/path_style.h"

namespace blankfill {

bool IsShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

PathStyle NativePathStyle() {
  return {platform::PathDelimiters(), platform::PathLeadByteTest()};
}

// The scan runs from the start, so that a trail byte is always recognised as
// such: from the end, a byte's role in a double-byte string is ambiguous.
std::string_view::size_type FindLastOf(std::string_view path, std::string_view wanted,
                                       const PathStyle& style) {
  std::string_view::size_type last = std::string_view::npos;
  for (std::string_view::size_type i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (style.isLeadByte != nullptr && style.isLeadByte(byte) && i + 1 < path.size()) {
      ++i;
    } else if (wanted.find(path[i]) != std::string_view::npos) {
      last = i;
    }
  }
  return last;
}

std::string_view FileNameOf(std::string_view path, const PathStyle& style) {
  const auto last = FindLastOf(path, style.delimiters, style);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace blankfill
