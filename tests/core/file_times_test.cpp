/*
 * Tests reading and setting a file's last write time as a local DateTime, on real files in a
 * temporary folder. Reading gives 0 for a missing file or a year that cannot be packed. Writing
 * has three outcomes: the time is set, nothing is set but the call succeeds, or it fails because
 * the value is no date at all.
 */
#include "core/file_times.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/local_time.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

CivilTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return {year, month, day, hour, minute, second, 0};
}

// The instant at which the local clock shows `time`, plus `nanoseconds`.
platform::FileTime LocalInstant(const CivilTime& time, std::int32_t nanoseconds = 0) {
  // SecondsFromCivil knows no time zone, so LocalToUtc has to shift its result. This way the
  // expected values hold whatever zone the machine is set to.
  return {platform::LocalToUtc(SecondsFromCivil(time)), nanoseconds};
}

TEST(ReadFileTime, GivesTheLocalTimeCutToEvenSeconds) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  // 37.8 seconds must become 36; rounding to the nearest even second would give 38.
  SetMtime(dir / "f", LocalInstant(At(2024, 12, 10, 10, 15, 37), 800'000'000));
  EXPECT_DOUBLE_EQ(ReadFileTime(dir / "f"), DateTimeFromCivil(At(2024, 12, 10, 10, 15, 36)));
}

TEST(ReadFileTime, GivesZeroForWhatThePackedFormatCannotHold) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  EXPECT_EQ(ReadFileTime(dir / "missing"), 0.0);
  for (int year : {1975, 1979, 2108, 2200}) {
    SCOPED_TRACE(year);
    SetMtime(dir / "f", LocalInstant(At(year, 6, 1, 12)));
    EXPECT_EQ(ReadFileTime(dir / "f"), 0.0);
  }
  // 2105 can be read although WriteFileTime sets nothing for it, as a later test checks: the range
  // for reading is the wider one.
  SetMtime(dir / "f", LocalInstant(At(2105, 6, 1, 12, 0, 3)));
  EXPECT_DOUBLE_EQ(ReadFileTime(dir / "f"), DateTimeFromCivil(At(2105, 6, 1, 12, 0, 2)));
}

TEST(WriteFileTime, SetsTheLastWriteTimeOnly) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  // In steps of 100 ns, which Windows keeps.
  const platform::FileTime accessed{1'000'000'000, 500};
  SetAccessTime(dir / "f", accessed);

  ASSERT_TRUE(WriteFileTime(dir / "f", DateTimeFromCivil(At(2024, 12, 10, 10, 15, 37)) + 0.4 / 86400));
  EXPECT_EQ(Mtime(dir / "f"), LocalInstant(At(2024, 12, 10, 10, 15, 36)));
  // Checked before ReadFile, because reading the contents may itself change the access time.
  EXPECT_EQ(AccessTime(dir / "f"), accessed);
  EXPECT_EQ(ReadFile(dir / "f"), "x");
}

TEST(WriteFileTime, SetsNothingButSucceedsOutsideTheYears1980To2099) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  // The 4200 nanoseconds would be lost in any write, since written times are whole even seconds,
  // so even a write of nearly the same time would show.
  const platform::FileTime before{1'600'000'000, 4200};
  SetMtime(dir / "f", before);
  for (DateTime time : {0.0, DateTimeFromCivil(At(1979, 12, 31, 23, 59, 58)),
                        DateTimeFromCivil(At(2100, 1, 1)), DateTimeFromCivil(At(2105, 6, 1))}) {
    SCOPED_TRACE(time);
    EXPECT_TRUE(WriteFileTime(dir / "f", time));
    EXPECT_EQ(Mtime(dir / "f"), before);
  }
}

TEST(WriteFileTime, SucceedsOnAMissingFileAndMakesNone) {
  TempDir dir;
  EXPECT_TRUE(WriteFileTime(dir / "missing", DateTimeFromCivil(At(2024, 1, 1))));
  EXPECT_FALSE(Exists(dir / "missing"));
}

TEST(WriteFileTime, FailsOnlyForAValueThatIsNoDateTime) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  const platform::FileTime before = Mtime(dir / "f");
  // Unlike 0.0 or the year 2100 above, these name no date, and so the call must report failure.
  for (DateTime time : {std::nan(""), double(INFINITY), 1e300}) {
    EXPECT_FALSE(WriteFileTime(dir / "f", time));
    EXPECT_EQ(Mtime(dir / "f"), before);
  }
}

}  // namespace
}  // namespace blankfill::testing
