#pragma once

// A file is its folder's handle and its name.
//
// A path is looked up again each time it is used, folder by folder, as the
// folders stand at that moment: between two steps of a job another process
// can rename a folder and put a link in its place, and the second step then
// lands in another folder, outside what the user named. So every service of
// this layer that reads, writes, makes or removes a file takes a FilePlace:
// a folder held open (a FolderHandle) and a name in it, and reaches the file
// through that handle (openat, fstatat, renameat, linkat, unlinkat,
// utimensat on POSIX). A path is kept beside, for messages and the observer
// (fault_injection.h) only.
//
// POSIX: the folder's descriptor, open for reading (O_DIRECTORY, O_CLOEXEC;
// O_PATH where it may only be searched, which cannot be flushed or listed).
//
// Windows: a folder's HANDLE, opened with FILE_FLAG_BACKUP_SEMANTICS and
// FILE_FLAG_OPEN_REPARSE_POINT, refused when it is a reparse point, and
// held without FILE_SHARE_DELETE: while it is held no one can rename or
// remove that folder, nor, on NTFS, any folder above it that holds it, so
// its path names that very folder until the handle is closed, and the
// layer's calls use the path. (Wine keeps no such rule: there a folder held
// can still be renamed.)

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_status.h"

namespace platform {

class FolderHandle;

// A folder's own refusal: the folder at a name is not the one that was
// listed there (another folder took its name since). Compares equal to
// FolderError::Replaced.
enum class FolderError { Replaced = 1 };
const std::error_category& FolderCategory();
inline std::error_code make_error_code(FolderError error) {
  return {static_cast<int>(error), FolderCategory()};
}

// Folders are shared: every file of a folder holds it, and it is closed with
// the last of them.
using FolderRef = std::shared_ptr<const FolderHandle>;

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  bool IsOpen() const { return handle_ != kNone; }
  // The system's handle: a descriptor, or a HANDLE as an integer.
  std::intptr_t Native() const { return handle_; }
  // The path it was opened by, for messages.
  const std::string& Path() const { return path_; }
  // Its identity (device and inode; on Windows volume and file index) and
  // kind as opened.
  const FileStatus& Status() const { return status_; }

  // Opens the folder that `path` names, following links in it and at its
  // end: a folder the user named. ENOTDIR when it is no folder.
  static std::error_code Open(const std::string& path, FolderRef& out);

  // Opens the folder `name` (one name, no separator) in `parent`, never
  // through a link: ELOOP when a link (on Windows any reparse point) is
  // there, ENOTDIR when it is no folder. Where the kernel has openat2, with
  // RESOLVE_NO_SYMLINKS and RESOLVE_BENEATH; else openat with O_NOFOLLOW.
  // `path` is what messages call it. When `expected` is given, a folder
  // that is not that one (SameFile) fails with FolderError::Replaced.
  static std::error_code OpenIn(const FolderRef& parent, const std::string& name, std::string path,
                                FolderRef& out, const FileStatus* expected = nullptr);

 private:
  static constexpr std::intptr_t kNone = -1;
  FolderHandle(std::intptr_t handle, std::string path, FileStatus status)
      : handle_(handle), path_(std::move(path)), status_(status) {}
  // Takes the open `handle` into `out` once it is checked: a folder, and
  // `expected` when that is given; closes it otherwise.
  static std::error_code Adopt(std::intptr_t handle, std::string path, FolderRef& out,
                               const FileStatus* expected);

  std::intptr_t handle_ = kNone;
  std::string path_;
  FileStatus status_;
};

// Whether a link at a place's name is followed: a file the user named may
// be a link to the file meant; a file found in a folder is a regular file,
// and a link in its place since is refused (ELOOP).
enum class LinkAtName { Followed, Refused };

// A file's place: its folder, held open, and its name there.
struct FilePlace {
  FolderRef folder;
  std::string name;   // one name, no separator
  std::string shown;  // its path, for messages and the observer only
  LinkAtName link = LinkAtName::Followed;

  bool IsSet() const { return folder != nullptr; }
};

// The place of the file that `path` names, as a user names it: its folder
// (the part before its last separator, "." for a bare name) opened now,
// following links, and its last name, followed when it is a link. A path
// ending in a separator, or in "." or "..", names a folder: its place is
// the name "." in that folder, which no file operation takes for a file.
// Where `held` is given and `path`'s folder, by the same path, is that
// folder still (SameFile), `held` is taken in place of a new handle: the
// files of one folder, named one after another, share one.
std::error_code PlaceOf(const std::string& path, FilePlace& out, const FolderRef* held = nullptr);

// The file `name` beside `place`, in the same folder, shown as `place`'s
// path with its name replaced; a link at that name is never followed.
FilePlace Beside(const FilePlace& place, std::string name);

// The file `name` in `folder`, shown as `shown`; a link there is followed
// only when `link` says so.
FilePlace PlaceIn(const FolderRef& folder, std::string name, std::string shown,
                  LinkAtName link = LinkAtName::Refused);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::FolderError> : std::true_type {};
