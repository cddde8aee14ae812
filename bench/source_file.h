#pragma once

// Test data for the benchmarks.

#include <cstdint>
#include <string>

namespace bench {

// Writes `size` bytes of source-like text to `path`: indented lines of
// identifiers and operators, with tabs for indentation and alignment, about
// 8 % of all bytes. The same size always gives the same bytes.
void MakeSource(const std::string& path, std::int64_t size);

// The share of tab bytes in the file at `path`, in per cent.
double TabShare(const std::string& path);

}  // namespace bench
