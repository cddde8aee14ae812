#pragma once

// Local time and back.
//
// Local time here is a count of seconds since 1970-01-01 00:00:00 on the
// local wall clock. Both directions use one offset from UTC: the one in force
// in the process's time zone when either function is first called, kept for
// the life of the process (on Windows: FileTimeToLocalFileTime of the time
// then). That is how Windows converts file times (with the
// offset in force now, not the one at the converted date), and it makes the
// round trip UTC -> local -> UTC exact for every instant, the hour that
// repeats when clocks go back included, and even when the clocks change
// while the program runs. The price: a time from the other half of the year
// reads an hour off the wall clock of its day. Converting with the offset of
// each date instead cannot tell the two passes of a repeated hour apart, and
// gives one of them back an hour off.

#include <cstdint>

namespace platform {

std::int64_t UtcToLocal(std::int64_t utcSeconds);
std::int64_t LocalToUtc(std::int64_t localSeconds);

}  // namespace platform
