#pragma once

// Many files converted as the window converts one, each with every rule of
// PrepareJob and RunPass, waiting for the disk a handful of times for a
// whole group of files instead of five times for each.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion_job.h"
#include "core/expansion_rule.h"
#include "core/progress.h"
#include "core/work_pool.h"
#include "platform/folder_handle.h"

namespace blankfill {

// What the batch is told of one file beyond its path.
struct BatchFile {
  ExpansionRule rule{};  // the rule of its pass, written into its record
};

// How the batch works.
struct BatchOptions {
  // Keep each file's backup beside it (BackupPath) once it is converted.
  // False: the backup a file needs while it is rewritten is its transient
  // one (TransientBackupPath, pass_record.h), removed with its record once
  // the rewrite is on disk; an existing "NAME.bak" is never touched.
  bool keepBackups = true;
  // The threads that share the work of each stage; 0: as many as the
  // system has cores.
  unsigned jobs = 0;
  // The rule of each file's pass (PrepareJob's `rule`); a file whose record
  // of an unfinished conversion names another is finished by that one.
  ExpansionRule rule{};
  // Whether each file's tabs that are data stay (PrepareJob's `tabs`); a
  // file whose only tabs are data is then only read, as one without a tab.
  // A file whose record of an unfinished conversion says otherwise is
  // finished by the record's choice.
  DataTabs tabs = DataTabs::Converted;
  // How each file gets its last-write time back: packed, as the window
  // gives it, or exactly (the command line's), a file finished from the
  // record of an unfinished conversion too.
  TimeKept times = TimeKept::Packed;
  // What is said of each file on its own, in the order of the paths: empty,
  // or one for each path, whose `rule` then stands in for `rule` above.
  std::vector<BatchFile> files{};
};

// The rule of the file at `index` under `options`: its own, or the batch's.
inline const ExpansionRule& RuleOf(const BatchOptions& options, std::size_t index) {
  return index < options.files.size() ? options.files[index].rule : options.rule;
}

// What the batch tells its caller, file by file; `index` is the file's
// place in the list given to ConvertBatch. The batch makes one call at a
// time (on the displays it was given too), from whichever of its threads.
class BatchReport {
 public:
  virtual ~BatchReport() = default;
  // The file is converted and on disk, its record removed.
  virtual void Converted(std::size_t index) = 0;
  // The file holds no tab (HoldsTab, tab_scan.h), or, where the options
  // keep data tabs, none but data, and no unfinished conversion: it was
  // only read, nothing of it made, written or set.
  virtual void Unchanged(std::size_t index) = 0;
  // The file was not converted: `reason` says why, naming it (an
  // EFileError's message). Where its rewrite had begun, the reason names
  // the backup, which holds the original, and the record that keeps it.
  virtual void Failed(std::size_t index, const std::string& reason) = 0;
  // The record of an unfinished conversion names the file: its kept backup
  // holds the original, and the batch finishes the job from it
  // (UnfinishedNotice, against the options' rule and tabs) by `rule` and
  // `tabs`, the record's, which may not be the options' (`tabs` is the
  // options' where the file's language makes the choice no matter,
  // DataTabsMatter).
  virtual void Notice(std::size_t index, const std::string& notice, const ExpansionRule& rule,
                      DataTabs tabs) = 0;
  // The display of the file's pass, asked for before each call on it (the
  // passes of several files may take turns); it must throw for a maximum of
  // -1, as the window's bar does (ProgressDisplay).
  virtual ProgressDisplay& Progress(std::size_t index) = 0;
  // The file's original (the file, or the kept backup of an unfinished
  // conversion) looks binary (LooksBinary, encoding.h): whether to convert
  // it all the same, as the window asks its user. Asked before anything of
  // the file is touched; on false the file is left as it is, and it is the
  // report's to tell of it and to count it as not converted.
  virtual bool ConvertBinary(std::size_t index) = 0;
};

// At most this many files are worked on together: what the batch keeps per
// file (paths, statuses, a few hundred bytes) is held for a group, never for
// the whole list, and the descriptors it holds open across stages (one per
// file system of the group, each file's lock, each batch record until the
// rewrites) are bounded too: a group takes no more than a sixth of the
// files platform::MaxHeldLocks allows, since four groups may be under way
// at once (one examined and copied, kBatchGroupsWaiting waiting for the
// disk, one ending). The folders that the caller's places hold open count
// against the same descriptors: a caller keeps them to a sixth (the
// command line cuts its lists of files so). Groups of this size wait for
// the disk few times, and are small enough for the next group's work to go
// on beside each wait.
inline constexpr std::size_t kBatchGroupSize = 1024;
inline constexpr std::size_t kBatchGroupsWaiting = 2;
inline constexpr std::size_t kBatchGroupShare = kBatchGroupsWaiting + 4;
inline constexpr std::size_t kBatchFileSystems = 16;

// How the batch converts its files.
// Converts each file of `paths` as PrepareJob and then RunPass would, in
// groups, stage by stage over all files of a group: every backup copied
// under its temporary name; one flush of each file system (FileSystemFlush);
// every backup moved into place; one flush; every record of an unfinished
// pass moved into place; one flush; every rewrite, its time set; one flush;
// every record removed; and where a backup is transient, one flush and
// each transient backup removed. A transient backup is moved into place at
// once, since it replaces nothing.
//
// Where the system makes files without a name (platform::PackFile), the
// records of up to kMaxBatchEntries files of a folder are one batch record
// (pass_record.h), written without a name with the backups' copies, and
// each file's record is a name of it, made where its record goes; each
// record's removal is then that of a name, and the batch record goes with
// its last. Where no backup is kept, the batch record also holds the
// originals of the files up to 256 KiB in place of their transient backups
// (compressed where the file's lock reads it: packed_original.h),
// and the group waits for the disk three times: the batch records, their
// names, the rewrites. The promise of
// each file is that of RunPass: at any crash or power loss, its original is
// whole in the file, or in its backup with the record that keeps it, and
// the same batch run again, with or without its backups kept, finishes it.
// A single file, and every file where the system has no flush of a whole
// file system (Windows), goes through the steps of PrepareJob and RunPass
// alone, with its own flushes. The threads of `options.jobs` share the
// files within each stage; no stage begins before the one before it ended
// for the whole group. A group's stages from its first flush on run on
// threads of their own while the next group is examined and copied and
// the group before it is still at its own, on the same threads (so that
// one group rewrites its files while the other waits for a flush, and a
// flush serves both), and
// its removals (its records, the flush, its transient backups) on others
// while the groups after it wait for the disk, its files still locked:
// where freeing a file's blocks is slow (a file system that discards them
// as it frees them), they take long. A file that a later group names again
// waits for the groups before it to end.
//
// A file that holds no tab, and no unfinished conversion, is only read: no
// backup, no record, no write; its inode, content and times stay as they
// were (Unchanged).
//
// Where backups are kept, a backup name belongs to one file of the batch:
// the first that needs it (or the one that the record of an unfinished
// conversion beside it names, wherever that one is in the list); each
// later file whose backup would be the same ("a.c" and "a.h" both back up
// to "a.bak") is refused before anything of it is touched, with a reason
// that names both files.
//
// Each file of a group is locked, as PrepareJob locks it, from its first
// stage to the removal of its record; a file that another job holds is
// refused, as is one that changed while its backup was copied or whose
// backup a record came to keep before it was placed (PrepareJob).
//
// A file that fails is reported and left out of the stages that follow, as
// is one that looks binary when the report does not want it converted;
// the others go on. Throws nothing of a file's own (each is reported);
// std::bad_alloc and the like travel out.
//
// Each file is its place (folder_handle.h): every step of its job happens in
// the folder held there, through its handle; its path is for messages.
void ConvertBatch(const std::vector<platform::FilePlace>& files, BatchReport& report,
                  const BatchOptions& options = {});

// The threads of a command's batches, kept from one batch to the next:
// each is made when a batch first has work for it, so that a command of
// many batches makes them once, and each thread's buffers
// (scratch_buffer.h) and its share of the allocator's heap serve all of
// the command's files instead of being made again for each batch.
class BatchThreads {
 public:
  // `jobs` threads share each stage; 0: as many as the system has cores.
  explicit BatchThreads(unsigned jobs);

