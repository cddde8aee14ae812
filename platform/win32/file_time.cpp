#include "platform/file_time.h"

#include <windows.h>

#include "platform/folder_handle.h"
#include "platform/win32/win32_util.h"

namespace platform {

std::error_code GetLastWriteTime(const FilePlace& place, FileTime& out) {
  if (!place.IsSet()) return win32::Errno(EBADF);
  const std::string& path = place.shown;
  win32::Handle handle;
  if (auto error = win32::OpenForAttributes(path, handle)) return error;
  if (auto fault = CheckFault("GetFileTime")) return fault;
  FILETIME written;
  if (::GetFileTime(handle.get(), nullptr, nullptr, &written) == 0) return win32::LastError();
  out = win32::FromFileTime(written);
  return {};
}

// Opened for the attributes only, so that a read-only file takes a new time
// as it does on POSIX, and sharing reading and writing, so that a ByteFile
// of this process may hold the file open meanwhile. When one does, the time
// is set through the ByteFile's handle: Windows would stamp the file anew
// when that handle, which wrote to it, is closed.
std::error_code SetLastWriteTime(const FilePlace& place, FileTime time) {
  if (!place.IsSet()) return win32::Errno(EBADF);
  const std::string& path = place.shown;
  FILETIME written;
  if (!win32::ToFileTime(time, written)) return win32::Errno(EINVAL);
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(path, wide)) return error;
  win32::Handle handle(::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) return win32::OpenError(wide);
  if (auto fault = CheckFault("SetFileTime")) return fault;
  BY_HANDLE_FILE_INFORMATION identity;
  HANDLE target = handle.get();
  if (::GetFileInformationByHandle(handle.get(), &identity) != 0) {
    const HANDLE open = win32::OpenFileLike(identity);
    if (open != INVALID_HANDLE_VALUE) target = open;
  }
  if (::SetFileTime(target, nullptr, nullptr, &written) == 0) return win32::LastError();
  return {};
}

}  // namespace platform
