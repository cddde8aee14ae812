/*
 * Tests the conversions between calendar times, day counts held as a double, seconds since 1970
 * and packed DOS date-times. Tables of fixed pairs pin the values at the edges, and round trips
 * check that going there and back gives the start again. Packing a time that was read and packing
 * one to be written are tested apart, because they accept different years and refuse with
 * different values, kDosInvalid for the first and 0 for the second.
 */
#include "core/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace blankfill {
namespace {

CivilTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
             int millisecond = 0) {
  return {year, month, day, hour, minute, second, millisecond};
}

// The fraction is the share of the day gone by: 18:00 on 1 June 2024 is day 45444 plus 18/24, so
// 45444.75. Halves and quarters are exact in binary, so no rounding blurs the way back.
TEST(DateTime, CountsDaysFromTheEndOf1899) {
  const struct {
    CivilTime time;
    DateTime value;
  } cases[] = {
      {At(1899, 12, 30), 0.0},
      {At(1900, 1, 1), 2.0},
      {At(1980, 1, 1), 29221.0},
      {At(2024, 6, 1, 12), 45444.5},
      {At(2024, 6, 1, 18), 45444.75},
      {At(1899, 12, 29), -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_DOUBLE_EQ(DateTimeFromCivil(c.time), c.value);
    EXPECT_EQ(CivilFromDateTime(c.value), c.time);
  }
}

TEST(DateTime, CalendarAndSecondsRoundTrip) {
  // 951782399 is the last second of 28 February 2000 and 951868800 the first of 1 March, so the
  // two enclose a leap day.
  for (std::int64_t seconds : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{951782399},
                               std::int64_t{951868800}, std::int64_t{4102444799},
                               // beyond the years std::chrono::year holds
                               std::int64_t{1'000'000'000'000}, std::int64_t{-1'000'000'000'000}}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(SecondsFromCivil(CivilFromSeconds(seconds)), seconds);
  }
  EXPECT_EQ(CivilFromSeconds(951868799), At(2000, 2, 29, 23, 59, 59));
  // Needs a division that rounds down: -1 / 86400 cut toward zero would give day 0, 1 January
  // 1970, with a negative time of day.
  EXPECT_EQ(CivilFromSeconds(-1), At(1969, 12, 31, 23, 59, 59));
  EXPECT_EQ(CivilFromSeconds(253402300800), At(10000, 1, 1));
  // A file time far in the future is no time of the packed range.
  EXPECT_EQ(CivilFromSeconds(1'000'000'000'000).year, 33658);
  EXPECT_EQ(PackReadTime(CivilFromSeconds(1'000'000'000'000)), kDosInvalid);
}

TEST(DosDateTime, PacksAReadTimeWithEvenSeconds) {
  const struct {
    CivilTime time;
    DosDateTime packed;
  } cases[] = {
      {At(2024, 6, 1, 10, 15, 37, 800), 0x58C151F2},
      {At(2024, 6, 1, 10, 15, 36), 0x58C151F2},
      {At(1980, 1, 1), 0x00210000},
      {At(2107, 12, 31, 23, 59, 59), 0xFF9FBF7D},
      {At(1979, 12, 31, 23, 59, 59), kDosInvalid},
      {At(2108, 1, 1), kDosInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.year);
    EXPECT_EQ(PackReadTime(c.time), c.packed);
  }
}

TEST(DosDateTime, UnpacksOnlyValidCalendarValues) {
  EXPECT_EQ(UnpackDosDateTime(0x58C151F2), At(2024, 6, 1, 10, 15, 36));
  EXPECT_EQ(UnpackDosDateTime(0xFF9FBF7D), At(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(UnpackDosDateTime((44u << 9 | 2u << 5 | 29u) << 16), At(2024, 2, 29));
  // The bit fields hold more than the calendar does: four bits reach month 15, six bits minute 63,
  // and a stored 30 means second 60.
  const struct {
    const char* what;
    DosDateTime packed;
  } invalid[] = {
      {"all bits set", kDosInvalid},
      {"zero", 0},
      {"month 0", (44u << 9 | 0u << 5 | 1u) << 16},
      {"month 13", (44u << 9 | 13u << 5 | 1u) << 16},
      {"day 0", (44u << 9 | 6u << 5 | 0u) << 16},
      {"31 June", (44u << 9 | 6u << 5 | 31u) << 16},
      {"29 February 2023", (43u << 9 | 2u << 5 | 29u) << 16},
      {"hour 24", (44u << 9 | 6u << 5 | 1u) << 16 | 24u << 11},
      {"minute 60", (44u << 9 | 6u << 5 | 1u) << 16 | 60u << 5},
      {"second 60", (44u << 9 | 6u << 5 | 1u) << 16 | 30u},
  };
  for (const auto& c : invalid) EXPECT_FALSE(UnpackDosDateTime(c.packed)) << c.what;
}

// The years 2100 to 2107 would fit the packed format but are refused here. 0 can stand for refusal
// because its month and day are 0, which no date has.
TEST(DosDateTime, PacksAWrittenTimeForTheYears1980To2099Only) {
  EXPECT_EQ(PackWriteTime(DateTimeFromCivil(At(2024, 6, 1, 10, 15, 37, 800))), 0x58C151F2u);
  EXPECT_EQ(PackWriteTime(DateTimeFromCivil(At(1980, 1, 1))), 0x00210000u);
  EXPECT_NE(PackWriteTime(DateTimeFromCivil(At(2099, 12, 31, 23, 59, 59))), 0u);
  EXPECT_EQ(PackWriteTime(DateTimeFromCivil(At(2100, 1, 1))), 0u);
  EXPECT_EQ(PackWriteTime(DateTimeFromCivil(At(1979, 12, 31, 23, 59, 59))), 0u);
  EXPECT_EQ(PackWriteTime(0), 0u);
}

TEST(DateTime, RangeCoversYears1To9999Only) {
  EXPECT_TRUE(IsDateTimeInRange(0));
  EXPECT_TRUE(IsDateTimeInRange(DateTimeFromCivil(At(1, 1, 1))));
  EXPECT_TRUE(IsDateTimeInRange(DateTimeFromCivil(At(9999, 12, 31, 23, 59, 59))));
  EXPECT_FALSE(IsDateTimeInRange(DateTimeFromCivil(At(10000, 1, 1))));
  // NaN compares false with everything, so a check of the form "below the least or above the
  // greatest" would let it through.
  EXPECT_FALSE(IsDateTimeInRange(std::nan("")));
  EXPECT_FALSE(IsDateTimeInRange(INFINITY));
  EXPECT_FALSE(IsDateTimeInRange(-1e300));
}

}  // namespace
}  // namespace blankfill
