#include "platform/byte_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32/win32_util.h"

namespace platform {
namespace win32 {
namespace {
std::vector<HANDLE> openFiles;
}  // namespace

void RegisterOpenFile(HANDLE handle) { openFiles.push_back(handle); }

void UnregisterOpenFile(HANDLE handle) { std::erase(openFiles, handle); }

HANDLE OpenFileLike(const BY_HANDLE_FILE_INFORMATION& identity) {
  for (const HANDLE handle : openFiles) {
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(handle, &info) != 0 &&
        info.dwVolumeSerialNumber == identity.dwVolumeSerialNumber &&
        info.nFileIndexHigh == identity.nFileIndexHigh && info.nFileIndexLow == identity.nFileIndexLow)
      return handle;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace win32

namespace {
// Closes an open ByteFile's handle and forgets it.
void CloseOpen(std::intptr_t handle) {
  win32::UnregisterOpenFile(win32::AsHandle(handle));
  ::CloseHandle(win32::AsHandle(handle));
}
}  // namespace

using win32::AsHandle;
using win32::Errno;
using win32::LastError;

ByteFile::~ByteFile() {
  if (IsOpen()) CloseOpen(handle_);
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : place_(std::move(other.place_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      position_(other.position_),
      writeBackFrom_(other.writeBackFrom_),
      error_(other.error_) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseOpen(handle_);
    place_ = std::move(other.place_);
    handle_ = std::exchange(other.handle_, kNoHandle);
    position_ = other.position_;
    writeBackFrom_ = other.writeBackFrom_;
    error_ = other.error_;
  }
  return *this;
}

void ByteFile::Bind(FilePlace place) {
  if (IsOpen()) CloseOpen(std::exchange(handle_, kNoHandle));
  place_ = std::move(place);
  error_.clear();
}

std::error_code ByteFile::Record(std::error_code error) {
  if (error) error_ = error;
  return error;
}

// Both opens take read and write access and share reading and writing, so
// that the time can be set by path while the file is open; they open
// existing files only. `flags` is unused: the access is the same for both.
// What was opened is checked as on POSIX: a device or a folder is refused,
// and so is a read-only file, whatever the caller's rights.
// `flags` is the access wanted: GENERIC_READ, with GENERIC_WRITE or not.
std::error_code ByteFile::Open(int flags, FileStatus* opened) {
  if (IsOpen()) return Record(Errno(EBUSY));
  if (!IsBound()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("CreateFileW")) return Record(fault);
  std::wstring wide;
  if (auto error = win32::SystemPath(place_.shown, wide)) return Record(error);
  // A file found in a folder is opened as it is, a reparse point in its
  // place refused; a file the user named may be one, and is followed.
  const bool refuseLink = place_.link == LinkAtName::Refused;
  const bool writing = (static_cast<DWORD>(flags) & GENERIC_WRITE) != 0;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (writing ? 0 : FILE_SHARE_DELETE);
  const HANDLE handle = ::CreateFileW(wide.c_str(), static_cast<DWORD>(flags), share, nullptr,
                                      OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL |
                                          (refuseLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Record(win32::OpenError(wide));
  FileStatus status;
  DWORD attributes = 0;
  std::error_code error = win32::StatHandle(handle, status, &attributes);
  if (!error && refuseLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) error = Errno(ELOOP);
  if (!error && status.kind != FileKind::Regular) error = win32::NotRegular(status);
  if (!error && writing && status.ReadOnly()) error = Errno(EACCES);
  if (error) {
    ::CloseHandle(handle);
    return Record(error);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  win32::RegisterOpenFile(handle);
  position_ = writeBackFrom_ = 0;
  if (opened != nullptr) *opened = status;
  Observe({.kind = Operation::Kind::Open, .path = place_.shown, .handle = handle_});
  return {};
}

constexpr int kReadWrite = static_cast<int>(GENERIC_READ | GENERIC_WRITE);

std::error_code ByteFile::OpenForUpdate() { return Open(kReadWrite); }

std::error_code ByteFile::OpenForWriting(FileStatus* opened) { return Open(kReadWrite, opened); }

std::error_code ByteFile::OpenForReading(FileStatus* opened) {
  return Open(static_cast<int>(GENERIC_READ), opened);
}

std::error_code ByteFile::SetEnd() {
  if (!IsOpen()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("SetEndOfFile")) return Record(fault);
  LARGE_INTEGER at;
  at.QuadPart = position_;
  if (::SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN) == 0 ||
      ::SetEndOfFile(AsHandle(handle_)) == 0)
    return Record(LastError());
  Observe({.kind = Operation::Kind::SetSize, .path = place_.shown, .handle = handle_, .length = position_});
  return {};
}

// Windows clones blocks only on ReFS, where a write over a cloned block is
// cheap as it is: the pass has no use for knowing.
bool ByteFile::SharesBlocks() { return false; }

std::int64_t ByteFile::Size() {
  if (!IsOpen()) {
    Record(Errno(EBADF));
    return -1;
  }
  if (Record(CheckFault("GetFileSizeEx"))) return -1;
  LARGE_INTEGER size;
  if (::GetFileSizeEx(AsHandle(handle_), &size) == 0) {
    Record(LastError());
    return -1;
  }
  return size.QuadPart;
}

std::error_code ByteFile::Read(std::span<std::byte> buffer, std::size_t& count) {
  count = 0;
  if (!IsOpen()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("ReadFile")) return Record(fault);
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), DWORD{1} << 30));
  DWORD got = 0;
  if (::ReadFile(AsHandle(handle_), buffer.data(), wanted, &got, nullptr) == 0)
    return Record(LastError());
  count = got;
  position_ += got;
  return {};
}

std::error_code ByteFile::Write(std::span<const std::byte> bytes) {
  if (!IsOpen()) return Record(Errno(EBADF));
  while (!bytes.empty()) {
    if (auto fault = CheckFault("WriteFile")) return Record(fault);
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    DWORD put = 0;
    if (::WriteFile(AsHandle(handle_), bytes.data(), wanted, &put, nullptr) == 0)
      return Record(LastError());
    if (put == 0) return Record(Errno(ENOSPC));
    const auto written = bytes.first(put);
    Observe({.kind = Operation::Kind::Write, .path = place_.shown, .handle = handle_,
             .offset = position_, .data = written});
    position_ += put;
    bytes = bytes.subspan(written.size());
  }
  return {};
}

std::error_code ByteFile::Status(FileStatus& out) {
  if (!IsOpen()) return Record(Errno(EBADF));
  return Record(win32::StatHandle(AsHandle(handle_), out));
}

std::error_code ByteFile::Owner(FileOwner& out) {
  if (!IsOpen()) return Record(Errno(EBADF));
  return Record(win32::OwnerOfHandle(AsHandle(handle_), out));
}

// Windows has no request to start writing a range back without waiting
// for it; its cache writes back on its own, and Flush waits for the rest.
std::error_code ByteFile::StartWriteBack() {
  if (!IsOpen()) return Record(Errno(EBADF));
  return {};
}

std::error_code ByteFile::Flush() {
  if (!IsOpen()) return Record(Errno(EBADF));
  if (auto fault = CheckFault("FlushFileBuffers")) return Record(fault);
  if (::FlushFileBuffers(AsHandle(handle_)) == 0) return Record(LastError());
  Observe({.kind = Operation::Kind::Flush, .path = place_.shown, .handle = handle_});
  return {};
}

std::error_code ByteFile::Close() {
  if (!IsOpen()) return Record(Errno(EBADF));
  const std::intptr_t handle = std::exchange(handle_, kNoHandle);
  // A failed CloseHandle still releases the handle; it is never retried.
  std::error_code error = CheckFault("CloseHandle");
  win32::UnregisterOpenFile(AsHandle(handle));
  if (::CloseHandle(AsHandle(handle)) == 0 && !error) error = LastError();
  Observe({.kind = Operation::Kind::Close, .path = place_.shown, .handle = handle});
  return Record(error);
}

}  // namespace platform
