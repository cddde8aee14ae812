#pragma once

// How the pass reports its progress, and how a byte count maps onto a
// display's 32-bit range.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace blankfill {

// A display of progress from a minimum of 0 to a maximum.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;

  // Sets the maximum; the minimum stays 0. A maximum below the minimum
  // throws EInvalidOperation, made by PropertyOutOfRange().
  virtual void SetMax(int max) = 0;
  virtual void SetPosition(int position) = 0;
};

// Maps byte counts of up to 2^63 - 1 onto a range of 0 to at most
// 2^31 - 1 by dropping low bits, so that the display ends full when all
// bytes are done. Sizes below 2 GiB map one to one. A total of -1 (no size)
// maps to a maximum of -1, which a display refuses.
class ProgressScale {
 public:
  explicit ProgressScale(std::int64_t total) : total_(total) {
    while ((total >> shift_) > std::numeric_limits<int>::max()) ++shift_;
  }
  int Max() const { return total_ < 0 ? -1 : static_cast<int>(total_ >> shift_); }
  std::int64_t Total() const { return total_; }
  int PositionOf(std::int64_t done) const {
    return static_cast<int>(std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total_, 0)) >>
                            shift_);
  }

 private:
  std::int64_t total_;
  int shift_ = 0;
};

}  // namespace blankfill
