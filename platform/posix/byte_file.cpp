#include "platform/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/posix_util.h"

namespace platform {

using posix::Errno;
using posix::LastErrno;

ByteFile::~ByteFile() {
  if (fd_ >= 0) ::close(fd_);
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

void ByteFile::Bind(std::string path) {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  path_ = std::move(path);
  error_.clear();
}

std::error_code ByteFile::Record(std::error_code error) {
  if (error) error_ = error;
  return error;
}

// Opens with `flags` and checks what was opened. O_NONBLOCK keeps the open
// itself from waiting on a FIFO or a device; on a regular file it changes
// nothing, and anything else is closed again at once.
std::error_code ByteFile::Open(int flags) {
  if (fd_ >= 0) return Record(Errno(EBUSY));
  if (auto fault = CheckFault("open")) return Record(fault);
  const int fd = ::open(path_.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Record(LastErrno());
  FileStatus status;
  std::error_code error = posix::StatDescriptor(fd, status);
  if (!error && status.kind != FileKind::Regular) error = posix::NotRegular(status);
  if (!error && status.ReadOnly()) error = Errno(EACCES);
  if (error) {
    ::close(fd);
    return Record(error);
  }
  fd_ = fd;
  return {};
}

std::error_code ByteFile::OpenForUpdate() { return Open(O_RDWR); }

std::error_code ByteFile::OpenForWriting() { return Open(O_WRONLY); }

std::error_code ByteFile::Truncate() {
  if (fd_ < 0) return Record(Errno(EBADF));
  if (auto fault = CheckFault("ftruncate")) return Record(fault);
  if (::ftruncate(fd_, 0) != 0) return Record(LastErrno());
  return {};
}

std::int64_t ByteFile::Size() {
  if (fd_ < 0) {
    Record(Errno(EBADF));
    return -1;
  }
  FileStatus status;
  if (Record(posix::StatDescriptor(fd_, status))) return -1;
  return status.size;
}

std::error_code ByteFile::Read(std::span<std::byte> buffer, std::size_t& count) {
  count = 0;
  if (fd_ < 0) return Record(Errno(EBADF));
  if (auto fault = CheckFault("read")) return Record(fault);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      return {};
    }
    if (errno != EINTR) return Record(LastErrno());
  }
}

std::error_code ByteFile::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) return Record(Errno(EBADF));
  while (!bytes.empty()) {
    if (auto fault = CheckFault("write")) return Record(fault);
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return Record(LastErrno());
    }
    if (put == 0) return Record(Errno(ENOSPC));
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

std::error_code ByteFile::Status(FileStatus& out) {
  if (fd_ < 0) return Record(Errno(EBADF));
  return Record(posix::StatDescriptor(fd_, out));
}

std::error_code ByteFile::Close() {
  if (fd_ < 0) return Record(Errno(EBADF));
  const int fd = std::exchange(fd_, -1);
  if (auto fault = CheckFault("close")) {
    ::close(fd);
    return Record(fault);
  }
  // Linux releases the descriptor even when close() fails, EINTR included,
  // so it is never retried.
  if (::close(fd) != 0) return Record(LastErrno());
  return {};
}

}  // namespace platform
