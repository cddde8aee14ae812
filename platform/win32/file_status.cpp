#include "platform/file_status.h"

#include <windows.h>

#include "platform/win32/win32_util.h"

namespace platform {

// The identity needs a handle: one is opened for no access but the
// attributes, with all sharing, which reads no data and waits for nothing.
// FILE_FLAG_BACKUP_SEMANTICS lets it open a folder too.
std::error_code GetFileStatus(const std::string& path, FileStatus& out) {
  if (auto fault = CheckFault("CreateFileA")) return fault;
  win32::Handle handle(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsValid()) return win32::LastError();
  return win32::StatHandle(handle.get(), out);
}

}  // namespace platform
