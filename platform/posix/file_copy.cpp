#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "platform/file_lock.h"
#include "platform/folder.h"
#include "platform/pack_file.h"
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
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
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

// Gives back, on a thread of its own, the space of the file that a rename
// replaced, held open across the rename as `fd`. The file system frees a
// large file's blocks when its last reference goes, which inside the rename
// would keep the caller waiting (a quarter of a second for 256 MiB where
// freed blocks are discarded); closing it on a thread lets that happen
// while the caller goes on. The thread only closes: should the program end
// first, its exit closes the file just as well.
void ReleaseInBackground(int fd) {
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to be had: pay for it here
  }
}

// The hidden temporary name beside `to` that the copy is written under:
// ".NAME." and six random characters, with NAME cut short (between UTF-8
// characters) where the whole would be longer than the folder takes.
std::string TempName(const FilePlace& to, const std::string& random) {
  std::string name = to.name;
  constexpr std::size_t kAdded = 8;  // "." and ".XXXXXX"
  const std::size_t max = MaxNameLength(*to.folder);
  if (name.size() + kAdded > max) {
    std::size_t keep = max > kAdded ? max - kAdded : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return "." + name + "." + random;
}

// Six characters no other thread or process is likely to pick at once.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::uint64_t state = [] {
    std::uint64_t seed = 0;
    if (::getentropy(&seed, sizeof seed) != 0) seed = 0;
    return seed ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
           reinterpret_cast<std::uintptr_t>(&seed);
  }();
  std::string out(6, 'a');
  for (char& c : out) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    c = kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return out;
}

// Makes the temporary file beside `to`, new (O_EXCL, never through a
// link), readable and writable by its owner only, as mkostemp makes it.
int MakeTemp(const FilePlace& to, FilePlace& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = Beside(to, TempName(to, RandomSuffix()));
    const int fd = ::openat(posix::FolderFd(temp), temp.name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Copies all of `in` to `out`, from `base` on, in the kernel where it can
// (copy_file_range, which may also share the blocks on file systems that
// allow it), through a buffer where it cannot. Offsets are explicit, so
// that each step can be told to the observer as the bytes it placed where.
// The copy goes in chunks, and the write to disk of each is started as soon
// as it is copied, so that the flush that follows has little left to wait
// for. No more than `most` bytes are copied (a file that grows meanwhile
// is cut there; its status tells the caller).
std::error_code CopyContent(int in, int out, const std::string& temp, off_t base = 0,
                            bool kernelCopy = true,
                            off_t most = std::numeric_limits<off_t>::max()) {
  constexpr std::size_t kChunk = std::size_t{8} << 20;
  constexpr std::size_t kBuffer = std::size_t{256} << 10;
  // One buffer for each thread, made once and not filled: a batch copies
  // many small files, which touch only its first pages.
  thread_local std::unique_ptr<char[]> buffer;
  off_t offset = 0;
  off_t writeBackFrom = 0;
  for (;;) {
    if (offset - writeBackFrom >= static_cast<off_t>(kChunk)) {
      // A hint only; what makes the copy durable is the fsync after it.
      if (!CheckFault("sync_file_range"))
        (void)::sync_file_range(out, base + writeBackFrom, offset - writeBackFrom,
                                SYNC_FILE_RANGE_WRITE);
      writeBackFrom = offset;
    }
    if (offset >= most) return {};
    const auto want = static_cast<std::size_t>(
        std::min<off_t>(most - offset, static_cast<off_t>(kernelCopy ? kChunk : kBuffer)));
    if (auto fault = CheckFault(kernelCopy ? "copy_file_range" : "read")) return fault;
    if (kernelCopy) {
      off_t inOffset = offset, outOffset = base + offset;
      const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
      if (n > 0) {
        Observe({.kind = Operation::Kind::Copy, .path = temp, .newPath = {}, .handle = out,
                 .source = in, .offset = base + offset, .sourceOffset = offset, .length = n});
        offset += n;
        continue;
      }
      if (n == 0) return {};
      if (errno == EINTR) continue;
      // Not supported here (an old kernel, two file systems, a special
      // file system): fall back, from where the kernel copy stopped.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        return LastErrno();
      kernelCopy = false;
      continue;
    }
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    const ssize_t got = ::pread(in, buffer.get(), want, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastErrno();
    }
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      if (auto fault = CheckFault("write")) return fault;
      const ssize_t put = ::pwrite(out, buffer.get() + done, static_cast<std::size_t>(got - done),
                                   base + offset + done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return LastErrno();
      }
      if (put == 0) return Errno(ENOSPC);
      Observe({.kind = Operation::Kind::Write, .path = temp, .handle = out,
               .offset = base + offset + done,
               .data = std::as_bytes(std::span(buffer.get() + done, static_cast<std::size_t>(put)))});
      done += put;
    }
    offset += got;
  }
}

// Writes the copy into the open temporary file `out`, gives it the mode and
// the time of the source, flushes it when `flush` says so, and closes it.
std::error_code Fill(int in, const FileStatus& source, Descriptor& out, const std::string& temp,
                     bool flush) {
  if (auto error = CopyContent(in, out.get(), temp)) return error;
  if (auto fault = CheckFault("fchmod")) return fault;
  if (::fchmod(out.get(), source.permissions) != 0) return LastErrno();
  Observe({.kind = Operation::Kind::SetMode, .path = temp, .handle = out.get(),
           .mode = source.permissions});
  if (auto fault = CheckFault("futimens")) return fault;
  const struct timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(source.lastWrite.seconds), source.lastWrite.nanoseconds},
  };
  if (::futimens(out.get(), times) != 0) return LastErrno();
  Observe({.kind = Operation::Kind::SetTime, .path = temp, .handle = out.get(),
           .time = source.lastWrite});
  if (flush) {
    if (auto fault = CheckFault("fsync")) return fault;
    if (::fsync(out.get()) != 0) return LastErrno();
    Observe({.kind = Operation::Kind::Flush, .path = temp, .handle = out.get()});
  }
  // Told before the descriptor is released: once it is, another thread may
  // be given the same number.
  Observe({.kind = Operation::Kind::Close, .path = temp, .handle = out.get()});
  return out.Close();
}

