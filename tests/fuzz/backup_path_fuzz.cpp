// The backup path rule on any path in each path style: the backup is never
// the chosen path itself (but for a name ending in ".bak", which the job
// refuses), it lies in the chosen file's folder, and its name ends in ".bak".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/backup_path.h"
#include "tests/fuzz/check.h"

namespace {

using blankfill::PathStyle;

// The folder part of `path`: up to and with its last delimiter, read from
// the start so that a double-byte character's trail byte is never one.
std::string_view FolderOf(std::string_view path, const PathStyle& style) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (style.isLeadByte != nullptr && style.isLeadByte(byte) && i + 1 < path.size())
      ++i;
    else if (style.delimiters.find(path[i]) != std::string_view::npos)
      end = i + 1;
  }
  return path.substr(0, end);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Windows with "/" as a separator too, as the system takes it, and in a
  // double-byte code page.
  const PathStyle styles[] = {
      blankfill::kPosixPathStyle,
      blankfill::WindowsPathStyle(),
      blankfill::WindowsPathStyle(blankfill::IsShiftJisLeadByte),
      PathStyle{"\\/:", nullptr},
      PathStyle{"\\/:", blankfill::IsShiftJisLeadByte},
      blankfill::NativePathStyle(),
  };
  const PathStyle& style = styles[data[0] % std::size(styles)];
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string backup = blankfill::BackupPath(path, style);
  FUZZ_CHECK(backup != path || EndsWith(path, ".bak"));
  FUZZ_CHECK(FolderOf(backup, style) == FolderOf(path, style));
  const std::string_view name = blankfill::FileNameOf(backup, style);
  FUZZ_CHECK(name.size() == backup.size() - FolderOf(backup, style).size());
  FUZZ_CHECK(EndsWith(name, ".bak"));
  FUZZ_CHECK(blankfill::FileNameOf(path, style).size() == path.size() - FolderOf(path, style).size());
  return 0;
}
