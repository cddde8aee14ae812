#pragma once

// What the benchmarks share: their test data, their clock and their
// medians, and a progress display that shows nothing.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.h"

namespace bench {

// Writes `size` bytes of source-like text to `path`: indented lines of
// identifiers and operators, with tabs for indentation and alignment, about
// 8 % of all bytes. The same size always gives the same bytes.
void MakeSource(const std::string& path, std::int64_t size);

// The same text, `size` bytes of it, in UTF-16LE with its byte-order mark,
// as Windows' editors save "Unicode" text: each tab the two bytes 09 00.
void MakeUtf16Source(const std::string& path, std::int64_t size);

// The share of tab bytes in the file at `path`, in per cent.
double TabShare(const std::string& path);

// The seconds that `work` takes.
template <typename F>
double Seconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values);

class NullProgress : public blankfill::ProgressDisplay {
 public:
  void SetMax(int) override {}
  void SetPosition(int) override {}
};

}  // namespace bench
