#include "core/date_time.h"

#include <cmath>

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

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms, exact for every year of a 64-bit count).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, CivilTime& out) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2));
}

void SetTimeOfDay(std::int64_t seconds, CivilTime& out) {
  out.hour = static_cast<int>(seconds / 3600);
  out.minute = static_cast<int>(seconds / 60 % 60);
  out.second = static_cast<int>(seconds % 60);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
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
