// The record of an unfinished pass, as any file beside a backup may hold it:
// parsing any bytes gives a record or nothing, and a record that parses is
// written back to a text that parses to the same record. The input read as
// a record's fields, formatted, parses back to them. The same for a batch
// record, whose every packed original lies within it. A record that keeps
// data tabs is the record that converts every tab with its one line
// "data-tabs: kept" more, last. The record's name
// beside the backup keeps to the folder's limit. Any bytes read as a tab
// list (ParseTabStops) give a rule within the limits, whose record text
// reads back to it.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pass_record.h"
#include "tests/fuzz/check.h"

namespace {

void ParsesWhatItFormats(const blankfill::PassRecord& record) {
  const std::string text = blankfill::FormatRecord(record);
  const auto again = blankfill::ParseRecord(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == record);
}

// The same record with data tabs kept and converted: the text of the one
// is that of the other and "data-tabs: kept\n", and each reads back.
void KeptIsOneLineMore(blankfill::PassRecord record) {
  record.tabs = blankfill::DataTabs::Converted;
  const std::string converted = blankfill::FormatRecord(record);
  record.tabs = blankfill::DataTabs::Kept;
  const std::string kept = blankfill::FormatRecord(record);
  FUZZ_CHECK(kept == converted + "data-tabs: kept\n");
  ParsesWhatItFormats(record);
  record.tabs = blankfill::DataTabs::Converted;
  ParsesWhatItFormats(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Any bytes.
  if (const auto record = blankfill::ParseRecord(bytes)) {
    FUZZ_CHECK(!record->file.empty() && !record->backup.empty());
    FUZZ_CHECK(record->backupTime.nanoseconds >= 0 &&
               record->backupTime.nanoseconds <= 999'999'999);
    ParsesWhatItFormats(*record);
    KeptIsOneLineMore(*record);
  }

  // Any bytes as a batch record: each entry a record, each packed original
  // within the text, and the whole written back the same.
  if (const auto entries = blankfill::ParseBatchRecord(bytes)) {
    const auto index = bytes.rfind("blankfill unfinished conversions\n");
    FUZZ_CHECK(index != std::string_view::npos);
    for (const auto& entry : *entries) {
      ParsesWhatItFormats(entry.record);
      KeptIsOneLineMore(entry.record);
      if (entry.Packed())
        FUZZ_CHECK(entry.packedAt + entry.PackedLength() <= static_cast<std::int64_t>(index) &&
                   entry.packedMode <= 07777);
    }
  }

  // Any bytes as a tab list: stops that ascend by gaps within the limits,
  // the rule's record text read back to it, its own rule kept by a record.
  std::string problem;
  if (const auto rule = blankfill::ParseTabStops(bytes, problem)) {
    FUZZ_CHECK(problem.empty());
    FUZZ_CHECK(blankfill::MaxGrowth(*rule) <= blankfill::kMaxRuleSize);
    if (rule->kind == blankfill::ExpansionRule::Kind::TabList) {
      FUZZ_CHECK(!rule->stops.empty() && (rule->stops.size() >= 2 || rule->size > 0));
      int before = 0;
      for (const int stop : rule->stops) {
        FUZZ_CHECK(stop > before && stop - before <= blankfill::kMaxRuleSize);
        before = stop;
      }
      FUZZ_CHECK(before <= blankfill::kMaxStopColumn);
      FUZZ_CHECK(rule->size >= 0 && rule->size <= blankfill::kMaxRuleSize);
      FUZZ_CHECK(rule->size > 0 || !rule->relative);
    } else {
      FUZZ_CHECK(rule->kind == blankfill::ExpansionRule::Kind::TabStops);
      FUZZ_CHECK(rule->size >= blankfill::kMinRuleSize && rule->size <= blankfill::kMaxRuleSize);
    }
    FUZZ_CHECK(blankfill::ParseRuleText(blankfill::RuleText(*rule)) == *rule);
    KeptIsOneLineMore({"a", "a.bak", 1, {1, 0}, *rule});
  } else {
    FUZZ_CHECK(!problem.empty());
  }

  // Any record that a pass can write: names of any bytes but none empty,
  // any size and any time with its nanoseconds within the second.
  FuzzedDataProvider provider(data, size);
  blankfill::PassRecord record;
  record.backupSize = provider.ConsumeIntegral<std::int64_t>();
  record.backupTime.seconds = provider.ConsumeIntegral<std::int64_t>();
  record.backupTime.nanoseconds = provider.ConsumeIntegralInRange<std::int32_t>(0, 999'999'999);
  record.tabs = provider.ConsumeBool() ? blankfill::DataTabs::Kept : blankfill::DataTabs::Converted;
  const auto maxLength = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
  record.file = provider.ConsumeRandomLengthString(300);
  record.backup = provider.ConsumeRemainingBytesAsString();
  if (!record.file.empty() && !record.backup.empty()) ParsesWhatItFormats(record);

  // ".NAME" + suffix, or, when that is too long, cut between UTF-8
  // characters and followed by "~" and eight hex digits.
  const std::string_view suffix = ".blankfill-unfinished";
  const std::string side = blankfill::HiddenSideName(record.backup, suffix, maxLength);
  const std::string whole = "." + record.backup + std::string(suffix);
  if (whole.size() <= maxLength) {
    FUZZ_CHECK(side == whole);
  } else {
    FUZZ_CHECK(side.size() <= std::max(maxLength, 1 + 9 + suffix.size()));
    FUZZ_CHECK(side.front() == '.' && side.ends_with(suffix));
    const std::size_t kept = side.size() - 1 - 9 - suffix.size();
    FUZZ_CHECK(record.backup.compare(0, kept, side, 1, kept) == 0);
    FUZZ_CHECK(kept == record.backup.size() ||
               (static_cast<unsigned char>(record.backup[kept]) & 0xC0) != 0x80 || kept == 0);
    FUZZ_CHECK(side[1 + kept] == '~');
  }
  return 0;
}
