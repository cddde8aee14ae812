#include "core/pass_record.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace blankfill {
namespace {

TEST(PassRecord, ReadsBackWhatItWrites) {
  const PassRecord cases[] = {
      {"notes.txt", "notes.bak", 3, {1'702'203'337, 800'000'000}},
      {"empty", "empty.bak", 0, {0, 0}},
      {"before 1970", "before 1970.bak", 1, {-86'400, 1}},
      // Names may hold any byte but "/" and NUL, a line break among them.
      {"two\nlines\r.txt", "two\nlines\r.bak", 7, {1, 999'999'999}},
      {"100% \x7f\x01.c", "100% \x7f\x01.bak", 8, {2, 5}},
      {"d\xc3\xa9j\xc3\xa0 vu.txt", "d\xc3\xa9j\xc3\xa0 vu.bak", 1 << 30, {3, 0}},
  };
  for (const auto& record : cases) {
    const std::string text = FormatRecord(record);
    EXPECT_EQ(text.find('\n'), text.find("\nfile: ")) << "one header line";
    const auto parsed = ParseRecord(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, record) << text;
  }
}

// A record cut short by a crash, or not one at all, reads as nothing; no
// prefix of a record is itself a record.
TEST(PassRecord, RefusesWhatIsNotAWholeRecord) {
  const std::string whole = FormatRecord({"a.txt", "a.bak", 12, {1'702'203'337, 5}});
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(ParseRecord(whole.substr(0, n))) << "prefix of " << n << " bytes";
  const std::string cases[] = {
      whole + "more\n",
      "blankfill unfinished conversion\nbackup: a.bak\nfile: a.txt\nbackup-size: 1\nbackup-time: 1.000000000\n",
      "blankfill unfinished conversion\nfile: a.txt\nbackup: a.bak\nbackup-size: x\nbackup-time: 1.000000000\n",
      "blankfill unfinished conversion\nfile: a.txt\nbackup: a.bak\nbackup-size: 1\nbackup-time: 1.5\n",
      "blankfill unfinished conversion\nfile: a%2\nbackup: a.bak\nbackup-size: 1\nbackup-time: 1.000000000\n",
      "blankfill unfinished conversion\nfile: \nbackup: a.bak\nbackup-size: 1\nbackup-time: 1.000000000\n",
      std::string(4096, '\0'),
  };
  for (const auto& text : cases) EXPECT_FALSE(ParseRecord(text)) << text;
}

TEST(HiddenSideName, FitsTheFoldersLimitAndStaysDistinct) {
  const std::string suffix = ".blankfill-unfinished";
  EXPECT_EQ(HiddenSideName("notes.bak", suffix, 255), ".notes.bak.blankfill-unfinished");

  const std::string longest(255, 'n');  // a legal name, as long as they come
  const std::string cut = HiddenSideName(longest, suffix, 255);
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.front(), '.');
  EXPECT_EQ(cut.substr(cut.size() - suffix.size()), suffix);
  EXPECT_EQ(HiddenSideName(longest, suffix, 255), cut) << "the same name, the same record";

  // Names that share their first 250 bytes get records of their own.
  std::set<std::string> names;
  for (const char last : {'a', 'b', 'c'})
    names.insert(HiddenSideName(std::string(250, 'n') + last + ".bak", suffix, 255));
  EXPECT_EQ(names.size(), 3u);
  for (const auto& name : names) EXPECT_LE(name.size(), 255u);

  // Cut between characters: "é" is two bytes in UTF-8, neither kept alone.
  std::string accents;
  for (int i = 0; i < 127; ++i) accents += "\xc3\xa9";
  const std::string short143 = HiddenSideName(accents, suffix, 143);
  EXPECT_LE(short143.size(), 143u);
  const std::string kept = short143.substr(1, short143.find('~') - 1);
  EXPECT_EQ(kept.size() % 2, 0u);
  EXPECT_EQ(kept, accents.substr(0, kept.size()));
}

}  // namespace
}  // namespace blankfill
