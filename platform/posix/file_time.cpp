#include "platform/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_status.h"
#include "platform/posix/posix_util.h"

namespace platform {

std::error_code GetLastWriteTime(const std::string& path, FileTime& out) {
  FileStatus status;
  if (auto error = GetFileStatus(path, status)) return error;
  out = status.lastWrite;
  return {};
}

std::error_code SetLastWriteTime(const std::string& path, FileTime time) {
  if (auto fault = CheckFault("utimensat")) return fault;
  const struct timespec times[2] = {
      {0, UTIME_OMIT},  // last access: left alone
      {static_cast<time_t>(time.seconds), time.nanoseconds},
  };
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return posix::LastErrno();
  Observe({.kind = Operation::Kind::SetTime, .path = path, .time = time});
  return {};
}

}  // namespace platform
