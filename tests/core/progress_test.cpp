/*
 * Checks that ProgressScale maps a 64-bit total to positions within int's range, one to one up to
 * kIntMax and scaled down above it.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace blankfill {
namespace {

// Held in 64 bits, so that kIntMax + 1 below does not overflow.
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

TEST(ProgressScale, SizesBelowTwoGiBMapOneToOne) {
  for (std::int64_t total : {std::int64_t{0}, std::int64_t{5}, kIntMax}) {
    const ProgressScale scale(total);
    EXPECT_EQ(scale.Max(), total);
    EXPECT_EQ(scale.PositionOf(0), 0);
    EXPECT_EQ(scale.PositionOf(total), total);
    EXPECT_EQ(scale.PositionOf(total / 2), total / 2);
  }
}

TEST(ProgressScale, LargerSizesFitTheRangeAndEndFull) {
  for (std::int64_t total : {kIntMax + 1, std::int64_t{5} << 32, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(total);
    const ProgressScale scale(total);
    // Scaling must not waste range: halving 2^31 once gives 2^30, just above this bound of 2^30 -
    // 1.
    EXPECT_GT(scale.Max(), kIntMax / 2);
    EXPECT_EQ(scale.PositionOf(total), scale.Max());
    EXPECT_EQ(scale.PositionOf(0), 0);
    EXPECT_LE(scale.PositionOf(total - 1), scale.Max());
  }
}

TEST(ProgressScale, NoSizeGivesAMaximumBelowTheMinimum) {
  EXPECT_EQ(ProgressScale(-1).Max(), -1);
}

}  // namespace
}  // namespace blankfill
