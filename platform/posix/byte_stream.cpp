#include "platform/byte_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/posix_util.h"

namespace platform {
namespace {

using posix::Errno;
using posix::LastErrno;

constexpr int kPipeRoom = 1 << 20;

// Waits until `fd` can be read or written; false when poll itself fails.
bool WaitFor(int fd, short events) {
  struct pollfd wait = {.fd = fd, .events = events, .revents = 0};
  for (;;) {
    if (::poll(&wait, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Gives a pipe room for 1 MiB where the system allows it (Linux's limit for
// a user, /proc/sys/fs/pipe-max-size, is 1 MiB by default), so that each
// read and write moves up to that much, not 64 KiB: far fewer switches
// between the programs on either side. Nothing else of the pipe changes.
void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && ::fcntl(fd, F_GETPIPE_SZ) < kPipeRoom)
    (void)::fcntl(fd, F_SETPIPE_SZ, kPipeRoom);
#else
  (void)fd;
#endif
}

}  // namespace

InputStream::~InputStream() {
  if (owned_ && handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

InputStream::InputStream(InputStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      owned_(std::exchange(other.owned_, false)) {}

InputStream& InputStream::operator=(InputStream&& other) noexcept {
  if (this != &other) {
    if (owned_ && handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

InputStream InputStream::StandardInput() {
  InputStream stream;
  stream.handle_ = STDIN_FILENO;
  WidenPipe(STDIN_FILENO);
  return stream;
}

std::error_code InputStream::Open(const std::string& path) {
  *this = InputStream();
  if (auto fault = CheckFault("open")) return fault;
  // Blocking, unlike ByteFile's opens: a FIFO named is read as a pipe.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags | O_NOATIME);
  // O_NOATIME is refused (EPERM) on a file that is not the caller's.
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
  if (fd < 0) return LastErrno();
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const std::error_code error = S_ISDIR(st.st_mode) ? Errno(EISDIR) : LastErrno();
    ::close(fd);
    return error;
  }
  WidenPipe(fd);
  handle_ = fd;
  owned_ = true;
  return {};
}

std::error_code InputStream::Read(std::span<std::byte> buffer, std::size_t& count) {
  count = 0;
  if (handle_ == kNoHandle) return Errno(EBADF);
  if (auto fault = CheckFault("read")) return fault;
  const int fd = static_cast<int>(handle_);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      return {};
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN)) continue;
    return LastErrno();
  }
}

bool InputStream::IsStandardOutput() const {
  struct stat in, out;
  return handle_ != kNoHandle && ::fstat(static_cast<int>(handle_), &in) == 0 &&
         ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(in.st_mode) && S_ISREG(out.st_mode) &&
         in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

std::error_code WriteStandardOutput(std::span<const std::byte> bytes) {
  if (auto fault = CheckFault("write")) return fault;
  static const bool widened = (WidenPipe(STDOUT_FILENO), true);
  (void)widened;
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(STDOUT_FILENO, POLLOUT))
      continue;
    return put == 0 ? Errno(EIO) : LastErrno();
  }
  return {};
}

bool IsReaderGone(const std::error_code& error) { return error == std::errc::broken_pipe; }

}  // namespace platform
