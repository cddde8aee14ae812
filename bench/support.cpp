#include "bench/support.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

namespace {

// Writes `size` bytes of source-like text through `put`, a line at a time.
template <typename Put>
void SourceLines(std::int64_t size, Put put) {
  static const char* const kWords[] = {"if",     "return", "value", "count", "=",     "+",
                                       "(",      ")",      "{",     "}",     "index", "buffer",
                                       "size_t", "const",  "while", "->",    "0",     "1"};
  std::mt19937 random(42);
  std::string line;
  std::int64_t written = 0;
  while (written < size) {
    line.assign(random() % 3, '\t');
    const int words = 2 + static_cast<int>(random() % 7);
    for (int w = 0; w < words; ++w) {
      line += kWords[random() % std::size(kWords)];
      line += random() % 6 == 0 ? '\t' : ' ';
    }
    line += '\n';
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(line.size()), size - written);
    put(std::string_view(line).substr(0, static_cast<std::size_t>(n)));
    written += n;
  }
}

}  // namespace

void MakeSource(const std::string& path, std::int64_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  SourceLines(size, [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); });
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

void MakeUtf16Source(const std::string& path, std::int64_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite("\xFF\xFE", 1, 2, out);
  std::string units;
  SourceLines((size - 2) / 2, [&](std::string_view text) {
    units.clear();
    for (char c : text) {
      units += c;
      units += '\0';
    }
    std::fwrite(units.data(), 1, units.size(), out);
  });
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

double TabShare(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + path);
  std::vector<char> buffer(1 << 20);
  std::int64_t tabs = 0, total = 0;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    tabs += std::count(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), '\t');
    total += static_cast<std::int64_t>(n);
  }
  std::fclose(in);
  return total > 0 ? 100.0 * static_cast<double>(tabs) / static_cast<double>(total) : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
