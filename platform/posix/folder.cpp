#include "platform/folder.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix_util.h"

namespace platform {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::error_code RemoveFile(const std::string& path) {
  if (auto fault = CheckFault("unlink")) return fault;
  if (::unlink(path.c_str()) != 0) return posix::LastErrno();
  Observe({.kind = Operation::Kind::Remove, .path = path});
  return {};
}

std::error_code FlushFolder(const std::string& folder) {
  if (auto fault = CheckFault("open")) return fault;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return posix::LastErrno();
  std::error_code error = CheckFault("fsync");
  if (!error && ::fsync(dir) != 0) error = posix::LastErrno();
  ::close(dir);
  if (!error) Observe({.kind = Operation::Kind::FlushFolder, .path = folder});
  return error;
}

std::size_t MaxNameLength(const std::string& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

}  // namespace platform

namespace platform {

std::error_code PlaceStaged(const StagedFile& staged) {
  if (auto fault = CheckFault("rename")) return fault;
  if (::rename(staged.temp.c_str(), staged.path.c_str()) != 0) return posix::LastErrno();
  Observe({.kind = Operation::Kind::Rename, .path = staged.temp, .newPath = staged.path});
  return {};
}

void DiscardStaged(const StagedFile& staged) {
  if (!staged.temp.empty() && ::unlink(staged.temp.c_str()) == 0)
    Observe({.kind = Operation::Kind::Remove, .path = staged.temp});
}

}  // namespace platform
