#pragma once

// A file read and written as a sequence of bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "platform/file_status.h"

namespace platform {

// A ByteFile is bound to a path and is either closed or open. It owns the
// system handle while open and closes it when it is destroyed, rebound or
// moved from, so no early return can leak it.
//
// Operations do not throw. Each returns its outcome and also records the
// last failure, which the caller may read through LastError() or ignore.
// Sizes and positions are 64-bit byte counts.
class ByteFile {
 public:
  ByteFile() = default;
  ~ByteFile();
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  // Records `path` and leaves the file closed; opens nothing. A file that
  // was open under an earlier binding is closed first.
  void Bind(std::string path);
  const std::string& Path() const { return path_; }
  bool IsBound() const { return !path_.empty(); }
  bool IsOpen() const { return fd_ >= 0; }

  // Opens an existing regular file for reading and writing, at position 0.
  // Fails with EACCES on a read-only file, EISDIR/EINVAL on anything that
  // is not a regular file, and never blocks on a FIFO or a device.
  std::error_code OpenForUpdate();

  // Opens an existing regular file for writing, at position 0, and leaves
  // its content as it is; refuses what OpenForUpdate refuses. Together with
  // Truncate this creates the file anew in two steps, so that a caller can
  // check what it opened before anything is cut.
  std::error_code OpenForWriting();

  // Cuts the open file to 0 bytes. The position stays where it was, which
  // right after an open is 0.
  std::error_code Truncate();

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

  // Closes the file. Closing a file that is not open records EBADF. A
  // failed close still releases the handle.
  std::error_code Close();

  // The last failure of any operation on this file, or no error.
  std::error_code LastError() const { return error_; }

 private:
  std::error_code Open(int flags);
  std::error_code Record(std::error_code error);

  std::string path_;
  int fd_ = -1;
  std::error_code error_;
};

}  // namespace platform
