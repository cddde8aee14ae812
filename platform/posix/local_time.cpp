/*
 * Converts seconds between UTC and local time by one offset, taken at the first call and kept
 * while the process runs. A date in the other half of the daylight saving year gets today's offset
 * too, which keeps both directions exact inverses.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {
namespace {

std::int64_t ProcessOffset() {
  static const std::int64_t offset = [] {
    ::tzset();
    const std::time_t now = std::time(nullptr);
    struct tm local;
    return ::localtime_r(&now, &local) != nullptr ? std::int64_t{local.tm_gmtoff}
                                                 : std::int64_t{0};
  }();
  return offset;
}

}  // namespace

std::int64_t UtcToLocal(std::int64_t utcSeconds) { return utcSeconds + ProcessOffset(); }

std::int64_t LocalToUtc(std::int64_t localSeconds) { return localSeconds - ProcessOffset(); }

}  // namespace platform
