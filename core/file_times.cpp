/*
 * Passes local date-times through a packed MS-DOS value and back in both directions, so reading
 * and writing drop what that format cannot hold by the same means.
 */
#include "core/file_times.h"

#include "platform/file_time.h"
#include "platform/local_time.h"

namespace blankfill {

DateTime ReadFileTime(const platform::FilePlace& place) {
  platform::FileTime time;
  if (platform::GetLastWriteTime(place, time)) return 0;
  return DateTimeOfFileTime(time);
}

DateTime DateTimeOfFileTime(const platform::FileTime& time) {
  const CivilTime local = CivilFromSeconds(platform::UtcToLocal(time.seconds));
  const auto unpacked = UnpackDosDateTime(PackReadTime(local));
  return unpacked ? DateTimeFromCivil(*unpacked) : 0;
}

bool WriteFileTime(const platform::FilePlace& place, DateTime time) {
  if (!IsDateTimeInRange(time)) return false;
  const auto unpacked = UnpackDosDateTime(PackWriteTime(time));
  // Ends as a success with the file untouched, since the value is a date-time but cannot be
  // packed.
  if (!unpacked) return true;
  // Whether the system took the time is, by contract, not reported.
  (void)platform::SetLastWriteTime(place, {platform::LocalToUtc(SecondsFromCivil(*unpacked)), 0});
  return true;
}

}  // namespace blankfill
