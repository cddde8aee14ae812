#pragma once

// A file that has no name until its maker gives it some.
//
// A batch keeps the records of many files' unfinished passes (and, where
// no backup is kept, their originals) together in one such file per folder
// and group, instead of in a file of each one's own: a file that holds data
// costs far more to remove than a name does (a tenth of a millisecond where
// the file system discards freed blocks), and this one goes only once its
// last name does. It is written while it has no name at all, so a crash
// before it is named leaves nothing behind; each file's record is then a
// name of it (a hard link), made where that file's record lies.

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "platform/file_status.h"
#include "platform/file_time.h"
#include "platform/folder_handle.h"

namespace platform {

class FileLock;

class PackFile {
 public:
  PackFile() = default;
  ~PackFile();
  PackFile(PackFile&& other) noexcept;
  PackFile& operator=(PackFile&& other) noexcept;
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  // Makes the file, without a name, in `folder` (readable and writable by
  // its owner only: it may hold the content of files that others may not
  // read). Fails with errc::not_supported where the file system or the
  // system makes no such file (Windows, a file system without O_TMPFILE).
  std::error_code Create(const FolderRef& folder);
  bool IsOpen() const { return fd_ >= 0; }

  // Reads into `buffer` from `offset` on; `count` is what was read, short
  // only at the end of the file.
  std::error_code Read(std::int64_t offset, std::span<std::byte> buffer, std::size_t& count) const;

  // Writes `bytes` at `offset`.
  std::error_code Write(std::int64_t offset, std::span<const std::byte> bytes);

  // Copies the regular file `from` whole to `offset`, as CopyFile copies
  // (file_copy.h): `copied` is its status when the copy began, and a file
  // whose status changed before the copy ended fails with
  // CopyError::SourceChanged. A file larger than `limit` bytes fails with
  // EFBIG, and nothing of it is written. It is read through `locked`, the
  // lock held on it (file_lock.h), where that is given and held; else `from`
  // is opened as CopyFile opens it.
  std::error_code CopyIn(const FilePlace& from, std::int64_t offset, std::int64_t limit,
                         FileStatus& copied, const FileLock* locked = nullptr);

  // Gives it the permission bits `mode` and the last-write time `time`.
  std::error_code SetModeAndTime(std::uint32_t mode, FileTime time);

  // Makes its content and attributes durable.
  std::error_code Flush();

  // Starts the write to disk of what it holds, durable or not: a hint that
  // lets a later flush of the file system wait less.
  void StartWriteBack();

  // Gives the file the name `place`, which must be in the folder it was made
  // in and free: EEXIST when a name is there. Not flushed (FlushFolder,
  // folder.h).
  std::error_code Link(const FilePlace& place);

  // Its status, read from the open file.
  std::error_code Status(FileStatus& out) const;

  // Closes it; unnamed, it is gone.
  void Close();

 private:
  int fd_ = -1;
  std::string folder_;  // its folder's path, for the observer
};

}  // namespace platform
