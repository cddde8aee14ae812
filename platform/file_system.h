#pragma once

// Making a whole file system durable at once.

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/folder_handle.h"

namespace platform {

// True where FileSystemFlush is offered (Linux); false on Windows, which has
// no such flush for a program without administrator rights: there a caller
// keeps flushing each file itself (ByteFile::Flush), and the layer's staged
// files are flushed and moved written through, one by one.
bool FileSystemFlushAvailable();

// One file system, held open so that it can be made durable at once: one
// wait for many files (Linux's syncfs). Owns a handle while open, and
// closes it when it is destroyed or moved from.
class FileSystemFlush {
 public:
  FileSystemFlush() = default;
  ~FileSystemFlush();
  FileSystemFlush(FileSystemFlush&& other) noexcept;
  FileSystemFlush& operator=(FileSystemFlush&& other) noexcept;
  FileSystemFlush(const FileSystemFlush&) = delete;
  FileSystemFlush& operator=(const FileSystemFlush&) = delete;

  // Opens the file system that holds `folder`, through its handle.
  // Write errors on it are reported by Flush from this point on, so a
  // caller opens it before the writes it will flush. ENOSYS where
  // FileSystemFlushAvailable() is false.
  std::error_code Open(const FolderHandle& folder);

  // Makes durable everything changed before this call on the file system:
  // the content, size, permissions and times of every file, and every name
  // made, renamed or removed, as a Flush of each file and a FlushFolder of
  // each folder would. Fails with the first error met in writing any file
  // of it to disk since Open or the last Flush (Linux 5.8 and later), so
  // that a lost write is heard of as a file's own flush would report it.
  // The observer is told of a FlushFileSystem with the folder's path.
  std::error_code Flush();

 private:
  std::string path_;
  std::intptr_t handle_ = -1;
};

}  // namespace platform
