#pragma once

// Fixtures for tests on real files: a fresh temporary folder per test and
// small helpers to write, read and date its files, on POSIX and Windows.

#include <cstdint>
#include <set>
#include <string>

#include "platform/file_time.h"

namespace blankfill::testing {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// True when the Windows build runs under Wine, which shows some of Windows'
// rules differently; tests name each such rule where they skip it.
bool UnderWine();

// A folder made for one test and removed, with all it holds, afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder, with the system's separator.
  std::string operator/(const std::string& name) const;
  // The names of what the folder holds: a test sees that nothing was left
  // behind (a temporary file, a stray backup).
  std::set<std::string> Names() const;

 private:
  std::string path_;
};

// The names in `folder`, as TempDir::Names gives them.
std::set<std::string> NamesIn(const std::string& folder);

// Writes `content` as the whole file and gives it the permission bits
// `mode`; on Windows a mode without write bits sets the read-only
// attribute, any other clears it.
void WriteFile(const std::string& path, const std::string& content, std::uint32_t mode = 0644);
std::string ReadFile(const std::string& path);
// `count` bytes from `offset` (64-bit, for files beyond 2 GiB).
std::string ReadAt(const std::string& path, std::int64_t offset, std::size_t count);
bool Exists(const std::string& path);
std::int64_t FileSize(const std::string& path);
// Cuts or grows (with zero bytes) the file to `size` bytes.
void SetFileSize(const std::string& path, std::int64_t size);
platform::FileTime Mtime(const std::string& path);
void SetMtime(const std::string& path, platform::FileTime time);
platform::FileTime AccessTime(const std::string& path);
void SetAccessTime(const std::string& path, platform::FileTime time);
std::uint32_t Permissions(const std::string& path);
void SetPermissions(const std::string& path, std::uint32_t mode);
// The permission bits that a file given `mode` shows on this system: `mode`
// on POSIX; on Windows, which keeps only the read-only attribute, 0444 or
// 0666.
std::uint32_t AsStored(std::uint32_t mode);
void MakeFolder(const std::string& path);
void MakeHardLink(const std::string& existing, const std::string& link);
void RemovePath(const std::string& path);
void RenameOver(const std::string& from, const std::string& to);

// A device that opens without blocking and is no regular file.
extern const char* const kDevicePath;
// How the system's message for a missing file reads.
extern const char* const kMissingFileText;
// The names of the reading and writing calls in the fault seam.
extern const char* const kReadCall;
extern const char* const kWriteCall;

}  // namespace blankfill::testing
