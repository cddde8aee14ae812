#pragma once

// A progress display that records what it is told, and refuses a maximum
// below its minimum as the window's bar does.

#include <vector>

#include "core/errors.h"
#include "core/progress.h"

namespace blankfill::testing {

class RecordingProgress : public ProgressDisplay {
 public:
  void SetMax(int value) override {
    if (value < 0) throw PropertyOutOfRange("TProgressBar");
    max = value;
  }
  void SetPosition(int value) override { positions.push_back(value); }

  int max = 100;
  std::vector<int> positions;
};

}  // namespace blankfill::testing
