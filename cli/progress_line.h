#pragma once

// The batch's progress line on a terminal: files done of all, bytes done of
// all, the share done, the rate and the time left, redrawn in place at most
// ten times a second and cleared at the end.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace blankfill::cli {

struct ProgressState {
  std::int64_t filesDone = 0;
  std::int64_t files = 0;
  std::int64_t bytesDone = 0;
  std::int64_t bytes = 0;
  double seconds = 0;  // since the batch began
};

// The line for `state`, at most `columns` - 1 characters long (none cut
// when `columns` is 0), e.g.
//   "  12/2000 files   3.4 MiB/8.0 MiB  42%  12.3 MiB/s  0:03 left"
// The rate and the time left show once there is a rate to tell.
std::string FormatProgress(const ProgressState& state, int columns);

// "512 B", "3.4 KiB", "12.0 MiB", "1.50 GiB".
std::string FormatBytes(double bytes);

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Draws on `out` (the terminal), `columns` wide (0: unknown).
  ProgressLine(std::FILE* out, int columns, Clock clock = std::chrono::steady_clock::now);

  // Redraws the line with `state` when a tenth of a second has passed since
  // the last drawing, or when `force` says so.
  void Update(ProgressState state, bool force = false);

  // Removes the line, so that a message can take its place; the next
  // Update draws it again, a tenth of a second after the last drawing.
  void Clear();

 private:
  std::FILE* out_;
  int columns_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
  bool drawn_ = false;
  std::size_t shown_ = 0;  // the length of the line on the screen
};

}  // namespace blankfill::cli
