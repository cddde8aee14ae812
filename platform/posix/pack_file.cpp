/*
 * Builds a file that has no name until it is complete. Create makes it in a folder, Write and
 * SetModeAndTime fill it, Flush makes it durable, and Link gives it a name; closed without a Link,
 * it vanishes with nothing to clean up. Each object owns one descriptor in fd_, with -1 for none,
 * and folder_ keeps the path that is reported to Observe.
 */
#include "platform/pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/posix/posix_util.h"

namespace platform {

using posix::Errno;
using posix::LastErrno;

PackFile::~PackFile() { Close(); }

PackFile::PackFile(PackFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)) {}

PackFile& PackFile::operator=(PackFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

std::error_code PackFile::Create(const FolderRef& folder) {
  Close();
  if (auto fault = CheckFault("open")) return fault;
  // O_TMPFILE without O_EXCL is what lets Link name the file later. Mode 0600 keeps it to its
  // owner until SetModeAndTime.
  const int fd = ::openat(static_cast<int>(folder->Native()), ".", O_TMPFILE | O_RDWR | O_CLOEXEC,
                          0600);
  if (fd < 0) {
    // No such file here: an old kernel or a file system without it.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
      return std::make_error_code(std::errc::not_supported);
    return LastErrno();
  }
  fd_ = fd;
  folder_ = folder->Path();
  Observe({.kind = Operation::Kind::MakeUnnamed, .path = folder_, .handle = fd_});
  return {};
}

// Reads until the buffer is full or the file ends, so a count below the buffer's size with no
// error means the end was met. On an error, count tells how many bytes came before it. pread
// leaves the file position alone.
std::error_code PackFile::Read(std::int64_t offset, std::span<std::byte> buffer,
                               std::size_t& count) const {
  count = 0;
  while (count < buffer.size()) {
    if (auto fault = CheckFault("read")) return fault;
    const ssize_t got = ::pread(fd_, buffer.data() + count, buffer.size() - count,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(count)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastErrno();
    }
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return {};
}

// Goes on after short writes: if 10 bytes are asked and 4 are put, the next call writes 6 at
// offset + 4. After an error the earlier parts remain written.
std::error_code PackFile::Write(std::int64_t offset, std::span<const std::byte> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    if (auto fault = CheckFault("write")) return fault;
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastErrno();
    }
    // A write of nothing without an error would repeat forever, so it is told as a full disk.
    if (put == 0) return Errno(ENOSPC);
    // Each part is reported at its own offset with just the bytes put, so the reports add up to
    // what the file received.
    Observe({.kind = Operation::Kind::Write, .path = folder_, .handle = fd_,
             .offset = offset + static_cast<std::int64_t>(done),
             .data = bytes.subspan(done, static_cast<std::size_t>(put))});
    done += static_cast<std::size_t>(put);
  }
  return {};
}

// Comes after the last Write, as a later one would set the write time anew. The two steps are
// separate: if the time fails, the mode has already changed.
std::error_code PackFile::SetModeAndTime(std::uint32_t mode, FileTime time) {
  if (auto fault = CheckFault("fchmod")) return fault;
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return LastErrno();
  Observe({.kind = Operation::Kind::SetMode, .path = folder_, .handle = fd_, .mode = mode});
  if (auto fault = CheckFault("futimens")) return fault;
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(time.seconds), time.nanoseconds}};
  if (::futimens(fd_, times) != 0) return LastErrno();
  Observe({.kind = Operation::Kind::SetTime, .path = folder_, .handle = fd_, .time = time});
  return {};
}

std::error_code PackFile::Flush() {
  if (auto fault = CheckFault("fsync")) return fault;
  if (::fsync(fd_) != 0) return LastErrno();
  Observe({.kind = Operation::Kind::Flush, .path = folder_, .handle = fd_});
  return {};
}

// Starts writing changed pages early, so that a later Flush has less to wait for. It does not wait
// and promises no durability, so failures are dropped.
void PackFile::StartWriteBack() {
  if (CheckFault("sync_file_range")) return;
  // Offset 0 with length 0 covers the file from its start to its end.
  if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0)
    Observe({.kind = Operation::Kind::WriteBack, .path = folder_, .handle = fd_});
}

// A name already taken fails with EEXIST; nothing is replaced. The name itself lasts through a
// crash once its folder is flushed.
std::error_code PackFile::Link(const FilePlace& place) {
  if (auto fault = CheckFault("linkat")) return fault;
  const int at = posix::FolderFd(place);
  // By the descriptor itself where the system lets this process (it takes
  // the right to read any file's name), else by its name under /proc.
  if (::linkat(fd_, "", at, place.name.c_str(), AT_EMPTY_PATH) != 0) {
    // These three may mean that linking by descriptor is not allowed or not known here; others,
    // such as EEXIST, would fail the second way too.
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return LastErrno();
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    // For descriptor 7 the path is "/proc/self/fd/7"; AT_SYMLINK_FOLLOW links the file it leads
    // to, not the /proc entry.
    if (::linkat(AT_FDCWD, self, at, place.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return LastErrno();
  }
  Observe({.kind = Operation::Kind::Link, .newPath = place.shown, .handle = fd_});
  return {};
}

std::error_code PackFile::Status(FileStatus& out) const { return posix::StatDescriptor(fd_, out); }

void PackFile::Close() {
  if (fd_ < 0) return;
  // Reported before the close, since the number may be given to another file right after it.
  Observe({.kind = Operation::Kind::Close, .path = folder_, .handle = fd_});
  ::close(std::exchange(fd_, -1));
}

}  // namespace platform
