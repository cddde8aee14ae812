#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/posix/posix_util.h"

namespace platform {
namespace {

using posix::Errno;
using posix::LastErrno;

// Owns a descriptor for the length of one copy.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the outcome, which for a file just written can be
  // a deferred write error.
  std::error_code Close() {
    if (auto fault = CheckFault("close")) {
      ::close(std::exchange(fd_, -1));
      return fault;
    }
    return ::close(std::exchange(fd_, -1)) == 0 ? std::error_code{} : LastErrno();
  }

 private:
  int fd_;
};

// The folder part and the name part of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Copies the rest of `in` to `out`, in the kernel where it can
// (copy_file_range, which may also share the blocks on file systems that
// allow it), through a buffer where it cannot.
std::error_code CopyContent(int in, int out) {
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    if (auto fault = CheckFault(kernelCopy ? "copy_file_range" : "read")) return fault;
    if (kernelCopy) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      // Not supported here (an old kernel, two file systems, a special
      // file system): fall back, from where the kernel copy stopped.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        return LastErrno();
      kernelCopy = false;
      buffer.resize(std::size_t{256} << 10);
      continue;
    }
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastErrno();
    }
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      if (auto fault = CheckFault("write")) return fault;
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return LastErrno();
      }
      if (put == 0) return Errno(ENOSPC);
      done += put;
    }
  }
}

// Writes the copy into the open temporary file `out` and renames it to `to`.
std::error_code FillAndPlace(int in, const FileStatus& source, Descriptor& out,
                             const std::string& temp, const std::string& to) {
  if (auto error = CopyContent(in, out.get())) return error;
  if (auto fault = CheckFault("fchmod")) return fault;
  if (::fchmod(out.get(), source.permissions) != 0) return LastErrno();
  if (auto fault = CheckFault("futimens")) return fault;
  const struct timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(source.lastWrite.seconds), source.lastWrite.nanoseconds},
  };
  if (::futimens(out.get(), times) != 0) return LastErrno();
  if (auto fault = CheckFault("fsync")) return fault;
  if (::fsync(out.get()) != 0) return LastErrno();
  if (auto error = out.Close()) return error;
  if (auto fault = CheckFault("rename")) return fault;
  if (::rename(temp.c_str(), to.c_str()) != 0) return LastErrno();
  return {};
}

// Makes the rename durable: the folder's entry is on disk once this returns.
std::error_code SyncFolder(const std::string& folder) {
  if (auto fault = CheckFault("open")) return fault;
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return LastErrno();
  if (auto fault = CheckFault("fsync")) return fault;
  if (::fsync(dir.get()) != 0) return LastErrno();
  return {};
}

}  // namespace

std::error_code CopyFile(const std::string& from, const std::string& to, FileStatus* copied) {
  if (auto fault = CheckFault("open")) return fault;
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in.get() < 0) return LastErrno();
  FileStatus source;
  if (auto error = posix::StatDescriptor(in.get(), source)) return error;
  if (source.kind != FileKind::Regular) return posix::NotRegular(source);

  // A read-only target is kept, as the system's copy on Windows keeps it.
  FileStatus target;
  if (auto error = GetFileStatus(to, target)) {
    if (error != std::errc::no_such_file_or_directory) return error;
  } else if (target.ReadOnly()) {
    return Errno(EACCES);
  }

  // Hidden, and named after the copy, should a crash leave it behind.
  const auto [folder, name] = SplitPath(to);
  std::string temp = folder + "/." + name + ".XXXXXX";
  if (auto fault = CheckFault("mkostemp")) return fault;
  Descriptor out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return LastErrno();

  if (auto error = FillAndPlace(in.get(), source, out, temp, to)) {
    ::unlink(temp.c_str());
    return error;
  }
  if (auto error = SyncFolder(folder)) return error;
  if (copied != nullptr) *copied = source;
  return {};
}

}  // namespace platform
