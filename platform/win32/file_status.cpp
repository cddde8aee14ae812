#include "platform/file_status.h"

#include <windows.h>

#include "platform/folder_handle.h"
#include "platform/win32/win32_util.h"

namespace platform {

// The identity needs a handle: one opened for the attributes alone.
std::error_code GetFileStatus(const FilePlace& place, FileStatus& out) {
  if (!place.IsSet()) return win32::Errno(EBADF);
  win32::Handle handle;
  if (auto error = win32::OpenForAttributes(place.shown, handle)) return error;
  return win32::StatHandle(handle.get(), out);
}

}  // namespace platform
