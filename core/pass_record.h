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
// finishing the pass by another rule. The backup "matches" the record
// while its size and time are those; the pass only reads it, so they stay.
// Names are shortened with a hash where they would exceed the folder's limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/expansion_rule.h"
#include "platform/file_time.h"

namespace blankfill {

struct PassRecord {
  std::string file;    // the chosen file's name, without its folder
  std::string backup;  // the backup's name, without its folder
  std::int64_t backupSize = 0;
  platform::FileTime backupTime;
  ExpansionRule rule;  // the pass's, which finishes it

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
// each, so a record is far below this; a larger file is not one.
inline constexpr std::size_t kMaxRecordSize = 4096;

}  // namespace blankfill
