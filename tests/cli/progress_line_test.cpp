// The progress line's text, and how often it is drawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/progress_line.h"

namespace blankfill::cli {
namespace {

TEST(ProgressLine, TellsFilesBytesShareRateAndTimeLeft) {
  const struct {
    ProgressState state;
    int columns;
    std::string line;
  } cases[] = {
      {{0, 3, 0, 3 << 20, 0}, 0, "0/3 files  0 B/3.0 MiB  0%"},
      {{1, 3, 1 << 20, 3 << 20, 0.1}, 80, "1/3 files  1.0 MiB/3.0 MiB  33%"},
      {{1, 3, 1 << 20, 3 << 20, 2}, 80, "1/3 files  1.0 MiB/3.0 MiB  33%  512.0 KiB/s  0:04 left"},
      {{2000, 2000, 8 << 20, 8 << 20, 1}, 80, "2000/2000 files  8.0 MiB/8.0 MiB  100%  8.0 MiB/s  0:00 left"},
      {{5, 10, 3, 0, 1}, 0, "5/10 files  3 B/0 B  50%  3 B/s  0:00 left"},
      {{1, 3, std::int64_t{3} << 30, std::int64_t{6} << 30, 30}, 80,
       "1/3 files  3.00 GiB/6.00 GiB  50%  102.4 MiB/s  0:30 left"},
      {{1, 3, 1 << 20, 3 << 20, 2}, 20, "1/3 files  1.0 MiB/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatProgress(c.state, c.columns), c.line);
  }
}

// Drawn at most ten times a second, each time over the last, and cleared.
TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndClears) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  auto now = std::chrono::steady_clock::time_point{};
  {
    ProgressLine line(out, 0, [&] { return now; });
    ProgressState state{0, 100, 0, 100, 0};
    for (int i = 0; i < 100; ++i) {  // a second, in steps of 10 ms
      state.filesDone = state.bytesDone = i;
      line.Update(state);
      now += std::chrono::milliseconds(10);
    }
    line.Clear();
  }
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  std::size_t draws = 0;
  for (std::size_t at = 0; (at = text.find("\r", at)) != std::string::npos; ++at)
    if (text.compare(at + 1, 1, " ") != 0 && text.compare(at + 1, 1, "") != 0) ++draws;
  EXPECT_EQ(draws, 10u) << text;
  EXPECT_NE(text.find("\r90/100 files"), std::string::npos) << text;
  // Cleared: blanks over the last line, and the cursor back at its start.
  const std::string last = "90/100 files  90 B/100 B  90%  100 B/s  0:01 left";
  EXPECT_EQ(text.substr(text.size() - last.size() - 2), "\r" + std::string(last.size(), ' ') + "\r");
}

}  // namespace
}  // namespace blankfill::cli
