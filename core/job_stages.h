#pragma once

// The stages of PrepareJob and RunPass, for the batch (batch_job.h), which
// runs each stage over many files and waits for the disk once per stage.
// PrepareJob and RunPass are these stages in a row, with the flushes of one
// file between them. Not meant for other callers.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "core/conversion_job.h"
#include "core/errors.h"
#include "core/expansion_rule.h"
#include "core/pass_record.h"
#include "core/progress.h"
#include "platform/file_lock.h"
#include "platform/file_owner.h"
#include "platform/file_status.h"
#include "platform/folder_handle.h"

namespace blankfill::stages {

// What PrepareJob learns of a chosen file before it copies anything.
struct Choice {
  std::string backupPath;
  platform::FileStatus chosen;
  RecordPaths record;
  bool unfinished = false;  // a record names it: the backup is kept, not copied
  // The backup is the transient one (TransientBackupPath, pass_record.h),
  // removed once the rewrite is on disk.
  bool transient = false;
  platform::FileOwner backupOwner;  // of a kept backup; of a new one once made
  ExpansionRule rule;  // the pass's: the one asked for, or the record's
  // Whether the pass keeps the tabs that are data: the choice asked for, or
  // the record's.
  DataTabs tabs = DataTabs::Converted;
  // The chosen file's lock (file_lock.h), taken before its record is looked
  // for: held, it keeps every other job off the file until it is released.
  platform::FileLock lock;
};

// The refusal of a file whose backup is kept, by the record beside it, for
// another file of the same folder, `file` (its name), whose conversion did
// not finish.
class EBackupKept : public EFileError {
 public:
  EBackupKept(const std::string& message, std::string file)
      : EFileError(message), file_(std::move(file)) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// Every stage reaches the chosen file, its backup and its record through the
// chosen file's place (folder_handle.h): its folder, held open, and names in
// it. Paths are for messages.
//
// PrepareJob's checks: throws the EFileError PrepareJob throws for a file it
// refuses, before anything is touched (EBackupKept for a backup kept for
// another file). `rule` and `tabs` are the ones asked for. The file is locked once it is
// known to be a regular file that is not its own backup; another job that
// holds its lock refuses it (LockedElsewhere). Whatever `keepBackups` says,
// an unfinished pass on the file is found and taken up: one whose record
// lies beside the backup (BackupPath) or beside the transient backup.
// Otherwise the backup is BackupPath's, or, when `keepBackups` is false, the
// transient one; a record beside BackupPath that names another file is then
// none of this file's concern, and a file whose name ends in ".bak" is taken.
// `named`, when given, is the file's status as the caller has just read it
// at its name, which is then not read again.
Choice CheckChoice(const platform::FilePlace& chosen, const ExpansionRule& rule = {},
                   DataTabs tabs = DataTabs::Converted, bool keepBackups = true,
                   const platform::FileStatus* named = nullptr);

// The refusal of a file whose lock another job holds.
EFileError LockedElsewhere(const std::string& chosenPath);

// Throws PrepareJob's error, just before the copy `copied` (the status of
// the chosen file as the copy read it) is moved over the backup, when that
// copy is not of the locked file or when the backup is now kept by the
// record of an unfinished conversion (which may have appeared since the
// file was chosen).
void CheckBeforePlace(const platform::FilePlace& chosen, const Choice& choice,
                      const platform::FileStatus& copied);

// PrepareJob's error for a failed copy; for a file that changed while it
// was copied (platform::CopyError::SourceChanged), that it did.
EFileError BackupFailed(const std::string& chosenPath, const Choice& choice,
                        std::error_code error);

// Takes the owner of the backup just made into `choice`, as PrepareJob
// does; throws PrepareJob's error when it cannot be read.
void TakeBackupOwner(const platform::FilePlace& chosen, Choice& choice);

// Binds the job once the backup is in place; `copied` is the chosen file's
// status as the copy read it (the chosen status when no copy was made).
// The time to give back is the backup's, read from it, unless `savedTime`
// gives it; `times` says how it is given back: SavedTime packed, or
// ExactTime as it is too.
void BindJob(ConversionJob& job, const platform::FilePlace& chosen, const Choice& choice,
             const platform::FileStatus& copied,
             std::optional<platform::FileTime> savedTime = {},
             TimeKept times = TimeKept::Packed);

// RunPass up to its record: opens both files, gives the display its range
// (and so throws what it throws when the backup cannot be opened for
// update), and checks that the chosen file is unchanged and the backup
// still of its owner. Leaves both files
// open; the caller closes them (CloseFiles) however it ends.
// A pass whose original a batch record holds packed (pass_record.h) has
// no backup file to open: `packedSize` is the original's size, and the
// backup is read through Rewrite's `read`.
ProgressScale OpenPass(ConversionJob& job, const std::string& chosenPath,
                       ProgressDisplay& progress, std::optional<std::int64_t> packedSize = {});

// The record's text for a backup of this status and a pass by `rule` that
// keeps data tabs or not by `tabs`, and RunPass's error when it cannot be
// written.
std::string RecordText(const std::string& chosenPath, const std::string& backupPath,
                       const platform::FileStatus& backup, const ExpansionRule& rule,
                       DataTabs tabs);
EFileError RecordFailed(const std::string& chosenPath, const std::string& backupPath,
                        const std::string& recordPath, std::error_code error);

// The rewrite of an opened pass, the time set, and both files closed; the
// chosen file is flushed when `flush` says so (else its caller makes it
// durable). Throws as RunPass does when a read or a write fails midway.
// `readOriginal`, when given, reads the original in place of BackupFile,
// as ByteFile::Read reads.
using OriginalReader = std::function<std::error_code(std::span<std::byte>, std::size_t&)>;
void Rewrite(ConversionJob& job, const std::string& chosenPath, ProgressDisplay& progress,
             const ProgressScale& scale, bool flush, const OriginalReader& readOriginal = {});

// RunPass's error for a rewrite whose flush failed after Rewrite returned.
[[noreturn]] void FailAfterFlush(const ConversionJob& job, std::error_code error);

// Removes the record of a pass that is done and on disk, and then the
// backup when it is the transient one.
void EndPass(ConversionJob& job);

// Closes whichever of the job's files is open.
void CloseFiles(ConversionJob& job);

}  // namespace blankfill::stages
