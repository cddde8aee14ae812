#include "platform/file_status.h"

#include <sys/stat.h>

#include "platform/posix/posix_util.h"

namespace platform {

std::error_code GetFileStatus(const std::string& path, FileStatus& out) {
  if (auto fault = CheckFault("stat")) return fault;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return posix::LastErrno();
  out = posix::ToFileStatus(st);
  return {};
}

}  // namespace platform
