#include "core/date_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace blankfill {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMillisecondsPerDay = kSecondsPerDay * 1000;

// Days from 1970-01-01 to 1899-12-30, the date-time's day 0.
constexpr std::int64_t kDateTimeEpochDays = -25569;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The Gregorian calendar repeats every 400 years, which hold this many days.
constexpr std::int64_t kDaysPer400Years = 146097;

// Days since 1970-01-01 of a proleptic Gregorian date, and back, by the
// standard calendar. std::chrono::year holds the years -32767 to 32767
// only, so each date is first moved by whole 400-year cycles into the
// cycle that starts in 1970, and the cycles are added back: exact for every
// year an int holds (a file time may lie far outside the years a date-time
// or a packed time can show, and must still be told apart from them).
std::int64_t DaysFromCivil(int year, int month, int day) {
  using namespace std::chrono;
  const std::int64_t cycles = FloorDiv(std::int64_t{year} - 1970, 400);
  const year_month_day date{std::chrono::year{static_cast<int>(year - cycles * 400)},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  return sys_days{date}.time_since_epoch().count() + cycles * kDaysPer400Years;
}

void CivilFromDays(std::int64_t days, CivilTime& out) {
  using namespace std::chrono;
  const std::int64_t cycles = FloorDiv(days, kDaysPer400Years);
  const year_month_day date{sys_days{std::chrono::days{days - cycles * kDaysPer400Years}}};
  const std::int64_t year = static_cast<int>(date.year()) + cycles * 400;
  out.year = static_cast<int>(std::clamp<std::int64_t>(year, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
  out.month = static_cast<int>(static_cast<unsigned>(date.month()));
  out.day = static_cast<int>(static_cast<unsigned>(date.day()));
}

void SetTimeOfDay(std::int64_t seconds, CivilTime& out) {
  out.hour = static_cast<int>(seconds / 3600);
  out.minute = static_cast<int>(seconds / 60 % 60);
  out.second = static_cast<int>(seconds % 60);
}

// For a month of 1 to 12 of a year that a packed time holds.
int DaysInMonth(int year, int month) {
  using namespace std::chrono;
  const year_month_day_last last{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

DosDateTime Pack(const CivilTime& t) {
  const auto date = static_cast<std::uint32_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  const auto time = static_cast<std::uint32_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return date << 16 | time;
}

}  // namespace

CivilTime CivilFromSeconds(std::int64_t seconds) {
  CivilTime out;
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  CivilFromDays(days, out);
  SetTimeOfDay(seconds - days * kSecondsPerDay, out);
  return out;
}

std::int64_t SecondsFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 +
         t.second;
}

DosDateTime PackReadTime(const CivilTime& time) {
  if (time.year < 1980 || time.year > 2107) return kDosInvalid;
  return Pack(time);
}

DosDateTime PackWriteTime(DateTime value) {
  const CivilTime time = CivilFromDateTime(value);
  if (time.year < 1980 || time.year > 2099) return 0;
  return Pack(time);
}

std::optional<CivilTime> UnpackDosDateTime(DosDateTime packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  CivilTime out;
  out.year = 1980 + static_cast<int>(date >> 9);
  out.month = static_cast<int>(date >> 5 & 0xF);
  out.day = static_cast<int>(date & 0x1F);
  out.hour = static_cast<int>(time >> 11);
  out.minute = static_cast<int>(time >> 5 & 0x3F);
  out.second = static_cast<int>(time & 0x1F) * 2;
  if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > DaysInMonth(out.year, out.month))
    return std::nullopt;
  if (out.hour > 23 || out.minute > 59 || out.second > 59) return std::nullopt;
  return out;
}

DateTime DateTimeFromCivil(const CivilTime& t) {
  const std::int64_t days = DaysFromCivil(t.year, t.month, t.day) - kDateTimeEpochDays;
  const std::int64_t ms = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  return static_cast<double>(days) + static_cast<double>(ms) / kMillisecondsPerDay;
}

CivilTime CivilFromDateTime(DateTime value) {
  const auto ms = static_cast<std::int64_t>(std::llround(value * kMillisecondsPerDay));
  const std::int64_t days = FloorDiv(ms, kMillisecondsPerDay);
  const std::int64_t msOfDay = ms - days * kMillisecondsPerDay;
  CivilTime out;
  CivilFromDays(days + kDateTimeEpochDays, out);
  SetTimeOfDay(msOfDay / 1000, out);
  out.millisecond = static_cast<int>(msOfDay % 1000);
  return out;
}

bool IsDateTimeInRange(DateTime value) {
  // 0001-01-01 00:00 to 9999-12-31 24:00, exclusive.
  return std::isfinite(value) && value >= -693593.0 && value < 2958466.0;
}

}  // namespace blankfill