// Removes the temporary file of a copy that failed.
void RemoveTemp(const FilePlace& temp) {
  if (::unlinkat(posix::FolderFd(temp), temp.name.c_str(), 0) == 0)
    Observe({.kind = Operation::Kind::Remove, .path = temp.shown});
}

// Renames the written copy `temp` over `to`, in their one folder.
std::error_code Place(const FilePlace& temp, const FilePlace& to) {
  if (auto fault = CheckFault("rename")) return fault;
  // O_PATH reads nothing and needs no permission; O_NOFOLLOW holds what the
  // name itself is, which is what the rename replaces.
  const int at = posix::FolderFd(to);
  const int replaced = ::openat(at, to.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::renameat(posix::FolderFd(temp), temp.name.c_str(), at, to.name.c_str()) != 0) {
    const std::error_code error = LastErrno();
    if (replaced >= 0) ::close(replaced);
    return error;
  }
  if (replaced >= 0) ReleaseInBackground(replaced);
  Observe({.kind = Operation::Kind::Rename, .path = temp.shown, .newPath = to.shown});
  return {};
}

// Opens the regular file `from` to be copied, without blocking on a FIFO
// or a device, and reads its status as the copy begins.
std::error_code OpenSource(const FilePlace& from, Descriptor& in, FileStatus& source) {
  if (auto fault = CheckFault("open")) return fault;
  // Read without its access time changed where the system allows it (the
  // caller's own file): the copy leaves the file as it was.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | posix::NoFollow(from);
  const int at = posix::FolderFd(from);
  in = Descriptor(::openat(at, from.name.c_str(), flags | O_NOATIME));
  if (in.get() < 0 && errno == EPERM) in = Descriptor(::openat(at, from.name.c_str(), flags));
  if (in.get() < 0) return LastErrno();
  Observe({.kind = Operation::Kind::Open, .path = from.shown, .handle = in.get()});
  if (auto error = posix::StatDescriptor(in.get(), source)) return error;
  if (source.kind != FileKind::Regular) return posix::NotRegular(source);
  return {};
}

