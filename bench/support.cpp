#include "bench/support.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

void MakeSource(const std::string& path, std::int64_t size) {
  static const char* const kWords[] = {"if",     "return", "value", "count", "=",     "+",
                                       "(",      ")",      "{",     "}",     "index", "buffer",
                                       "size_t", "const",  "while", "->",    "0",     "1"};
  std::mt19937 random(42);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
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
    std::fwrite(line.data(), 1, static_cast<std::size_t>(n), out);
    written += n;
  }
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
