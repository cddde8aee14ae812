#include "core/tab_expand.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace blankfill {
namespace {

using Way = std::size_t (*)(std::span<const std::byte>, std::byte*);

struct NamedWay {
  const char* name;
  Way way;
  friend void PrintTo(const NamedWay& named, std::ostream* os) { *os << named.name; }
};

// Every way that can run on this machine; the shuffle needs SSSE3.
std::vector<NamedWay> Ways() {
  std::vector<NamedWay> ways{{"ExpandTabs", ExpandTabs}, {"ByRuns", tab_expansion::ByRuns}};
  if (tab_expansion::ShuffleAvailable()) ways.push_back({"ByShuffle", tab_expansion::ByShuffle});
  return ways;
}

// Expands `in` with `way` into exactly the 2 * size bytes it may use, with
// guard bytes after them that must stay as they were.
std::string Expand(Way way, const std::string& in) {
  constexpr std::size_t kGuard = 64;
  std::vector<std::byte> out(2 * in.size() + kGuard, std::byte{0xA5});
  const std::size_t n = way(std::as_bytes(std::span(in.data(), in.size())), out.data());
  for (std::size_t i = 2 * in.size(); i < out.size(); ++i)
    if (out[i] != std::byte{0xA5}) ADD_FAILURE() << "wrote past 2 * size, at " << i;
  return {reinterpret_cast<const char*>(out.data()), n};
}

// The rule, one byte at a time.
std::string Reference(const std::string& in) {
  std::string out;
  for (char c : in) out += c == '\t' ? std::string("  ") : std::string(1, c);
  return out;
}

class ExpandTabsTest : public ::testing::TestWithParam<NamedWay> {};

TEST_P(ExpandTabsTest, EveryTabBecomesTwoSpacesAndNothingElseChanges) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\t\t\t", "      "},
      {"no tabs here\r\n", "no tabs here\r\n"},
      {"a\tb\r\n", "a  b\r\n"},
      {"\tlead", "  lead"},
      {"trail\t", "trail  "},
      {std::string("\0\t\xff", 3), std::string("\0  \xff", 4)},
      // Bytes of a double-byte character pass one by one, unchanged, even
      // when one of them equals 9 in another code page's sense.
      {"\x95\x5C\t\x82\xa0", "\x95\x5C  \x82\xa0"},
      // Tab stops play no part.
      {"abcdefg\th", "abcdefg  h"},
      // Across sixteen-byte groups and their halves.
      {"0123456\t89abcdef\t123456789abcdef\t", "0123456  89abcdef  123456789abcdef  "},
      {std::string(15, 'x') + "\t\t" + std::string(15, 'y'),
       std::string(15, 'x') + "    " + std::string(15, 'y')},
      {std::string(16, '\t') + "z", std::string(32, ' ') + "z"},
      // Bytes that differ from a tab by one bit, or hold it in a high half.
      {std::string("\x08\x0b\x19\x89\x29\x01\x00\x09\x90\x0d\x0a\x49\x39\x1d\x0c\x88\t", 17),
       std::string("\x08\x0b\x19\x89\x29\x01\x00  \x90\x0d\x0a\x49\x39\x1d\x0c\x88  ", 19)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Expand(GetParam().way, c.in), c.out) << "for " << ::testing::PrintToString(c.in);
}

TEST_P(ExpandTabsTest, AllTabsFillTheWorstCaseOutput) {
  const std::string in(1000, '\t');
  EXPECT_EQ(Expand(GetParam().way, in), std::string(2000, ' '));
}

// Every length up to a few groups, at several shares of tabs, against the
// rule applied a byte at a time.
TEST_P(ExpandTabsTest, AgreesWithTheRuleOnEveryLengthAndShareOfTabs) {
  std::mt19937 random(7);
  for (int percent : {0, 5, 30, 50, 90, 100})
    for (std::size_t length = 0; length <= 80; ++length)
      for (int sample = 0; sample < 4; ++sample) {
        std::string in(length, '\0');
        for (char& c : in)
          c = static_cast<int>(random() % 100) < percent ? '\t' : static_cast<char>(random() % 256);
        ASSERT_EQ(Expand(GetParam().way, in), Reference(in))
            << percent << " % tabs, length " << length << ": " << ::testing::PrintToString(in);
      }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExpandTabsTest, ::testing::ValuesIn(Ways()),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace blankfill
