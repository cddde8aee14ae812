/*
 * Reads and writes one existing regular file through a descriptor opened relative to the folder
 * its place holds open. Bind sets the place, one of the OpenFor calls opens it, and the other
 * calls fail or answer false until then. Read and Write move position_ together with the kernel's
 * own file offset; SetEnd cuts the file there, and StartWriteBack covers what lies between
 * writeBackFrom_ and it. Failures pass through Record into error_, where they outlast later
 * successes until Bind clears them.
 */
#include "platform/byte_file.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/posix_util.h"

namespace platform {

using posix::Errno;
using posix::LastErrno;

namespace {
// The handle was stored from an int descriptor, so narrowing it back loses nothing.
int Fd(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

ByteFile::~ByteFile() {
  // The outcome of this close is dropped; a caller who needs to hear of a late write error calls
  // Close first.
  if (IsOpen()) ::close(Fd(handle_));
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : place_(std::move(other.place_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      position_(other.position_),
      writeBackFrom_(other.writeBackFrom_),
      error_(other.error_) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) ::close(Fd(handle_));
    place_ = std::move(other.place_);
    handle_ = std::exchange(other.handle_, kNoHandle);
    position_ = other.position_;
    writeBackFrom_ = other.writeBackFrom_;
    error_ = other.error_;
  }
  return *this;
}

// Lets go of a file still open, untold to the observer, and forgets earlier errors; the positions
// are reset by the next Open.
void ByteFile::Bind(FilePlace place) {
  if (IsOpen()) ::close(Fd(std::exchange(handle_, kNoHandle)));
  place_ = std::move(place);
  error_.clear();
}

std::error_code ByteFile::Record(std::error_code error) {
  // Success is passed through without erasing an earlier failure; a newer failure replaces it.
  if (error) error_ = error;
  return error;
}

// Opens with `flags` and checks what was opened. O_NONBLOCK keeps the open
// itself from waiting on a FIFO or a device; on a regular file it changes
// nothing, and anything else is closed again at once.
std::error_code ByteFile::Open(int flags, FileStatus* opened) {
  if (IsOpen()) return Record(Errno(EBUSY));
  if (!IsBound()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("open")) return Record(fault);
  const int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | posix::NoFollow(place_);
  const int at = posix::FolderFd(place_);
  int fd = ::openat(at, place_.name.c_str(), flags | kCommon);
  // O_NOATIME is refused (EPERM) on a file that is not the caller's.
  if (fd < 0 && errno == EPERM && (flags & O_NOATIME))
    fd = ::openat(at, place_.name.c_str(), (flags & ~O_NOATIME) | kCommon);
  if (fd < 0) return Record(LastErrno());
  FileStatus status;
  // Asked of the descriptor, not the name, so what is checked is the very file that was opened.
  std::error_code error = posix::StatDescriptor(fd, status);
  if (!error && status.kind != FileKind::Regular) error = posix::NotRegular(status);
  // Refused even where the system granted the open, as it does for a privileged user. O_RDONLY is
  // 0, hence the comparison under O_ACCMODE instead of a bit test.
  if (!error && (flags & O_ACCMODE) != O_RDONLY && status.ReadOnly()) error = Errno(EACCES);
  if (error) {
    ::close(fd);
    return Record(error);
  }
  handle_ = fd;
  position_ = writeBackFrom_ = 0;
  if (opened != nullptr) *opened = status;
  Observe({.kind = Operation::Kind::Open, .path = place_.shown, .handle = fd});
  return {};
}

std::error_code ByteFile::OpenForUpdate() { return Open(O_RDWR); }

// Neither creates nor empties the file: a missing one fails with ENOENT, and old bytes beyond
// those written stay until SetEnd.
std::error_code ByteFile::OpenForWriting(FileStatus* opened) { return Open(O_WRONLY, opened); }

std::error_code ByteFile::OpenForReading(FileStatus* opened) { return Open(O_RDONLY | O_NOATIME, opened); }

std::error_code ByteFile::SetEnd() {
  if (!IsOpen()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("ftruncate")) return Record(fault);
  // After 100 bytes written from the start of a 300-byte file, this leaves 100 bytes.
  if (::ftruncate(Fd(handle_), position_) != 0) return Record(LastErrno());
  Observe({.kind = Operation::Kind::SetSize, .path = place_.shown, .handle = handle_, .length = position_});
  return {};
}

// The first extent tells: the files that share blocks with another here are
// clones, whose extents are all shared.
bool ByteFile::SharesBlocks() {
  if (!IsOpen()) return false;
  // struct fiemap ends in room for the extents asked for: one here.
  alignas(struct fiemap) std::byte request[sizeof(struct fiemap) + sizeof(struct fiemap_extent)]{};
  auto* map = reinterpret_cast<struct fiemap*>(request);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 1;
  // A file system that cannot answer counts as not sharing, and no error is recorded.
  if (::ioctl(Fd(handle_), FS_IOC_FIEMAP, map) != 0) return false;
  // An empty file maps no extent, so the count is checked before the extent is read.
  return map->fm_mapped_extents == 1 && (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED) != 0;
}

std::int64_t ByteFile::Size() {
  if (!IsOpen()) {
    Record(Errno(EBADF));
    return -1;
  }
  FileStatus status;
  if (Record(posix::StatDescriptor(Fd(handle_), status))) return -1;
  return status.size;
}

// May return less than the buffer holds; for a buffer that is not empty, a count of 0 without an
// error is the end of the file.
std::error_code ByteFile::Read(std::span<std::byte> buffer, std::size_t& count) {
  count = 0;
  if (!IsOpen()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("read")) return Record(fault);
  for (;;) {
    const ssize_t got = ::read(Fd(handle_), buffer.data(), buffer.size());
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      position_ += got;
      return {};
    }
    if (errno != EINTR) return Record(LastErrno());
  }
}

// Loops until all is written: if 6 of 10 bytes are taken, position_ moves by 6 and the other 4 go
// round again. After a failure position_ still counts what was placed.
std::error_code ByteFile::Write(std::span<const std::byte> bytes) {
  if (!IsOpen()) return Record(Errno(EBADF));
  while (!bytes.empty()) {
    if (auto fault = CheckFault("write")) return Record(fault);
    const ssize_t put = ::write(Fd(handle_), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return Record(LastErrno());
    }
    // Going round again on no progress could loop forever.
    if (put == 0) return Record(Errno(ENOSPC));
    const auto written = bytes.first(static_cast<std::size_t>(put));
    // Told before position_ moves, since the offset is where these bytes begin.
    Observe({.kind = Operation::Kind::Write, .path = place_.shown, .handle = handle_,
             .offset = position_, .data = written});
    position_ += put;
    bytes = bytes.subspan(written.size());
  }
  return {};
}

std::error_code ByteFile::Status(FileStatus& out) {
  if (!IsOpen()) return Record(Errno(EBADF));
  return Record(posix::StatDescriptor(Fd(handle_), out));
}

std::error_code ByteFile::Owner(FileOwner& out) {
  if (!IsOpen()) return Record(Errno(EBADF));
  // Needed only because the call fills a status as well; it is dropped.
  FileStatus status;
  return Record(posix::StatDescriptor(Fd(handle_), status, &out));
}

std::error_code ByteFile::StartWriteBack() {
  if (!IsOpen()) return Record(Errno(EBADF));
  // Also keeps a length of 0 from the kernel, which would take it as "to the end of the file".
  if (position_ <= writeBackFrom_) return {};
  if (auto fault = CheckFault("sync_file_range")) return Record(fault);
  if (::sync_file_range(Fd(handle_), writeBackFrom_, position_ - writeBackFrom_,
                        SYNC_FILE_RANGE_WRITE) != 0)
    return Record(LastErrno());
  Observe({.kind = Operation::Kind::WriteBack, .path = place_.shown, .handle = handle_,
           .offset = writeBackFrom_, .length = position_ - writeBackFrom_});
  // Moved only on success, so a range that failed is covered again by the next call.
  writeBackFrom_ = position_;
  return {};
}

std::error_code ByteFile::Flush() {
  if (!IsOpen()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("fsync")) return Record(fault);
  if (::fsync(Fd(handle_)) != 0) return Record(LastErrno());
  Observe({.kind = Operation::Kind::Flush, .path = place_.shown, .handle = handle_});
  return {};
}

std::error_code ByteFile::Close() {
  if (!IsOpen()) return Record(Errno(EBADF));
  // Cleared first, so neither a second Close (EBADF) nor the destructor can close a number that
  // may by then be another file's.
  const int fd = Fd(std::exchange(handle_, kNoHandle));
  // Linux releases the descriptor even when close() fails, EINTR included,
  // so it is never retried, and the observer hears of it either way: before
  // the release, since another thread may be given the same number after.
  std::error_code error = CheckFault("close");
  Observe({.kind = Operation::Kind::Close, .path = place_.shown, .handle = fd});
  // Runs even after a fault from CheckFault, so the descriptor does not leak; that fault is the
  // one reported.
  if (::close(fd) != 0 && !error) error = LastErrno();
  return Record(error);
}

}  // namespace platform
