#include "platform/folder_handle.h"

#include <windows.h>

#include <utility>

#include "platform/folder.h"
#include "platform/win32/win32_util.h"

namespace platform {

FolderHandle::~FolderHandle() {
  if (IsOpen()) ::CloseHandle(win32::AsHandle(handle_));
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)),
      path_(std::move(other.path_)),
      status_(other.status_) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) ::CloseHandle(win32::AsHandle(handle_));
    handle_ = std::exchange(other.handle_, kNone);
    path_ = std::move(other.path_);
    status_ = other.status_;
  }
  return *this;
}

namespace {

// Opens the folder `path` for its attributes, shared for reading and
// writing but not for deletion: while the handle is held, the folder can be
// neither renamed nor removed, so its path keeps naming it. A reparse point
// is opened as itself when `follow` is false.
HANDLE OpenFolderHandle(const std::string& path, bool follow, std::error_code& error) {
  std::wstring wide;
  if ((error = win32::SystemPath(path, wide))) return INVALID_HANDLE_VALUE;
  const HANDLE handle = ::CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (handle == INVALID_HANDLE_VALUE) error = win32::OpenError(wide);
  return handle;
}

}  // namespace

std::error_code FolderHandle::Adopt(std::intptr_t handle, std::string path, FolderRef& out,
                                    const FileStatus* expected) {
  const HANDLE h = win32::AsHandle(handle);
  BY_HANDLE_FILE_INFORMATION info;
  std::error_code error;
  if (::GetFileInformationByHandle(h, &info) == 0) error = win32::LastError();
  FileStatus status;
  if (!error) {
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                                    : FileKind::Other;
    status.device = info.dwVolumeSerialNumber;
    status.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    status.lastWrite = win32::FromFileTime(info.ftLastWriteTime);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      error = win32::Errno(ELOOP);
    else if (status.kind != FileKind::Directory)
      error = win32::Errno(ENOTDIR);
    else if (expected != nullptr && !SameFile(status, *expected))
      error = FolderError::Replaced;
  }
  if (error) {
    ::CloseHandle(h);
    return error;
  }
  out = FolderRef(new FolderHandle(handle, std::move(path), status));
  return {};
}

std::error_code FolderHandle::Open(const std::string& path, FolderRef& out) {
  std::error_code error;
  const HANDLE handle = OpenFolderHandle(path, true, error);
  if (handle == INVALID_HANDLE_VALUE) return error;
  return Adopt(reinterpret_cast<std::intptr_t>(handle), path, out, nullptr);
}

// The folder above is held, so that `path`, which goes through it, names
// the name in it; the name itself is opened as it is, a reparse point
// refused.
std::error_code FolderHandle::OpenIn(const FolderRef& parent, const std::string& name,
                                     std::string path, FolderRef& out,
                                     const FileStatus* expected) {
  if (!parent || name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos)
    return win32::Errno(EINVAL);
  std::error_code error;
  const HANDLE handle = OpenFolderHandle(path, false, error);
  if (handle == INVALID_HANDLE_VALUE) return error;
  return Adopt(reinterpret_cast<std::intptr_t>(handle), std::move(path), out, expected);
}

std::error_code PlaceOf(const std::string& path, FilePlace& out, const FolderRef* held) {
  const std::size_t last = win32::LastSeparator(path);
  std::string name = last == std::string::npos ? path : path.substr(last + 1);
  FolderRef folder;
  if (name.empty() || name == "." || name == "..") {
    if (auto error = FolderHandle::Open(path, folder)) return error;
    out = {std::move(folder), ".", path, LinkAtName::Followed};
    return {};
  }
  const std::string folderPath = FolderOf(path);
  if (auto error = FolderHandle::Open(folderPath, folder)) return error;
  // The handle held already, when the path still leads to its folder.
  if (held != nullptr && *held && (*held)->Path() == folderPath &&
      SameFile(folder->Status(), (*held)->Status()))
    folder = *held;
  out = {std::move(folder), std::move(name), path, LinkAtName::Followed};
  return {};
}

}  // namespace platform
