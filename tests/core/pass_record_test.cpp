#include "core/pass_record.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace blankfill {
namespace {

TEST(PassRecord, ReadsBackWhatItWrites) {
  using Kind = ExpansionRule::Kind;
  const PassRecord cases[] = {
      {"notes.txt", "notes.bak", 3, {1'702'203'337, 800'000'000}, {}},
      {"empty", "empty.bak", 0, {0, 0}, {Kind::TabStops, 8, false}},
      {"before 1970", "before 1970.bak", 1, {-86'400, 1}, {Kind::Spaces, 2, true}},
      // Names may hold any byte but "/" and NUL, a line break among them.
      {"two\nlines\r.txt", "two\nlines\r.bak", 7, {1, 999'999'999}, {Kind::Spaces, 1, false}},
      {"100% \x7f\x01.c", "100% \x7f\x01.bak", 8, {2, 5}, {Kind::TabStops, 64, true}},
      {"d\xc3\xa9j\xc3\xa0 vu.txt", "d\xc3\xa9j\xc3\xa0 vu.bak", 1 << 30, {3, 0},
       {Kind::Spaces, 64, false}},
      {"list.c", "list.bak", 9, {4, 6}, {Kind::TabList, 0, false, {4, 8, 12}}},
      {"list.h", "list.bak", 9, {4, 7}, {Kind::TabList, 8, true, {4}, false}},
      {"list.py", "list.bak", 9, {4, 8}, {Kind::TabList, 3, false, {1, 65}, true}},
      // A pass that keeps the tabs that are data, by the default rule or
      // another.
      {"run.sh", "run.bak", 5, {6, 1}, {}, DataTabs::Kept},
      {"main.c", "main.bak", 5, {6, 2}, {Kind::TabStops, 4, true}, DataTabs::Kept},
      {"list.go", "list.bak", 5, {6, 3}, {Kind::TabList, 3, false, {4, 8}, true}, DataTabs::Kept},
  };
  for (const auto& record : cases) {
    const std::string text = FormatRecord(record);
    EXPECT_EQ(text.find('\n'), text.find("\nfile: ")) << "one header line";
    const auto parsed = ParseRecord(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, record) << text;
  }
}

// The record of a pass by the default rule that converts every tab is the
// one every earlier blankfill wrote and reads, and such a record means the
// default rule, every tab converted.
TEST(PassRecord, TheDefaultRuleIsTheRecordWithoutARule) {
  const std::string old =
      "blankfill unfinished conversion\nfile: a.txt\nbackup: a.bak\nbackup-size: 12\n"
      "backup-time: 1702203337.000000005\n";
  const auto parsed = ParseRecord(old);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(IsDefault(parsed->rule));
  EXPECT_EQ(parsed->tabs, DataTabs::Converted);
  EXPECT_EQ(FormatRecord(*parsed), old);
  // As an earlier blankfill with tab stops wrote it.
  const auto oldStops = ParseRecord(old + "rule: tab-stops 8\n");
  ASSERT_TRUE(oldStops.has_value());
  EXPECT_EQ(oldStops->tabs, DataTabs::Converted);

  PassRecord stops = *parsed;
  stops.rule = {ExpansionRule::Kind::TabStops, 4, true};
  EXPECT_EQ(FormatRecord(stops), old + "rule: tab-stops 4 initial\n");
  stops.rule = {ExpansionRule::Kind::TabList, 0, false, {4, 8, 12}};
  EXPECT_EQ(FormatRecord(stops), old + "rule: tab-stops 4,8,12\n");
  stops.tabs = DataTabs::Kept;
  EXPECT_EQ(FormatRecord(stops), old + "rule: tab-stops 4,8,12\ndata-tabs: kept\n");
  PassRecord kept = *parsed;
  kept.tabs = DataTabs::Kept;
  EXPECT_EQ(FormatRecord(kept), old + "data-tabs: kept\n");
}

// A record cut short by a crash, or not one at all, reads as nothing; no
// prefix of a record is itself a record.
TEST(PassRecord, RefusesWhatIsNotAWholeRecord) {
  const std::string whole = FormatRecord(
      {"a.txt", "a.bak", 12, {1'702'203'337, 5}, {ExpansionRule::Kind::TabStops, 8}, DataTabs::Kept});
  // A prefix may be an old record cut just before the rule (of the default
  // rule) or just before the data tabs line (of every tab converted);
  // every other prefix is nothing.
  const std::size_t ruleLine = whole.find("rule: ");
  const std::size_t tabsLine = whole.find("data-tabs: ");
  for (std::size_t n = 0; n < whole.size(); ++n) {
    if (n == ruleLine || n == tabsLine) continue;
    EXPECT_FALSE(ParseRecord(whole.substr(0, n))) << "prefix of " << n << " bytes";
  }
  const std::string old = whole.substr(0, ruleLine);
  const std::string cases[] = {
      whole + "more\n",
      old + "rule: tab-stops 0\n",
      old + "rule: spaces 65\n",
      old + "rule: spaces -2\n",
      old + "rule: spaces 4 initial extra\n",
      old + "rule: columns 4\n",
      old + "rule: spaces\n",
      old + "rule:  spaces 4\n",
      old + "rule: tab-stops 8\nrule: tab-stops 8\n",
      old + "rule: tab-stops 8,4\n",
      old + "rule: tab-stops 4, 8\n",
      old + "rule: tab-stops 4,/8,12\n",
      // Data tabs: only "kept" is written (a record without the line
      // converts every tab), once, last; any other line is refused, as an
      // earlier blankfill refuses this one.
      old + "data-tabs: converted\n",
      old + "data-tabs: Kept\n",
      old + "data-tabs: kept \n",
      old + "data-tabs:kept\n",
      old + "data-tabs: kept",
      old + "data-tabs: kept\ndata-tabs: kept\n",
      old + "data-tabs: kept\nrule: tab-stops 8\n",
      old + "rule: tab-stops 8\ndata-tabs: kept\nrule: tab-stops 8\n",
      old + "data-tabs: kept\n\n",
      old + "lexers: on\n",
      "blankfill unfinished conversion\nbackup: a.bak\nfile: a.txt\nbackup-size: 1\nbackup-time: 1.000000000\n",
      "blankfill unfinished conversion\nfile: a.txt\nbackup: a.bak\nbackup-size: x\nbackup-time: 1.000000000\n",
      "blankfill unfinished conversion\nfile: a.txt\nbackup: a.bak\nbackup-size: 1\nbackup-time: 1.5\n",
      "blankfill unfinished conversion\nfile: a%2\nbackup: a.bak\nbackup-size: 1\nbackup-time: 1.000000000\n",
      "blankfill unfinished conversion\nfile: \nbackup: a.bak\nbackup-size: 1\nbackup-time: 1.000000000\n",
      std::string(4096, '\0'),
  };
  for (const auto& text : cases) EXPECT_FALSE(ParseRecord(text)) << text;
}

// A batch record: packed originals, then the index of its entries.
std::string BatchText(const std::string& packed, const std::vector<BatchEntry>& entries) {
  return packed + FormatBatchIndex(entries, static_cast<std::int64_t>(packed.size()));
}

TEST(BatchRecord, ReadsBackWhatItWrites) {
  using Kind = ExpansionRule::Kind;
  const std::string packed = std::string("a\tb\n") + std::string(3, '\0') + "x\ty";
  const std::vector<BatchEntry> entries{
      {{"a.txt", ".a.txt.blankfill-backup", 4, {1'702'203'337, 5}, {}}, 0, 0644},
      {{"two\nlines.c", ".two\nlines.c.blankfill-backup", 3, {2, 0}, {Kind::TabStops, 8, true}},
       4, 0600},
      {{"z.c", ".z.c.blankfill-backup", 0, {3, 0}, {Kind::TabList, 8, false, {2, 6}, true}}, 10,
       04755},
      // A backup kept beside the file is named, not packed.
      {{"k.c", "k.bak", 12, {4, 1}, {Kind::Spaces, 4, false}}, -1, 0},
      // Passes that keep data tabs, packed and named.
      {{"s.sh", ".s.sh.blankfill-backup", 2, {5, 0}, {}, DataTabs::Kept}, 5, 0700},
      {{"m.c", "m.bak", 12, {6, 1}, {Kind::TabStops, 4, false}, DataTabs::Kept}, -1, 0},
      // Packed compressed: its frame takes fewer bytes than its original.
      {{"big.c", ".big.c.blankfill-backup", 400, {7, 2}, {}}, 3, 0644, true, 7},
  };
  const std::vector<std::vector<BatchEntry>> cases{
      entries, {entries[3]}, {entries[0]}, {entries[4]}, {entries[5], entries[3]}, {entries[6]}};
  for (const auto& list : cases) {
    const std::string text = BatchText(packed, list);
    const auto parsed = ParseBatchRecord(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, list) << text;
    // No reader of single records takes it for one.
    EXPECT_FALSE(ParseRecord(text));
    EXPECT_FALSE(ParseRecord(text.substr(packed.size())));
  }
  // Nor is a single record a batch record.
  EXPECT_FALSE(ParseBatchRecord(FormatRecord(entries[3].record)));
}

// A batch record cut short, or whose packed originals would lie outside
// it, reads as nothing.
TEST(BatchRecord, RefusesWhatIsNotAWholeOne) {
  const std::string packed = "a\tb\nc\td\n";  // two originals of four bytes
  const std::vector<BatchEntry> entries{
      {{"a.txt", ".a.txt.blankfill-backup", 4, {1, 0}, {}}, 0, 0644},
      {{"c.txt", ".c.txt.blankfill-backup", 4, {2, 0}, {}}, 4, 0644},
  };
  const std::string whole = BatchText(packed, entries);
  ASSERT_TRUE(ParseBatchRecord(whole));
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(ParseBatchRecord(whole.substr(0, n))) << "prefix of " << n << " bytes";
  const std::string index = FormatBatchIndex(entries, 8);
  const std::string record = FormatRecord(entries[0].record);
  const std::string cases[] = {
      whole + "\n",
      whole + "index-at: 8\n",
      packed + index.substr(0, index.rfind("index-at")) + "index-at: 9\n",
      packed + index.substr(0, index.rfind("index-at")) + "index-at: 99\n",
      packed + index.substr(0, index.rfind("index-at")) + "index-at: -1\n",
      // An original beyond the packed ones.
      packed + "blankfill unfinished conversions\n" + record + "packed: 5 644\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: -1 644\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 9\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 1\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644\npacked: 0 644\nindex-at: 8\n",
      // A compressed original: a length within the packed ones, by a codec
      // this blankfill reads.
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 zstd 9\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 4 644 zstd 5\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 zstd 0\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 zstd -1\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 zstd\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 zstd 3 zstd 3\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644 lz4 3\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 zstd 3\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644  zstd 3\nindex-at: 8\n",
      packed + "blankfill unfinished conversion\n" + record + "index-at: 8\n",
      packed + "blankfill unfinished conversions\nfile: a.txt\nindex-at: 8\n",
      // The data tabs line belongs to the record, before its packed line.
      packed + "blankfill unfinished conversions\n" + record + "packed: 0 644\ndata-tabs: kept\nindex-at: 8\n",
      packed + "blankfill unfinished conversions\n" + record + "data-tabs: converted\npacked: 0 644\nindex-at: 8\n",
  };
  for (const auto& text : cases) EXPECT_FALSE(ParseBatchRecord(text)) << text;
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
