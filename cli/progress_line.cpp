/*
 * Turns counts of files and bytes into one line of text and redraws it in place on a terminal.
 * Update stamps the state with the time since construction, has FormatProgress build the line, and
 * remembers its length, which the next Update or Clear needs to blank it out.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>

namespace blankfill::cli {

std::string FormatBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // 1536 becomes 1.5 KiB. Division stops at TiB, so larger sizes just show a larger number.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  else
    std::snprintf(text, sizeof text, bytes < 10 && unit >= 3 ? "%.2f %s" : "%.1f %s", bytes,
                  kUnits[unit]);
  return text;
}

std::string FormatProgress(const ProgressState& state, int columns) {
  // With no bytes to count, as when every file is empty, the share goes by files. The cast
  // truncates, so 1999 of 2000 shows 99%, not 100%.
  const int percent =
      state.bytes > 0 ? static_cast<int>(100 * static_cast<double>(state.bytesDone) /
                                         static_cast<double>(state.bytes))
                      : (state.files > 0 ? static_cast<int>(100 * state.filesDone / state.files) : 0);
  char text[160];
  int length = std::snprintf(text, sizeof text, "%lld/%lld files  %s/%s  %d%%",
                             static_cast<long long>(state.filesDone),
                             static_cast<long long>(state.files),
                             FormatBytes(static_cast<double>(state.bytesDone)).c_str(),
                             FormatBytes(static_cast<double>(state.bytes)).c_str(), percent);
  std::string line(text, static_cast<std::size_t>(std::max(length, 0)));
  // A rate once a quarter of a second of work has shown one.
  if (state.seconds >= 0.25 && state.bytesDone > 0) {
    // Never zero here, so the division below holds. With 10 of 25 MiB done in 4 seconds, the rate
    // is 2.5 MiB/s and 0:06 is left; rounding up keeps unfinished work from showing 0:00.
    const double rate = static_cast<double>(state.bytesDone) / state.seconds;
    // A file that grew since it was counted can take the bytes done beyond
    // the total.
    const auto left = static_cast<long long>(std::ceil(
        static_cast<double>(std::max<std::int64_t>(state.bytes - state.bytesDone, 0)) / rate));
    length = std::snprintf(text, sizeof text, "  %s/s  %lld:%02lld left",
                           FormatBytes(rate).c_str(), left / 60, left % 60);
    line.append(text, static_cast<std::size_t>(std::max(length, 0)));
  }
  // The last column stays free so that the terminal does not wrap, since a carriage return goes
  // back only to the start of the current row.
  if (columns > 1 && line.size() > static_cast<std::size_t>(columns - 1))
    line.resize(static_cast<std::size_t>(columns - 1));
  return line;
}

// The start time is read through clock_, so clock_ must stay declared before start_ in the class.
ProgressLine::ProgressLine(std::FILE* out, int columns, Clock clock)
    : out_(out), columns_(columns), clock_(std::move(clock)), start_(clock_()) {}

void ProgressLine::Update(ProgressState state, bool force) {
  const auto now = clock_();
  // A skipped state is not kept for later; a caller that needs its last one shown must force it.
  if (drawn_ && !force && now - last_ < std::chrono::milliseconds(100)) return;
  state.seconds = std::chrono::duration<double>(now - start_).count();
  const std::string line = FormatProgress(state, columns_);
  // Back to the start of the line, the new text, and blanks over what is
  // left of a longer one.
  std::string text = "\r" + line;
  // Going from 40 characters to 34 writes 6 blanks, then the line again so that the cursor ends
  // right after its text.
  if (line.size() < shown_) text += std::string(shown_ - line.size(), ' ') + "\r" + line;
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
  shown_ = line.size();
  last_ = now;
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (shown_ > 0) {
    std::fputs(("\r" + std::string(shown_, ' ') + "\r").c_str(), out_);
    std::fflush(out_);
  }
  // A second Clear then writes nothing, and the next Update has no old text to cover.
  shown_ = 0;
}

}  // namespace blankfill::cli
