#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/posix/posix_util.h"

namespace platform {

std::error_code FileLock::Lock(const FilePlace& place, FileStatus* locked) {
  Unlock();
  // O_NONBLOCK: a FIFO or a device put in the file's place does not hold
  // the caller up; O_NOCTTY: a terminal does not become the caller's.
  // O_NOATIME, for the reads through the lock, is refused (EPERM) on a file
  // that is not the caller's.
  const int at = posix::FolderFd(place);
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | posix::NoFollow(place);
  int fd = ::openat(at, place.name.c_str(), flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::openat(at, place.name.c_str(), flags);
  if (fd < 0) return posix::LastErrno();
  FileStatus status;
  std::error_code error = posix::StatDescriptor(fd, status);
  if (!error) error = CheckFault("flock");
  if (!error) {
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      if (errno == EWOULDBLOCK) {
        error = LockError::Held;
      } else if (errno == ENOLCK || errno == EOPNOTSUPP) {
        ::close(fd);  // no locks here: go on without one
        if (locked != nullptr) *locked = status;
        return {};
      } else {
        error = posix::LastErrno();
      }
    }
  }
  if (error) {
    ::close(fd);
    return error;
  }
  handle_ = fd;
  if (locked != nullptr) *locked = status;
  return {};
}

std::error_code FileLock::Status(FileStatus& out) const {
  if (handle_ == kNone) return posix::Errno(EBADF);
  return posix::StatDescriptor(static_cast<int>(handle_), out);
}

std::error_code FileLock::ReadAt(std::int64_t offset, std::span<std::byte> buffer,
                                 std::size_t& count) const {
  count = 0;
  if (handle_ == kNone) return posix::Errno(EBADF);
  while (count < buffer.size()) {
    if (auto fault = CheckFault("read")) return fault;
    const ssize_t got =
        ::pread(static_cast<int>(handle_), buffer.data() + count, buffer.size() - count,
                static_cast<off_t>(offset + static_cast<std::int64_t>(count)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return posix::LastErrno();
    }
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return {};
}

void FileLock::Unlock() {
  // Closing the only descriptor of the open file releases its lock.
  if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

std::size_t MaxHeldLocks() {
  constexpr rlim_t kReserve = 64;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur > kReserve ? static_cast<std::size_t>(limit.rlim_cur - kReserve) : 1;
}

void ReserveDescriptors(std::size_t count) {
  struct rlimit limit;
  if (count == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && count > limit.rlim_cur) count = limit.rlim_cur;
  count = std::min<std::size_t>(count, INT_MAX);
  // A descriptor at count - 1 grows the table to hold it; the table does
  // not shrink when it is closed.
  const int probe = ::open("/", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (probe < 0) return;
  if (static_cast<std::size_t>(probe) + 1 < count) {
    const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
    if (high >= 0) ::close(high);
  }
  ::close(probe);
}

void RaiseDescriptorLimit(std::size_t wanted) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  rlim_t raised = static_cast<rlim_t>(wanted);
  if (limit.rlim_max != RLIM_INFINITY) raised = std::min(raised, limit.rlim_max);
  if (raised <= limit.rlim_cur) return;
  limit.rlim_cur = raised;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace platform
