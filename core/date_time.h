#pragma once

// The date-time value and the MS-DOS packed date and time through which
// every file time passes. Pure functions, no file system.

#include <cstdint>
#include <optional>

namespace blankfill {

// Days since 1899-12-30 00:00 local time, the time of day as the fraction.
// 0 stands for "no time".
using DateTime = double;

// A local calendar date and time of day.
struct CivilTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// The MS-DOS format: the date in the upper 16 bits (day in bits 0-4, month
// in 5-8, year - 1980 in 9-15), the time in the lower 16 (seconds / 2 in
// 0-4, minutes in 5-10, hours in 11-15). It holds even seconds only.
using DosDateTime = std::uint32_t;

// What reading a time gives when it cannot be packed.
inline constexpr DosDateTime kDosInvalid = 0xFFFFFFFF;

// Local seconds since 1970-01-01 00:00 and the calendar, both ways.
CivilTime CivilFromSeconds(std::int64_t seconds);
std::int64_t SecondsFromCivil(const CivilTime& time);

// Packs a file's time as it is read: seconds halved and rounded down,
// milliseconds dropped; kDosInvalid for years outside 1980 to 2107.
DosDateTime PackReadTime(const CivilTime& time);

// Packs a date-time as it is written: 0 when its year lies outside 1980 to
// 2099, seconds halved and rounded down, fractions of a second dropped.
// Needs a value within IsDateTimeInRange.
DosDateTime PackWriteTime(DateTime value);

// The calendar value of a packed date and time, or nothing when it is not a
// valid one (month 0 or above 12, day 0 or past the month's end, hours above
// 23, minutes or seconds above 59). kDosInvalid and 0 are never valid.
std::optional<CivilTime> UnpackDosDateTime(DosDateTime packed);

// Date-time and calendar, both ways. CivilFromDateTime rounds to the
// nearest millisecond; it needs a value within years 1 to 9999
// (IsDateTimeInRange).
DateTime DateTimeFromCivil(const CivilTime& time);
CivilTime CivilFromDateTime(DateTime value);
bool IsDateTimeInRange(DateTime value);

}  // namespace blankfill
