#include "platform/folder_handle.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "platform/folder.h"
#include "platform/posix/posix_util.h"

namespace platform {

FolderHandle::~FolderHandle() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)),
      path_(std::move(other.path_)),
      status_(other.status_) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, kNone);
    path_ = std::move(other.path_);
    status_ = other.status_;
  }
  return *this;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// Whether openat2 is known missing (ENOSYS: a kernel before 5.6, or a
// sandbox that refuses it): asked once, then openat alone.
std::atomic<bool> noOpenat2{false};

int OpenBeneath(int parent, const char* name, int flags) {
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, parent, name, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    if (errno == ENOSYS) noOpenat2.store(true, std::memory_order_relaxed);
  }
  return ::openat(parent, name, flags | O_NOFOLLOW);
}

// Opens with `open(flags)`, or, where the folder may be searched but not
// read, with O_PATH, which still reaches the names in it.
template <typename OpenWith>
std::error_code OpenFolderFd(OpenWith open, int& fd) {
  fd = open(kFolderFlags);
  if (fd < 0 && errno == EACCES) fd = open(O_PATH | O_DIRECTORY | O_CLOEXEC);
  // A link refused by openat2 is ELOOP, as O_NOFOLLOW's; some kernels say
  // ENOTDIR for O_NOFOLLOW | O_DIRECTORY on a link.
  return fd < 0 ? posix::LastErrno() : std::error_code{};
}

}  // namespace

std::error_code FolderHandle::Adopt(std::intptr_t handle, std::string path, FolderRef& out,
                                    const FileStatus* expected) {
  const int fd = static_cast<int>(handle);
  // Not through the fault seam, as the open is not (fault_injection.h).
  struct stat st;
  std::error_code error = ::fstat(fd, &st) == 0 ? std::error_code{} : posix::LastErrno();
  const FileStatus status = error ? FileStatus{} : posix::ToFileStatus(st);
  if (!error && status.kind != FileKind::Directory) error = posix::Errno(ENOTDIR);
  if (!error && expected != nullptr && !SameFile(status, *expected)) error = FolderError::Replaced;
  if (error) {
    ::close(fd);
    return error;
  }
  out = FolderRef(new FolderHandle(handle, std::move(path), status));
  return {};
}

std::error_code FolderHandle::Open(const std::string& path, FolderRef& out) {
  int fd = -1;
  if (auto error = OpenFolderFd([&](int flags) { return ::open(path.c_str(), flags); }, fd))
    return error;
  return Adopt(fd, path, out, nullptr);
}

std::error_code FolderHandle::OpenIn(const FolderRef& parent, const std::string& name,
                                     std::string path, FolderRef& out, const FileStatus* expected) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return posix::Errno(EINVAL);
  int fd = -1;
  const int at = static_cast<int>(parent->Native());
  if (auto error = OpenFolderFd(
          [&](int flags) { return OpenBeneath(at, name.c_str(), flags); }, fd)) {
    // A link where a folder was listed: O_NOFOLLOW with O_DIRECTORY says
    // ENOTDIR on some kernels; tell it as the link it is.
    struct stat st;
    if (error == std::errc::not_a_directory &&
        ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return posix::Errno(ELOOP);
    return error;
  }
  return Adopt(fd, std::move(path), out, expected);
}

std::error_code PlaceOf(const std::string& path, FilePlace& out, const FolderRef* held) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") {
    // A folder named: its place is "." in it.
    FolderRef folder;
    if (auto error = FolderHandle::Open(path, folder)) return error;
    out = {std::move(folder), ".", path, LinkAtName::Followed};
    return {};
  }
  const std::string folderPath = FolderOf(path);
  FolderRef folder;
  if (held != nullptr && *held && (*held)->Path() == folderPath) {
    // The folder held already, when its path still leads to it: told by a
    // status of the path, where opening it again would cost a descriptor.
    struct stat st;
    if (::stat(folderPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        SameFile(posix::ToFileStatus(st), (*held)->Status()))
      folder = *held;
  }
  if (!folder) {
    if (auto error = FolderHandle::Open(folderPath, folder)) return error;
    if (held != nullptr && *held && (*held)->Path() == folderPath &&
        SameFile(folder->Status(), (*held)->Status()))
      folder = *held;
  }
  out = {std::move(folder), std::move(name), path, LinkAtName::Followed};
  return {};
}

}  // namespace platform