// Opens `from`, checks it and `to`, and writes the copy under a temporary
// name beside `to`, flushed when `flush` says so. On failure nothing is left.
std::error_code WriteCopy(const FilePlace& from, const FilePlace& to, bool flush,
                          FilePlace& temp, FileStatus& source) {
  Descriptor in;
  if (auto error = OpenSource(from, in, source)) return error;

  // A read-only target is kept, as the system's copy on Windows keeps it.
  FileStatus target;
  if (auto error = GetFileStatus(to, target)) {
    if (error != std::errc::no_such_file_or_directory) return error;
  } else if (target.ReadOnly()) {
    return Errno(EACCES);
  }

  // Hidden, and named after the copy, should a crash leave it behind.
  if (auto fault = CheckFault("mkostemp")) return fault;
  Descriptor out(MakeTemp(to, temp));
  if (out.get() < 0) return LastErrno();
  Observe({.kind = Operation::Kind::Open, .path = temp.shown, .handle = out.get(), .create = true});
  // A copy of a file that was written to meanwhile is no copy of it at
  // any one instant: the status read again after the last byte tells.
  std::error_code error = Fill(in.get(), source, out, temp.shown, flush);
  FileStatus after;
  if (!error) error = posix::StatDescriptor(in.get(), after);
  if (!error && !UnchangedBetween(source, after)) error = CopyError::SourceChanged;
  if (error) {
    RemoveTemp(temp);
    return error;
  }
  return {};
}

}  // namespace

std::error_code CopyFile(const FilePlace& from, const FilePlace& to, FileStatus* copied,
                         const BeforePlace& beforePlace) {
  FilePlace temp;
  FileStatus source;
  if (auto error = WriteCopy(from, to, true, temp, source)) return error;
  std::error_code error = beforePlace ? beforePlace(source) : std::error_code{};
  if (!error) error = Place(temp, to);
  if (error) {
    RemoveTemp(temp);
    return error;
  }
  if (auto flushed = FlushFolder(*to.folder)) return flushed;
  if (copied != nullptr) *copied = source;
  return {};
}

std::error_code StageCopy(const FilePlace& from, const FilePlace& to, StagedFile& staged,
                          FileStatus* copied) {
  FilePlace temp;
  FileStatus source;
  if (auto error = WriteCopy(from, to, false, temp, source)) return error;
  staged = {std::move(temp), to};
  if (copied != nullptr) *copied = source;
  return {};
}

std::error_code PackFile::CopyIn(const FilePlace& from, std::int64_t offset, std::int64_t limit,
                                 FileStatus& copied, const FileLock* locked) {
  Descriptor opened;
  int in = -1;
  FileStatus source;
  if (locked != nullptr && locked->Held()) {
    // The lock's own descriptor, open for reading: the locked file itself,
    // with no second open of its name.
    in = static_cast<int>(locked->Native());
    if (auto error = posix::StatDescriptor(in, source)) return error;
    if (source.kind != FileKind::Regular) return posix::NotRegular(source);
  } else {
    if (auto error = OpenSource(from, opened, source)) return error;
    in = opened.get();
  }
  if (source.size > limit) return Errno(EFBIG);
  // Through a buffer: the batch record shares no blocks with the file, and
  // for small files the kernel's copy costs more than a read and a write.
  // Up to its size as it began: a file that has grown since is told by its
  // status after, with no read to find its end.
  if (auto error = CopyContent(in, fd_, folder_, static_cast<off_t>(offset), false,
                               static_cast<off_t>(source.size)))
    return error;
  // As CopyFile: a file written to meanwhile was not copied at one instant.
  FileStatus after;
  if (auto error = posix::StatDescriptor(in, after)) return error;
  if (!UnchangedBetween(source, after)) return CopyError::SourceChanged;
  copied = source;
  return {};
}

}  // namespace platform
