#pragma once

// Helpers shared by the POSIX implementation files; not part of the
// platform interface.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fault_injection.h"
#include "platform/file_owner.h"
#include "platform/file_status.h"
#include "platform/folder_handle.h"

namespace platform::posix {

inline std::error_code LastErrno() { return {errno, std::system_category()}; }

inline std::error_code Errno(int code) { return {code, std::system_category()}; }

inline FileStatus ToFileStatus(const struct stat& st) {
  FileStatus out;
  out.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
             : S_ISDIR(st.st_mode) ? FileKind::Directory
                                   : FileKind::Other;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.lastWrite = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
  out.lastChange = {static_cast<std::int64_t>(st.st_ctim.tv_sec),
                    static_cast<std::int32_t>(st.st_ctim.tv_nsec)};
  out.permissions = static_cast<std::uint32_t>(st.st_mode & 0777);
  return out;
}

inline FileOwner ToFileOwner(const struct stat& st) { return {std::to_string(st.st_uid)}; }

// fstat() of an open descriptor, through the fault seam; `owner`, when
// given, is set to the file's owner as well.
inline std::error_code StatDescriptor(int fd, FileStatus& out, FileOwner* owner = nullptr) {
  if (auto fault = CheckFault("fstat")) return fault;
  struct stat st;
  if (::fstat(fd, &st) != 0) return LastErrno();
  out = ToFileStatus(st);
  if (owner != nullptr) *owner = ToFileOwner(st);
  return {};
}

// The descriptor of a place's folder (-1 for a place not set, which every
// call refuses with EBADF), and the flags that keep a link at its
// name from being followed where it must not be.
inline int FolderFd(const FilePlace& place) {
  return place.folder ? static_cast<int>(place.folder->Native()) : -1;
}
inline int NoFollow(const FilePlace& place) {
  return place.link == LinkAtName::Refused ? O_NOFOLLOW : 0;
}
inline int AtNoFollow(const FilePlace& place) {
  return place.link == LinkAtName::Refused ? AT_SYMLINK_NOFOLLOW : 0;
}

// Why a file of this status cannot be read or written as a byte file.
inline std::error_code NotRegular(const FileStatus& status) {
  return Errno(status.kind == FileKind::Directory ? EISDIR : EINVAL);
}

}  // namespace platform::posix
