// Run under several time zones (TZ is set by CTest): reading a file's time
// and writing it back must give the same instant cut to even seconds, on
// both sides of each change of the clocks and in the hour that repeats.

#include <gtest/gtest.h>

#include "core/file_times.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

struct Instant {
  const char* what;
  std::int64_t seconds;  // UTC
  std::int32_t nanoseconds;
};

constexpr std::int64_t kBerlinSpring2024 = 1711846800;  // 2024-03-31 01:00 UTC
constexpr std::int64_t kBerlinAutumn2024 = 1729990800;  // 2024-10-27 01:00 UTC
constexpr std::int64_t kNewYorkSpring2024 = 1710054000;  // 2024-03-10 07:00 UTC
constexpr std::int64_t kNewYorkAutumn2024 = 1730613600;  // 2024-11-03 06:00 UTC

const Instant kInstants[] = {
    {"Berlin spring, before", kBerlinSpring2024 - 1, 999'999'999},
    {"Berlin spring, at", kBerlinSpring2024, 0},
    {"Berlin spring, after", kBerlinSpring2024 + 1, 500'000'000},
    {"Berlin autumn, first 02:30", kBerlinAutumn2024 - 1800, 0},
    {"Berlin autumn, before", kBerlinAutumn2024 - 1, 0},
    {"Berlin autumn, at", kBerlinAutumn2024, 1},
    {"Berlin autumn, second 02:30", kBerlinAutumn2024 + 1801, 0},
    {"New York spring, before", kNewYorkSpring2024 - 1, 0},
    {"New York spring, after", kNewYorkSpring2024 + 3, 0},
    {"New York autumn, first 01:30", kNewYorkAutumn2024 - 1800, 0},
    {"New York autumn, at", kNewYorkAutumn2024, 0},
    {"New York autumn, second 01:30", kNewYorkAutumn2024 + 1801, 300},
    {"early 1980", 315619201, 0},      // 1980-01-02 00:00:01 UTC
    {"late 2099", 4102358399, 0},      // 2099-12-30 23:59:59 UTC
    {"a summer day", 1717236937, 800'000'000},
};

TEST(FileTimeRoundTrip, GivesBackTheInstantCutToEvenSeconds) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteFile(path, "x");
  for (const Instant& instant : kInstants) {
    SCOPED_TRACE(instant.what);
    SetMtime(path, {instant.seconds, instant.nanoseconds});
    const DateTime read = ReadFileTime(path);
    ASSERT_NE(read, 0.0);
    SetMtime(path, {0, 0});
    ASSERT_TRUE(WriteFileTime(path, read));
    EXPECT_EQ(Mtime(path), (platform::FileTime{instant.seconds - instant.seconds % 2, 0}));
  }
}

TEST(FileTimeRoundTrip, TellsTheTwoPassesOfARepeatedHourApart) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteFile(path, "x");
  for (std::int64_t change : {kBerlinAutumn2024, kNewYorkAutumn2024}) {
    SetMtime(path, {change - 1800, 0});
    const DateTime first = ReadFileTime(path);
    SetMtime(path, {change + 1800, 0});
    EXPECT_NE(ReadFileTime(path), first);
  }
}

}  // namespace
}  // namespace blankfill::testing
