#pragma once

// The conversion job: a chosen file, its backup, and the pass that rewrites
// the file from the backup with every tab as two spaces.

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/expansion_rule.h"
#include "core/progress.h"
#include "core/rule/language.h"
#include "platform/byte_file.h"
#include "platform/file_owner.h"
#include "platform/file_status.h"
#include "platform/file_time.h"

namespace blankfill {

// How a pass gives the chosen file back its last-write time.
enum class TimeKept {
  // The window's: the local time cut to even seconds, through the MS-DOS
  // packed format (file_times.h).
  Packed,
  // The command line's: the backup's own time as it is, to the step the
  // file system keeps (nanoseconds; 100 ns on Windows), so that a
  // converted file keeps its place among the others in make's order.
  Exact,
};

// The one job. Unbound (both files without a path, no time) until the first
// PrepareJob; a job that PrepareJob refused is unbound again.
struct ConversionJob {
  platform::ByteFile BackupFile;  // the backup; the pass reads from it
  platform::ByteFile TargetFile;  // the chosen file; the pass writes to it
  DateTime SavedTime = 0;         // the chosen file's time, 0 when unread
  // The chosen file's time as it is, given back in place of SavedTime where
  // the job keeps times exactly (TimeKept::Exact); nothing when unread or
  // when the job keeps the packed time.
  std::optional<platform::FileTime> ExactTime;
  // The chosen file as its backup copied it, or as the last pass left it.
  // The pass refuses a file that no longer matches: it was changed since,
  // and rewriting it from the backup would throw that change away.
  std::optional<platform::FileStatus> TargetStamp;
  // The last pass on the chosen file did not finish (its record says so):
  // the backup, kept as it was, holds the original content, and the pass
  // finishes the job from it.
  bool Unfinished = false;
  // The backup's owner (file_owner.h) when PrepareJob made or accepted it.
  // The pass reads only a backup of this owner, so that a file someone else
  // put in its place since is never read into the chosen file.
  std::optional<platform::FileOwner> BackupOwner;
  // The rule the pass expands tabs by: the one PrepareJob was given, or,
  // for an Unfinished job, the one its record names, by which it began.
  ExpansionRule Rule;
  // Whether the pass keeps the tabs that are data in the file's language,
  // which it tells from the chosen file's name and the backup's first line
  // (LanguageOf), so that a pass that finishes an unfinished one tells the
  // same: the choice PrepareJob was given, or, for an Unfinished job, its
  // record's. The window converts every tab.
  DataTabs Tabs = DataTabs::Converted;
};

// Prepares `job` for the file at `chosenPath`, to be converted by `rule`
// (the default, two spaces a tab, is the window's): copies it to its backup
// (BackupPath) beside it, whole and on disk before this returns, with its
// content, permission bits and last-write time, replacing an earlier backup;
// binds BackupFile to the backup and TargetFile to the chosen file; and sets
// SavedTime to the backup's time as ReadFileTime reads it, and BackupOwner.
//
// One job per file at a time: the chosen file is locked (file_lock.h) from
// before its record is looked for to the end of the copy, and let go when
// PrepareJob returns, so that a window that waits for its click keeps no
// one off the file. The backup is a whole copy of the file at one instant:
// a file whose status changed while it was copied (CopyFile) is refused,
// the copy discarded. Just before the copy takes the backup's place, the
// record is looked for again, so that a backup that a record came to keep
// meanwhile is never replaced.
//
// When the record of an unfinished pass (pass_record.h) lies beside the
// backup and names this file, the backup is not copied over: it holds the
// original content. It is kept as it is, SavedTime is read from it as
// usual, Unfinished is set, so that the pass finishes the job, and Rule and
// Tabs are the record's, whatever `rule` and `tabs` say (an old record
// without a rule means the default, without data tabs kept that every tab
// is converted), so that the job ends as it began. The
// record and the backup are trusted only when each belongs to the owner of
// the chosen file or to the user running the program (IsRunningUser,
// file_owner.h: on Windows the token's user or its default owner), so that
// an administrator can finish the job on another user's file and no file
// that someone else left is taken for the original. The record is read
// from its own name, never through a symbolic link; the backup's owner is
// that of the file its name leads to, which is what the pass reads.
//
// Throws EFileError, and leaves the job unbound, the chosen file and any
// earlier backup as they were, when another job holds the file's lock
// ("Another conversion of ... is under way"), when the file changed while
// its backup was made, when the chosen path is not a regular file,
// when the backup would be the chosen file itself (a name ending in ".bak",
// or the same file under another spelling), when the copy fails (the
// message names the backup and the system's reason), or when a record lies
// beside the backup that cannot be read (a symbolic link among them),
// names another file (whose original the backup holds), whose backup is
// gone or no longer matches it (the message says which file to restore or
// remove), or when the record or the backup belongs to someone else (the
// message names each such file and its owner). Should the owner of a
// backup just made not be readable, it throws with the chosen file as it
// was and the fresh backup in place.
//
// The file is found as `chosenPath` names it (a link there is followed),
// and its folder is then opened once (PlaceOf, folder_handle.h): the backup,
// the record and the pass all happen in that folder, through its handle,
// even should its path name another folder by then. The overload that
// takes a place does the same in a folder already held (a walk's).
void PrepareJob(ConversionJob& job, const std::string& chosenPath,
                const ExpansionRule& rule = {}, DataTabs tabs = DataTabs::Converted);
void PrepareJob(ConversionJob& job, const platform::FilePlace& chosen,
                const ExpansionRule& rule = {}, DataTabs tabs = DataTabs::Converted);

// Whether keeping data tabs or not can make a difference to the job's
// file: its language, by the chosen file's name and the backup's first
// line, has a lexer (or the backup cannot be read to tell).
bool DataTabsMatter(const ConversionJob& job);

// What the window tells the user when PrepareJob found the job Unfinished:
// that the last conversion of the file did not finish, that the backup
// (named) holds its original content, and how to finish it; when the
// job's Rule is not `asked`, that it is finished by the rule it began with
// (both in words, RuleWords); and when its Tabs are not `askedTabs`, that it
// keeps the tabs that are data, or converts every tab, as it began (where
// that matters: DataTabsMatter).
std::string UnfinishedNotice(const ConversionJob& job, const ExpansionRule& asked = {},
                             DataTabs askedTabs = DataTabs::Converted);

// Rewrites the chosen file from the backup by the job's Rule: by default
// each byte 9 as two bytes 32 and every other byte as it is, then gives it
// ExactTime as its last-write time where it is set, else SavedTime
// (nothing is set for a time of 0). A
// backup that begins with a UTF-16 or UTF-32 byte-order mark is rewritten
// in its code units instead, each unit U+0009 as two units U+0020
// (TabExpander, encoding.h); the mark is read from the backup, so a pass
// that finishes an unfinished one reads it too. Under another rule, its
// tabs become what that rule says (ExpandByRule, column_expand.h), in the
// same code units. Where the job's Tabs are Kept, the tabs that are data
// in the file's language stay (TabExpander::SetLanguage). The record
// written before the first change names the rule and whether data tabs
// are kept. The file is the one
// TargetFile is bound to, in the folder that PrepareJob held for it. The
// progress display gets the backup's size as its maximum
// (scaled to fit, ProgressScale), 0 as its first position and the maximum
// as its last; it is told once per block of bytes.
//
// The chosen file is locked, as PrepareJob locks it, for the whole pass and
// the removal of its record.
//
// Before the first byte of the chosen file changes, the record of an
// unfinished pass is on disk beside the backup. The file is rewritten in
// place (it only grows: what is left beyond the rewrite, from an earlier
// unfinished pass, is cut at the end), its time is set, and it is flushed
// to disk; only then is the record removed. A crash or a power loss at any
// point leaves either the file whole as it was, or the record and the
// backup whole, from which the next PrepareJob and RunPass finish the job.
//
// Throws:
//   - EFileError before anything, the display included, is touched when
//     another job holds the file's lock;
//   - whatever the display throws for a maximum of -1 when the backup
//     cannot be opened for update (missing, or read-only as the backup of a
//     read-only file is); nothing else is touched then;
//   - EFileError before anything is touched when the chosen file cannot be
//     opened for writing (read-only, missing), changed since its backup
//     was made, when the backup, as opened, is not of BackupOwner (it was
//     replaced since), or the record cannot be written (a full disk);
//   - EFileError when a read or a write fails midway: the pass stops at
//     once, sets no time, and the message names the backup, which still
//     holds the original content. The job can be run again.
void RunPass(ConversionJob& job, ProgressDisplay& progress);

// LooksBinary (core/encoding.h) over the first bytes of the job's backup,
// which holds the original content that the pass converts (also when an
// unfinished pass left the chosen file half rewritten). False when the
// backup cannot be read: the pass then says why it cannot convert it.
bool BackupLooksBinary(const ConversionJob& job);

}  // namespace blankfill
