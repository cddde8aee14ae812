#pragma once

// Helpers shared by the Win32 implementation files; not part of the
// platform interface.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/file_owner.h"
#include "platform/file_status.h"
#include "platform/win32/wide_path.h"

namespace platform::win32 {

// A failure the system reported: GetLastError() in the system category,
// which the C++ library maps onto std::errc (ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND compare equal to no_such_file_or_directory,
// ERROR_ACCESS_DENIED to permission_denied, and so on).
inline std::error_code LastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// A refusal of the layer's own (read-only, not a regular file, not open),
// for which Windows has no code of its own: an errno value in the generic
// category, so that it compares, and reads, as on POSIX.
inline std::error_code Errno(int code) { return {code, std::generic_category()}; }

inline std::int64_t AsInteger(HANDLE handle) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle));
}

inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Owns a HANDLE for the length of one operation.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (IsValid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Takes `handle` in place of the one held, which is closed.
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (IsValid()) ::CloseHandle(handle_);
    handle_ = handle;
  }
  // Gives the handle up to the caller, who closes it.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes now and reports the outcome; the handle is released either way.
  std::error_code Close() {
    std::error_code error = CheckFault("CloseHandle");
    if (::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) == 0 && !error)
      error = LastError();
    return error;
  }

 private:
  HANDLE handle_;
};

// Opens `path` for no access but its attributes, with all sharing: reads
// no data and waits for nothing. FILE_FLAG_BACKUP_SEMANTICS lets it open a
// folder too.
inline std::error_code OpenForAttributes(const std::string& path, Handle& out) {
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wide;
  if (auto error = SystemPath(path, wide)) return error;
  out.Reset(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return out.IsValid() ? std::error_code{} : LastError();
}

// 100 ns steps between 1601-01-01 and 1970-01-01, the two epochs.
inline constexpr std::int64_t kEpochDifference = 116444736000000000;

inline FileTime FromFileTime(const FILETIME& time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
      kEpochDifference;
  std::int64_t seconds = ticks / 10'000'000;
  std::int64_t rest = ticks % 10'000'000;
  if (rest < 0) {
    rest += 10'000'000;
    --seconds;
  }
  return {seconds, static_cast<std::int32_t>(rest * 100)};
}

// False for an instant before 1601, which Windows cannot hold. Nanoseconds
// are cut to the 100 ns that Windows keeps.
inline bool ToFileTime(const FileTime& time, FILETIME& out) {
  if (time.seconds < -kEpochDifference / 10'000'000) return false;
  const auto ticks =
      static_cast<std::uint64_t>(time.seconds * 10'000'000 + time.nanoseconds / 100 + kEpochDifference);
  out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

// The attributes that stand for the permission bits: read-only or not.
inline std::uint32_t PermissionsOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

// The status of an open handle, and its attributes when `attributes` is
// given. A device (NUL, CON, a pipe) is Other, told by its type before
// anything else is asked of it.
inline std::error_code StatHandle(HANDLE handle, FileStatus& out, DWORD* attributes = nullptr) {
  if (auto fault = CheckFault("GetFileInformationByHandle")) return fault;
  ::SetLastError(NO_ERROR);
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return LastError();
    out = FileStatus{};
    out.kind = FileKind::Other;
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) == 0) return LastError();
  FileStatus status;
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory
                                                                        : FileKind::Regular;
  status.device = info.dwVolumeSerialNumber;
  status.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  status.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) |
                                          info.nFileSizeLow);
  status.lastWrite = FromFileTime(info.ftLastWriteTime);
  // The change time, which BY_HANDLE_FILE_INFORMATION does not hold.
  FILE_BASIC_INFO basic;
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0)
    return LastError();
  FILETIME changed;
  changed.dwLowDateTime = static_cast<DWORD>(basic.ChangeTime.QuadPart & 0xFFFFFFFF);
  changed.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart) >> 32);
  status.lastChange = FromFileTime(changed);
  status.permissions = PermissionsOf(info.dwFileAttributes);
  out = status;
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return {};
}

// Why a file of this status cannot be read or written as a byte file.
inline std::error_code NotRegular(const FileStatus& status) {
  return Errno(status.kind == FileKind::Directory ? EISDIR : EINVAL);
}

// The owner of the file open as `handle`, which must have READ_CONTROL
// access (GENERIC_READ includes it), through GetSecurityInfo: its SID in
// string form, or empty where the file system keeps no owner.
std::error_code OwnerOfHandle(HANDLE handle, FileOwner& out);

// Where the last "\", "/" or ":" of `path` stands, or npos: "\" and "/"
// both separate on Windows and ":" ends a drive. Paths are UTF-8, where no
// byte of a character beyond ASCII is one of them.
inline std::size_t LastSeparator(const std::string& path) {
  return path.find_last_of("\\/:");
}

// The error of a failed CreateFileW on `path` (as SystemPath gave it).
// Windows refuses to open a folder as a file with "access denied"; that is
// told apart, as on POSIX.
inline std::error_code OpenError(const std::wstring& path) {
  const std::error_code error = LastError();
  if (error.value() == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return Errno(EISDIR);
  }
  return error;
}

// The handles of this process's open ByteFiles. Windows stamps a file's
// last-write time anew when a handle that wrote to it is closed, unless
// the time was set through that very handle; SetLastWriteTime finds the
// handle here and sets the time through it. Process-wide, and not meant for
// concurrent use, like the fault seam.
void RegisterOpenFile(HANDLE handle);
void UnregisterOpenFile(HANDLE handle);
// The open ByteFile handle on the file `identity` describes, or
// INVALID_HANDLE_VALUE.
HANDLE OpenFileLike(const BY_HANDLE_FILE_INFORMATION& identity);

}  // namespace platform::win32
