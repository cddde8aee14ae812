#include "platform/local_time.h"

#include <windows.h>

#include "platform/win32/win32_util.h"

namespace platform {
namespace {

// The system's conversion of the current time gives the offset in force
// now; it is taken once and kept, as the contract asks.
std::int64_t ProcessOffset() {
  static const std::int64_t offset = [] {
    FILETIME utc;
    FILETIME local;
    ::GetSystemTimeAsFileTime(&utc);
    if (::FileTimeToLocalFileTime(&utc, &local) == 0) return std::int64_t{0};
    const FileTime a = win32::FromFileTime(utc);
    const FileTime b = win32::FromFileTime(local);
    // Offsets are whole minutes; the nanoseconds of both are the same.
    return b.seconds - a.seconds;
  }();
  return offset;
}

}  // namespace

std::int64_t UtcToLocal(std::int64_t utcSeconds) { return utcSeconds + ProcessOffset(); }

std::int64_t LocalToUtc(std::int64_t localSeconds) { return localSeconds - ProcessOffset(); }

}  // namespace platform
