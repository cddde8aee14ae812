#pragma once

// What a path names: its kind, identity, size, time and permissions.

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/file_time.h"

namespace platform {

enum class FileKind { Regular, Directory, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  // Together these name one file, whatever path leads to it (hard links,
  // symbolic links, other spellings on a case-insensitive file system): on
  // Windows the volume serial number and the file index.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  FileTime lastWrite;
  // The last change of the file's content or of its status (its ctime; on
  // Windows its change time). No program can set it: a file whose size,
  // last-write time and change time are all as they were has not been
  // written to since, as far as the system's clock can tell.
  FileTime lastChange;
  // The permission bits (rwx for owner, group and others: 0777). Windows
  // keeps only the read-only attribute: 0444 when it is set, else 0666.
  std::uint32_t permissions = 0;

  // A file is read-only when none of its write bits is set. This holds for
  // every user, the superuser too, as the read-only attribute on Windows
  // holds for administrators: the platform layer refuses to write to such
  // a file itself instead of leaving it to the system's access check.
  bool ReadOnly() const { return (permissions & 0222) == 0; }

  friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

// True when `a` and `b` are the same file.
inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// True when `before` and `after`, two readings of one path or handle, show
// the same file, not written to in between: its identity, size, last-write
// and change times are as they were.
inline bool UnchangedBetween(const FileStatus& before, const FileStatus& after) {
  return SameFile(before, after) && before.size == after.size &&
         before.lastWrite == after.lastWrite && before.lastChange == after.lastChange;
}

struct FilePlace;  // folder_handle.h

// The status of the file at `place`, following a symbolic link at its name
// only where the place says so (LinkAtName). Never
// opens the file, so it cannot block on a FIFO or a device; on Windows,
// where the identity needs a handle, it opens the file for its attributes
// only, with all sharing, which reads nothing and cannot block. `out` is
// set only on success.
std::error_code GetFileStatus(const FilePlace& place, FileStatus& out);

}  // namespace platform
