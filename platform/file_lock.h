#pragma once

// One job per file at a time: a lock that no one else can take on a file
// while it is held.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "platform/file_status.h"
#include "platform/folder_handle.h"

namespace platform {

// The lock's own refusal: someone else (another FileLock, in this process
// or another) holds the lock of the file. Compares equal to
// LockError::Held.
enum class LockError { Held = 1 };
const std::error_category& LockCategory();
inline std::error_code make_error_code(LockError error) {
  return {static_cast<int>(error), LockCategory()};
}

// An exclusive lock on one file, taken without waiting and held until
// Unlock() or the object's end; the system drops it too when the process
// ends, however it ends, so none is ever left behind. It is advisory: it
// keeps out only other FileLocks, and hinders no one's reads or writes,
// this process's own through other handles included. It takes a descriptor
// (a handle) of its own while held.
//
// POSIX: flock() on the file, open for reading. The lock belongs to that
// open file: a second FileLock on the same file is refused even in the
// process that holds the first.
//
// Windows: LockFileEx on a handle of its own, open for reading with every
// sharing, of one byte at 2^63 - 16. Windows' locks are mandatory for the
// bytes they cover, so the lock covers none that a file can hold, and no
// read or write of the file ever meets it. The handle is open for reading:
// a program that opens the file sharing no reads is refused while the lock
// is held, as it is while the file is copied.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the file at `place` (following a link at its name
  // only where the place says so), releasing one held before; never waits. On success `locked`
  // (when given) holds the status of the file as it was locked, so that the
  // caller can tell that it is the file it means. Fails with LockError::Held
  // when someone else holds it, and with the system's error when the file
  // cannot be opened or locked. Where the file system keeps no locks
  // (POSIX: ENOLCK, EOPNOTSUPP; Windows: ERROR_NOT_SUPPORTED,
  // ERROR_INVALID_FUNCTION), it succeeds with no lock taken, and Held()
  // says so: there the caller goes on as it would without locking.
  std::error_code Lock(const FilePlace& place, FileStatus* locked = nullptr);

  // Whether a lock is held.
  bool Held() const { return handle_ != kNone; }

  // Reads the locked file itself through the lock's handle, which is open
  // for reading (POSIX: its last-access time kept where the system allows,
  // as ByteFile::OpenForReading keeps it): up to `buffer.size()` bytes from
  // `offset`, `count` short only at the end of the file. What is read is
  // the file that was locked, whatever its name leads to by now. Fails with
  // EBADF when no lock is held.
  std::error_code ReadAt(std::int64_t offset, std::span<std::byte> buffer,
                         std::size_t& count) const;

  // The locked file's status, read through the lock's handle: the file that
  // was locked, whatever its name leads to by now. Fails with EBADF when no
  // lock is held.
  std::error_code Status(FileStatus& out) const;

  // The handle, for the platform layer's own calls on the locked file
  // (PackFile::CopyIn).
  std::intptr_t Native() const { return handle_; }

  // Releases the lock; nothing when none is held.
  void Unlock();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // a descriptor, or a HANDLE as an integer
};

// How many FileLocks a caller may hold at once and still have descriptors
// for its other work: on POSIX, the soft limit on open descriptors
// (RLIMIT_NOFILE) less 64, at least 1; on Windows, which has no such small
// limit on handles, SIZE_MAX.
std::size_t MaxHeldLocks();

// Makes room in the process's table of descriptors for `count` of them at
// once (at most the soft limit). Linux grows the table as descriptors are
// opened, doubling it each time, and while other threads share it each
// growth waits for all of them: a batch that opens thousands from many
// threads would stop several times. A hint: nothing is reported. Nothing
// on Windows.
void ReserveDescriptors(std::size_t count);

// Raises the soft limit on open descriptors (RLIMIT_NOFILE) to `wanted`, or
// to the hard limit where that is lower; never lowers it. Systems keep the
// soft limit low (often 1024) for programs that still use select(), and
// leave it to a program that holds many files open to raise it; a batch's
// groups are as large as the limit allows (MaxHeldLocks). Nothing on
// Windows.
void RaiseDescriptorLimit(std::size_t wanted);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::LockError> : std::true_type {};
