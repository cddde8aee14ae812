#pragma once

// A file read and written as a sequence of bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "platform/file_owner.h"
#include "platform/file_status.h"
#include "platform/folder_handle.h"

namespace platform {

// A ByteFile is bound to a place (folder_handle.h) and is either closed or
// open; it opens the file there through the folder's handle. It owns the
// system handle while open and closes it when it is destroyed, rebound or
// moved from, so no early return can leak it.
//
// Operations do not throw. Each returns its outcome and also records the
// last failure, which the caller may read through LastError() or ignore.
// Sizes and positions are 64-bit byte counts.
//
// Paths, here and in every service of this layer, are UTF-8. On Windows
// they reach the system's wide calls as UTF-16, made full and prefixed with
// "\\?\" so that no length limit holds (platform/win32/wide_path.h); a path
// that is no UTF-8 fails with EILSEQ there.
//
// Errors, here and in every service of this layer, are to be compared with
// std::errc, not by number: on POSIX they are errno values; on Windows the
// system's failures are GetLastError() values in the system category, which
// the C++ library maps onto std::errc (ERROR_FILE_NOT_FOUND compares equal
// to no_such_file_or_directory, ERROR_ACCESS_DENIED to permission_denied),
// and the layer's own refusals named below (EACCES, EISDIR, EINVAL, EBADF,
// EBUSY, EFBIG, ENOSPC) are errno values in the generic category.
class ByteFile {
 public:
  ByteFile() = default;
  ~ByteFile();
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  // Records `place` and leaves the file closed; opens nothing. A file that
  // was open under an earlier binding is closed first.
  void Bind(FilePlace place);
  const FilePlace& Place() const { return place_; }
  const std::string& Path() const { return place_.shown; }  // for messages
  bool IsBound() const { return place_.IsSet(); }
  bool IsOpen() const { return handle_ != kNoHandle; }

  // Opens an existing regular file for reading and writing, at position 0.
  // Fails with EACCES on a read-only file, EISDIR/EINVAL on anything that
  // is not a regular file, and never blocks on a FIFO or a device. On
  // Windows both opens take read and write access and share reading and
  // writing with other handles (so that the time can be set by path
  // meanwhile); a device such as NUL is refused with EINVAL.
  std::error_code OpenForUpdate();

  // Opens an existing regular file for writing, at position 0, and leaves
  // its content as it is; refuses what OpenForUpdate refuses. A caller can
  // check what it opened before it changes a byte, and rewrite the file in
  // place: `opened`, when given, is its status as the open read it from the
  // handle (as Status reads it).
  std::error_code OpenForWriting(FileStatus* opened = nullptr);

  // Opens an existing regular file for reading only, at position 0; a
  // read-only file opens too. Refuses what is not a regular file, as
  // OpenForUpdate does. On Linux the file's last-access time is left as it
  // is where the system allows it (the caller owns the file, or is root), so
  // that a file only looked at keeps all its times. On Windows the open
  // shares reading, writing and deletion with other handles. `opened`, when
  // given, is its status as the open read it from the handle (its size
  // tells a reader where the end is without a read that finds it).
  std::error_code OpenForReading(FileStatus* opened = nullptr);

  // Where the next read or write takes place: 0 after an open, moved on by
  // each byte read or written.
  std::int64_t Position() const { return position_; }

  // Cuts the open file at the position, dropping every byte beyond it.
  std::error_code SetEnd();

  // True when the file shares blocks with another file, as a clone does on
  // a file system that copies on write (XFS, Btrfs): writing over such a
  // block makes the system copy it first. False when it shares none, or
  // when the system cannot tell.
  bool SharesBlocks();

  // The length in bytes, or -1 when the file is not open or the query fails.
  std::int64_t Size();

  // Reads up to buffer.size() bytes at the position and moves it on.
  // `count` is the number read: 0 at the end, and on failure, which the
  // result tells apart.
  std::error_code Read(std::span<std::byte> buffer, std::size_t& count);

  // Writes all of `bytes` at the position and moves it on. A failure may
  // leave part of them written.
  std::error_code Write(std::span<const std::byte> bytes);

  // The status of the open file.
  std::error_code Status(FileStatus& out);

  // The owner of the open file (file_owner.h): of the very file this reads
  // and writes, whatever has become of its path since it was opened.
  std::error_code Owner(FileOwner& out);

  // Asks the system to start writing to disk what was written since the
  // last call, and returns without waiting for it. Only a hint, so that a
  // later Flush has less left to wait for; it makes nothing durable, and a
  // system without such a request (Windows) does nothing.
  std::error_code StartWriteBack();

  // Writes the file's data and its metadata (size, last-write time, also
  // when set through another handle or by path) to disk and waits until
  // they are there: once it returns, they survive a crash or a power loss.
  std::error_code Flush();

  // Closes the file. Closing a file that is not open records EBADF. A
  // failed close still releases the handle.
  std::error_code Close();

  // The last failure of any operation on this file, or no error.
  std::error_code LastError() const { return error_; }

 private:
  std::error_code Open(int flags, FileStatus* opened = nullptr);
  std::error_code Record(std::error_code error);

  // The system's handle: a descriptor on POSIX, a HANDLE on Windows, whose
  // invalid value is -1 as well.
  static constexpr std::intptr_t kNoHandle = -1;

  FilePlace place_;
  std::intptr_t handle_ = kNoHandle;
  std::int64_t position_ = 0;
  std::int64_t writeBackFrom_ = 0;  // where the next StartWriteBack begins
  std::error_code error_;
};

}  // namespace platform
