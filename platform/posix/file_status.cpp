/*
 * Takes a file's status by its place, without opening it; on failure the caller's status keeps its
 * former value.
 */
#include "platform/file_status.h"

#include <sys/stat.h>

#include "platform/posix/posix_util.h"

namespace platform {

std::error_code GetFileStatus(const FilePlace& place, FileStatus& out) {
  if (auto fault = CheckFault("stat")) return fault;
  struct stat st;
  if (::fstatat(posix::FolderFd(place), place.name.c_str(), &st, posix::AtNoFollow(place)) != 0)
    return posix::LastErrno();
  out = posix::ToFileStatus(st);
  return {};
}

}  // namespace platform
