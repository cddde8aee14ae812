#pragma once

// The record of an unfinished pass.
//
// From the first change to the chosen file until its rewrite is complete and
// on disk, the backup is the only whole copy of the file's original content.
// For that time the pass keeps a small record beside the backup, made
// durable before the chosen file changes and removed only once the rewrite
// is flushed. Whoever finds it, in this run or a later one, after a kill, a
// crash or a power loss, knows that the backup must not be replaced: the
// conversion is finished from it instead.
//
// The record is a hidden text file named after the backup,
// ".NAME.bak.blankfill-unfinished", of a few "key: value" lines: the chosen
// file's name, the backup's name, and the backup's size and last-write time
// (to the nanosecond) when the pass began, and the rule of the pass
// (RuleText, expansion_rule.h) unless it is the default: a record without a
// rule, as every earlier blankfill wrote it, means two spaces a tab, and an
// earlier blankfill that finds a rule refuses the record instead of
// finishing the pass by another rule. A pass that converts some lines only
// has them in its rule ("rule: spaces 2 lines 3-5,9"), so that whoever
// finishes it converts those lines and no other; an earlier blankfill
// refuses it, as any rule it does not know. Last, for a pass that keeps the tabs
// that are data (DataTabs::Kept, whether or not the file's language has a
// lexer), the line "data-tabs: kept": a record without it, as every
// blankfill before the lexers wrote it, means every tab converted, and an
// earlier blankfill refuses a record with it, as it refuses a rule it does
// not know. Whoever finishes the pass does so by the record's rule and
// choice of data tabs, whatever it was asked. The backup "matches" the record
// while its size and time are those; the pass only reads it, so they stay.
// Names are shortened with a hash where they would exceed the folder's limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expansion_rule.h"
#include "core/rule/language.h"
#include "platform/file_time.h"

namespace blankfill {

struct PassRecord {
  std::string file;    // the chosen file's name, without its folder
  std::string backup;  // the backup's name, without its folder
  std::int64_t backupSize = 0;
  platform::FileTime backupTime;
  ExpansionRule rule;  // the pass's, which finishes it
  DataTabs tabs = DataTabs::Converted;  // the pass's, which finishes it

  friend bool operator==(const PassRecord&, const PassRecord&) = default;
};

// The text of a record, and back. ParseRecord gives nothing for a text that
// is not whole and exactly of this form.
std::string FormatRecord(const PassRecord& record);
std::optional<PassRecord> ParseRecord(std::string_view text);

// ".NAME" + suffix, or, when that is longer than `maxLength` bytes, ".NAME"
// cut short (between UTF-8 characters) + "~" + eight hex digits of a hash of
// the whole NAME + suffix: never longer than the limit, the same for the
// same name, and different names that share a long beginning stay apart.
std::string HiddenSideName(std::string_view name, std::string_view suffix, std::size_t maxLength);

// Where the record of the backup at `backupPath` lies, and the temporary
// name it is written under first. `backupName` is the backup's name
// without its folder, which `backupPath` ends with.
struct RecordPaths {
  std::string record;
  std::string temp;
};
RecordPaths RecordPathsOf(const std::string& backupPath, std::string_view backupName);

// Where a batch that keeps no backup puts the backup it needs while `path`
// is rewritten: beside it, hidden and named after the file itself,
// ".NAME.blankfill-backup" (shortened as HiddenSideName shortens), so that
// it never takes the name of a backup the user keeps ("NAME.bak") and two
// files never share it. Its record is named after it, as every record is
// named after its backup.
std::string TransientBackupPath(const std::string& path);

// What a record's lines can hold: a name of at most a few hundred bytes
// each, and the lines of a pass that converts some lines only, at most
// kMaxLineRanges ranges of two numbers of up to 20 digits; a larger file is
// not one.
inline constexpr std::size_t kMaxRecordSize = 4096 + kMaxLineRanges * 42;

// A batch (batch_job.h) keeps the records of the files of one folder in
// one file, a batch record, and each file's record is a name of it (a hard
// link) at the record's own name: one file to remove instead of one for
// each, whose removal is what costs. Where no backup is kept, the batch
// record holds the originals too (packed), and no transient backup is made.
//
// Its text: the packed originals, back to back; then the line
// "blankfill unfinished conversions"; then each file's record as a record's
// text (FormatRecord), followed, for a packed original, by the line
// "packed: OFFSET MODE" (where it lies in the batch record, which holds
// backupSize bytes of it there, and its permission bits in octal), or
// "packed: OFFSET MODE zstd LENGTH" for one packed compressed, as one zstd
// frame of LENGTH bytes (packed_original.h); and last the line
// "index-at: OFFSET", where the line after the packed originals begins. An
// earlier blankfill reads none of it as a record, and refuses it; one that
// packed nothing compressed refuses an entry that is.
struct BatchEntry {
  PassRecord record;
  std::int64_t packedAt = -1;  // -1: the backup is the file record.backup names
  std::uint32_t packedMode = 0;
  bool compressed = false;         // a zstd frame of
  std::int64_t packedLength = 0;   // this many bytes

  bool Packed() const { return packedAt >= 0; }
  // The bytes that a packed original takes in the batch record.
  std::int64_t PackedLength() const { return compressed ? packedLength : record.backupSize; }
  friend bool operator==(const BatchEntry&, const BatchEntry&) = default;
};

// The text that follows `packedBytes` bytes of packed originals.
std::string FormatBatchIndex(const std::vector<BatchEntry>& entries, std::int64_t packedBytes);
// The entries of a batch record's whole text; nothing for a text that is
// not one, exactly of the form above, each packed original within it.
std::optional<std::vector<BatchEntry>> ParseBatchRecord(std::string_view text);

// The most a batch record holds: its packed originals are at most
// kMaxPackedBytes in all and its entries at most kMaxBatchEntries.
inline constexpr std::size_t kMaxPackedBytes = std::size_t{2} << 20;
inline constexpr std::size_t kMaxBatchEntries = 64;
inline constexpr std::size_t kMaxBatchRecordSize =
    kMaxPackedBytes + kMaxBatchEntries * kMaxRecordSize + 4096;

}  // namespace blankfill
