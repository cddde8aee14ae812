/*
 * Reads and sets a file's last write time by its place, through GetFileStatus one way and
 * utimensat the other.
 */
#include "platform/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_status.h"
#include "platform/posix/posix_util.h"

namespace platform {

std::error_code GetLastWriteTime(const FilePlace& place, FileTime& out) {
  FileStatus status;
  if (auto error = GetFileStatus(place, status)) return error;
  out = status.lastWrite;
  return {};
}

// The nanoseconds must lie within 0 to 999999999, else the system answers EINVAL; a refused time
// is not reported to Observe.
std::error_code SetLastWriteTime(const FilePlace& place, FileTime time) {
  if (auto fault = CheckFault("utimensat")) return fault;
  const struct timespec times[2] = {
      {0, UTIME_OMIT},  // last access: left alone
      {static_cast<time_t>(time.seconds), time.nanoseconds},
  };
  if (::utimensat(posix::FolderFd(place), place.name.c_str(), times, posix::AtNoFollow(place)) != 0)
    return posix::LastErrno();
  Observe({.kind = Operation::Kind::SetTime, .path = place.shown, .time = time});
  return {};
}

}  // namespace platform
