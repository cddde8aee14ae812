/*
 * Reads the head of a regular file and calls it binary when it finds a zero byte and no byte-order
 * mark.
 */
#include "cli/looks_binary.h"

#include <fstream>

#include "platform/file_status.h"

namespace blankfill::cli {

bool LooksBinary(std::string_view head) {
  head = head.substr(0, kBinaryProbeSize);
  // Marks come first because UTF-16 text is full of zero bytes. UTF-32 little-endian begins with
  // FF FE, so that entry covers it; the explicit 4 keeps the mark that starts with zeros from
  // being an empty string, which would match every head.
  for (const std::string_view mark :
       {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF"),
        std::string_view("\x00\x00\xFE\xFF", 4)})
    if (head.substr(0, mark.size()) == mark) return false;
  return head.find('\0') != std::string_view::npos;
}

bool FileLooksBinary(const std::string& path) {
  // Only a regular file is read, so that nothing blocks on a FIFO.
  platform::FileStatus status;
  if (platform::GetFileStatus(path, status) || status.kind != platform::FileKind::Regular)
    return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string head(kBinaryProbeSize, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cut to what was read, or the zero padding would make a short text file look binary.
  head.resize(static_cast<std::size_t>(file.gcount()));
  return LooksBinary(head);
}

}  // namespace blankfill::cli
