#include "core/tab_expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace blankfill {
namespace {

std::string Expand(const std::string& in) {
  std::vector<std::byte> out(2 * in.size());
  const std::size_t n = ExpandTabs(std::as_bytes(std::span(in.data(), in.size())), out.data());
  return {reinterpret_cast<const char*>(out.data()), n};
}

TEST(ExpandTabs, EveryTabBecomesTwoSpacesAndNothingElseChanges) {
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
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.in), c.out) << "for " << ::testing::PrintToString(c.in);
}

TEST(ExpandTabs, AllTabsFillTheWorstCaseOutput) {
  const std::string in(1000, '\t');
  EXPECT_EQ(Expand(in), std::string(2000, ' '));
}

}  // namespace
}  // namespace blankfill