  // The threads that examine and copy a group (`jobs` of them), which a
  // caller may share for its own work between its batches, or beside them.
  WorkPool& Examining() { return examining_; }

 private:
  friend void ConvertBatch(const std::vector<platform::FilePlace>& files, BatchReport& report,
                           const BatchOptions& options, BatchThreads& threads);
  WorkPool examining_;  // a group examined and copied, or files alone
  // The threads that share the stages' files of the groups waiting for the
  // disk, one pool for all of them (their rewrites take turns with their
  // flushes, and one core does one file at a time), and for each the
  // thread that takes it through its stages (declared after the pool they
  // use, so that they go first, their tasks ended).
  WorkPool waitingPool_;
  std::array<SideThread, kBatchGroupsWaiting> waiting_;
  WorkPool endingPool_;  // the threads that share the ending group's removals,
  SideThread ending_;    // and the thread that takes it through them
};

// ConvertBatch on the threads of `threads` (options.jobs is theirs).
void ConvertBatch(const std::vector<platform::FilePlace>& files, BatchReport& report,
                  const BatchOptions& options, BatchThreads& threads);

// The words for a pass whose backup cannot be opened for update (missing,
// or read-only as the backup of a read-only file is): what the window shows
// as its bar's range error.
std::string BackupNotOpenable(const ConversionJob& job);

}  // namespace blankfill
