/*
 * Guards a file with an exclusive lock on a single byte, held through an open handle. Lock opens
 * the file, takes its status, locks the byte and only then stores the handle in handle_. Status
 * and ReadAt work through that same handle and fail with bad_file_descriptor when there is none.
 * Unlock gives up both the byte and the handle.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/win32/win32_util.h"

namespace platform {
namespace {

// The locked byte: far beyond the end of any file a volume can hold, and
// below 2^63, which the system's signed offsets cannot pass.
constexpr std::uint64_t kLockOffset = (std::uint64_t{1} << 63) - 16;

// Lock and Unlock both take the range from here, since UnlockFileEx must name exactly the bytes
// that were locked. The offset 0x7FFFFFFFFFFFFFF0 splits into Offset 0xFFFFFFF0 and OffsetHigh
// 0x7FFFFFFF.
OVERLAPPED LockedRange() {
  OVERLAPPED range{};
  range.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFF);
  range.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  return range;
}

}  // namespace

std::error_code FileLock::Lock(const FilePlace& place, FileStatus* locked) {
  const std::string& path = place.shown;
  // An earlier lock goes first, so a failure further down leaves none held.
  Unlock();
  std::wstring wide;
  if (auto error = win32::SystemPath(path, wide)) return error;
  win32::Handle handle(::CreateFileW(wide.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) return win32::OpenError(wide);
  FileStatus status;
  if (auto error = win32::StatHandle(handle.get(), status)) return error;
  if (auto fault = CheckFault("LockFileEx")) return fault;
  OVERLAPPED range = LockedRange();
  if (::LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &range) == 0) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) return LockError::Held;
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
      return {static_cast<int>(error), std::system_category()};
    // No locks here: go on without one.
    if (locked != nullptr) *locked = status;
    // Success without a lock: handle_ stays kNone, so Status and ReadAt will report
    // bad_file_descriptor.
    return {};
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle.Release());
  if (locked != nullptr) *locked = status;
  return {};
}

std::error_code FileLock::Status(FileStatus& out) const {
  if (handle_ == kNone) return std::make_error_code(std::errc::bad_file_descriptor);
  return win32::StatHandle(reinterpret_cast<HANDLE>(handle_), out);
}

// Reads until the buffer is full or the file ends, so a short count with no error means the end.
// With 10 bytes in the file, offset 4 and a buffer of 8, the first read gives 6, the next starts
// at 10 and stops the loop. After an error, count still tells the bytes read before it.
std::error_code FileLock::ReadAt(std::int64_t offset, std::span<std::byte> buffer,
                                 std::size_t& count) const {
  count = 0;
  if (handle_ == kNone) return std::make_error_code(std::errc::bad_file_descriptor);
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  while (count < buffer.size()) {
    if (auto fault = CheckFault("ReadFile")) return fault;
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + count;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - count, 1u << 30));
    DWORD got = 0;
    if (::ReadFile(handle, buffer.data() + count, want, &got, &where) == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return {static_cast<int>(error), std::system_category()};
    }
    if (got == 0) break;
    count += got;
  }
  return {};
}

void FileLock::Unlock() {
  if (handle_ == kNone) return;
  // Cleared before the release, so a second Unlock returns at once.
  const HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, kNone));
  // Released at once, where the close alone would leave it to the system's
  // own time.
  OVERLAPPED range = LockedRange();
  ::UnlockFileEx(handle, 0, 1, 0, &range);
  ::CloseHandle(handle);
}

std::size_t MaxHeldLocks() { return SIZE_MAX; }

void ReserveDescriptors(std::size_t) {}

void RaiseDescriptorLimit(std::size_t) {}

}  // namespace platform
