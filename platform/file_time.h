#pragma once

// A file's last-write time.

#include <cstdint>
#include <string>
#include <system_error>

namespace platform {
struct FilePlace;
}

namespace platform {

// An instant in UTC: seconds since 1970-01-01 00:00:00 UTC (negative before)
// and the nanoseconds within that second (0 to 999,999,999). POSIX file
// systems keep nanoseconds; Windows keeps steps of 100 ns.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;

  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// Reads the last-write (modification) time of the file at `place`,
// following a link at its name only where the place says so. Opens nothing (on Windows: a handle for the
// attributes only, with all sharing). `out` is set only on success.
std::error_code GetLastWriteTime(const FilePlace& place, FileTime& out);

// Sets the last-write time of the file at `place` (through its folder's
// handle), following a link at its name only where the place says so. The last-access time is left alone; the system sets the
// change time as it always does. Works while the file is open through a
// ByteFile of this process, which the pass relies on: it sets the time
// before it flushes and closes the file, so that one flush makes both the
// content and the time durable. On Windows the file is opened for its
// attributes only, sharing reading and writing, and the time is cut to
// 100 ns; a read-only file takes the time on Windows, but not under Wine.
std::error_code SetLastWriteTime(const FilePlace& place, FileTime time);

}  // namespace platform
