#include "platform/byte_stream.h"

#include <algorithm>
#include <utility>

#include "platform/win32/win32_util.h"

namespace platform {
namespace {

using win32::Errno;
using win32::LastError;

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The console of the command prompt that started this program, which, being
// of the Windows subsystem, was given no standard handle when nothing was
// redirected: "CONIN$" or "CONOUT$" of it, opened once for the run; or of
// the console the program has already (ERROR_ACCESS_DENIED).
HANDLE ParentConsole(const wchar_t* name) {
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0 && GetLastError() != ERROR_ACCESS_DENIED)
    return INVALID_HANDLE_VALUE;
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// The most bytes one ReadFile or WriteFile moves: a console takes far less
// at once than a file or a pipe (older Windows fails larger ones with
// ERROR_NOT_ENOUGH_MEMORY).
DWORD MostAtOnce(HANDLE handle, std::size_t size) {
  const std::size_t most = IsConsole(handle) ? std::size_t{16} << 10 : std::size_t{1} << 30;
  return static_cast<DWORD>(size < most ? size : most);
}

HANDLE StandardHandle(DWORD which, const wchar_t* console) {
  const HANDLE handle = GetStdHandle(which);
  return Usable(handle) ? handle : ParentConsole(console);
}

}  // namespace

InputStream::~InputStream() {
  if (owned_ && handle_ != kNoHandle) CloseHandle(win32::AsHandle(handle_));
}

InputStream::InputStream(InputStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      owned_(std::exchange(other.owned_, false)) {}

InputStream& InputStream::operator=(InputStream&& other) noexcept {
  if (this != &other) {
    if (owned_ && handle_ != kNoHandle) CloseHandle(win32::AsHandle(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

InputStream InputStream::StandardInput() {
  static const HANDLE input = StandardHandle(STD_INPUT_HANDLE, L"CONIN$");
  InputStream stream;
  if (Usable(input)) stream.handle_ = reinterpret_cast<std::intptr_t>(input);
  return stream;
}

std::error_code InputStream::Open(const std::string& path) {
  *this = InputStream();
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(path, wide)) return error;
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, so that it is
  // told apart here, not refused as access denied.
  const HANDLE handle = CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::OpenError(wide);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return Errno(EISDIR);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  owned_ = true;
  return {};
}

std::error_code InputStream::Read(std::span<std::byte> buffer, std::size_t& count) {
  count = 0;
  if (handle_ == kNoHandle) return Errno(EBADF);
  if (auto fault = CheckFault("ReadFile")) return fault;
  DWORD got = 0;
  const HANDLE handle = win32::AsHandle(handle_);
  if (ReadFile(handle, buffer.data(), MostAtOnce(handle, buffer.size()), &got, nullptr) == 0) {
    // A pipe whose writer has closed it is at its end.
    if (GetLastError() == ERROR_BROKEN_PIPE) return {};
    return LastError();
  }
  // On a console that processes its input, a read that starts with Ctrl+Z
  // (a line typed as Ctrl+Z, Enter) is its end: Windows gives it as 0
  // bytes, Wine as the bytes themselves, which would leave the program
  // waiting for input that will not come.
  DWORD mode = 0;
  if (got > 0 && buffer[0] == std::byte{0x1A} && GetConsoleMode(handle, &mode) != 0 &&
      (mode & ENABLE_PROCESSED_INPUT) != 0)
    got = 0;
  count = got;
  return {};
}

bool InputStream::IsStandardOutput() const {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle_ == kNoHandle || !Usable(output)) return false;
  const HANDLE input = win32::AsHandle(handle_);
  BY_HANDLE_FILE_INFORMATION in, out;
  return GetFileType(input) == FILE_TYPE_DISK && GetFileType(output) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(input, &in) != 0 &&
         GetFileInformationByHandle(output, &out) != 0 &&
         in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

std::error_code WriteStandardOutput(std::span<const std::byte> bytes) {
  static const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE, L"CONOUT$");
  if (!Usable(output)) return Errno(EBADF);
  if (auto fault = CheckFault("WriteFile")) return fault;
  static const bool console = IsConsole(output);
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD ask = console ? MostAtOnce(output, bytes.size())
                              : static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (WriteFile(output, bytes.data(), ask, &put, nullptr) == 0) return LastError();
    if (put == 0) return Errno(EIO);
    bytes = bytes.subspan(put);
  }
  return {};
}

bool IsReaderGone(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == ERROR_BROKEN_PIPE || error.value() == ERROR_NO_DATA);
}

}  // namespace platform
