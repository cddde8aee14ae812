/*
 * Flushes the whole file system that holds a folder, not just the folder. Open takes a descriptor
 * of its own on the folder, so the FolderHandle need not outlive it, and Flush hands that
 * descriptor to syncfs. A negative handle_ means nothing is open, and Flush then returns EBADF.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/posix_util.h"

namespace platform {

bool FileSystemFlushAvailable() { return true; }

FileSystemFlush::~FileSystemFlush() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// The source is left at -1, so one object alone closes the descriptor.
FileSystemFlush::FileSystemFlush(FileSystemFlush&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FileSystemFlush& FileSystemFlush::operator=(FileSystemFlush&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

std::error_code FileSystemFlush::Open(const FolderHandle& folder) {
  // The old descriptor goes first: after a failed Open the object is closed, not still on the
  // former folder.
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
  if (auto fault = CheckFault("open")) return fault;
  // O_PATH cannot be flushed; a plain read-only open of a folder or a file
  // needs only the right to read it, which its owner has.
  const int fd = ::openat(static_cast<int>(folder.Native()), ".",
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return posix::LastErrno();
  handle_ = fd;
  path_ = folder.Path();
  return {};
}

std::error_code FileSystemFlush::Flush() {
  if (handle_ < 0) return posix::Errno(EBADF);
  if (auto fault = CheckFault("syncfs")) return fault;
  if (::syncfs(static_cast<int>(handle_)) != 0) return posix::LastErrno();
  Observe({.kind = Operation::Kind::FlushFileSystem, .path = path_});
  return {};
}

}  // namespace platform
