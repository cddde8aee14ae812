#include "core/batch_job.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "core/backup_path.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/job_stages.h"
#include "platform/file_copy.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/folder.h"
#include "platform/small_file.h"

namespace blankfill {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Closes the job's files however a stage ends.
struct ClosedAtEnd {
  ConversionJob& job;
  ~ClosedAtEnd() { stages::CloseFiles(job); }
};

// Runs one stage of one file, turning what it throws into the file's
// failure. `opened` is the job of a pass, for the words of a backup that
// cannot be opened (the display's range error).
template <typename Stage>
bool Reported(BatchReport& report, std::size_t index, const ConversionJob* opened, Stage&& stage) {
  try {
    stage();
    return true;
  } catch (const EFileError& error) {
    report.Failed(index, error.what());
  } catch (const EInvalidOperation& error) {
    // The display refuses the range of a backup that could not be opened
    // or measured.
    report.Failed(index, opened ? BackupNotOpenable(*opened) : std::string(error.what()));
  }
  return false;
}

// Whether the file's original, as `choice` finds it (the file itself, or
// the kept backup of an unfinished conversion), looks binary.
bool OriginalLooksBinary(const std::string& path, const stages::Choice& choice) {
  ConversionJob probe;
  probe.BackupFile.Bind(choice.unfinished ? choice.backupPath : path);
  return BackupLooksBinary(probe);
}

// The window's road for one file: PrepareJob, then RunPass; a file that
// looks binary is asked about before anything is made.
void ConvertAlone(const std::string& path, std::size_t index, BatchReport& report,
                  const BatchOptions& options) {
  {
    // The probe's lock goes before PrepareJob takes its own.
    stages::Choice choice;
    if (!Reported(report, index, nullptr,
                  [&] { choice = stages::CheckChoice(path, options.rule); }))
      return;
    if (OriginalLooksBinary(path, choice) && !report.ConvertBinary(index)) return;
  }
  ConversionJob job;
  if (!Reported(report, index, nullptr, [&] { PrepareJob(job, path, options.rule); })) return;
  if (job.Unfinished) report.Notice(index, UnfinishedNotice(job, options.rule), job.Rule);
  if (Reported(report, index, &job, [&] { RunPass(job, path, report.Progress(index)); }))
    report.Converted(index);
}

// One file of a group, as the stages leave it.
struct Entry {
  std::size_t index = 0;
  stages::Choice choice;
  platform::FileStatus copied;
  platform::StagedFile backup;  // the staged copy, until it is placed
  platform::StagedFile record;  // the staged record, until it is placed
  bool recordPlaced = false;    // the record is ours, made by this batch
  bool rewritten = false;
  bool failed = false;
  std::size_t fileSystem = 0;   // into the group's flushes
};

class Group {
 public:
  Group(const std::vector<std::string>& paths, BatchReport& report, const BatchOptions& options)
      : paths_(paths), report_(report), options_(options) {}

  // Takes files from `next` on into the group, up to its bounds, and runs
  // the first stage on them. Returns where the next group begins.
  std::size_t Stage(std::size_t next);
  void Run();

 private:
  const std::string& PathOf(const Entry& entry) const { return paths_[entry.index]; }
  void Fail(Entry& entry, const std::string& reason) {
    entry.failed = true;
    report_.Failed(entry.index, reason);
  }
  // Flushes every file system that holds a file still going, and fails
  // those whose flush failed with `failed`'s words.
  template <typename OnFailure>
  void FlushAll(OnFailure&& failed);

  const std::vector<std::string>& paths_;
  BatchReport& report_;
  const BatchOptions& options_;
  std::vector<Entry> entries_;
  std::vector<platform::FileSystemFlush> flushes_;
  std::map<std::uint64_t, std::size_t> byDevice_;
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> backups_;
};

std::size_t Group::Stage(std::size_t next) {
  // Each file of the group holds its lock, and so a descriptor, until the
  // group is done: the group is no larger than the descriptors allow.
  const std::size_t bound = std::min(kBatchGroupSize, platform::MaxHeldLocks());
  for (; next < paths_.size() && entries_.size() < bound; ++next) {
    Entry entry;
    entry.index = next;
    const std::string& path = paths_[next];
    // A file named again is told apart before its own lock would refuse it.
    platform::FileStatus named;
    bool repeated = false;
    if (!platform::GetFileStatus(path, named))
      for (const Entry& earlier : entries_)
        repeated = repeated || platform::SameFile(earlier.choice.chosen, named);
    if (repeated) {
      report_.Failed(next, Quoted(path) + " is named more than once; it is converted once");
      continue;
    }
    if (!Reported(report_, next, nullptr,
                  [&] { entry.choice = stages::CheckChoice(path, options_.rule); }))
      continue;
    // Two files whose backups are one ("a.txt" and "a.c" both back up to
    // "a.bak") go one after the other, as the window would take them: the
    // second starts the next group.
    platform::FileStatus folder;
    (void)platform::GetFileStatus(platform::FolderOf(path), folder);
    const auto backupKey = std::make_tuple(folder.device, folder.inode,
                                           std::string(FileNameOf(entry.choice.backupPath)));
    if (!backups_.insert(backupKey).second) return next;
    if (OriginalLooksBinary(path, entry.choice) && !report_.ConvertBinary(next)) continue;
    // The file system is opened before anything is written to it, so that
    // its flush hears of every write that fails on the way to disk.
    const auto [at, added] = byDevice_.try_emplace(entry.choice.chosen.device, flushes_.size());
    if (added) {
      platform::FileSystemFlush flush;
      if (auto error = flush.Open(path)) {
        byDevice_.erase(at);
        report_.Failed(next, stages::BackupFailed(path, entry.choice, error).what());
        continue;
      }
      flushes_.push_back(std::move(flush));
    }
    entry.fileSystem = at->second;

    if (entry.choice.unfinished) {
      ConversionJob job;
      job.BackupFile.Bind(entry.choice.backupPath);
      job.TargetFile.Bind(path);
      job.Rule = entry.choice.rule;
      report_.Notice(next, UnfinishedNotice(job, options_.rule), job.Rule);
      entry.copied = entry.choice.chosen;
    } else {
      if (auto error = platform::StageCopy(path, entry.choice.backupPath, entry.backup, &entry.copied)) {
        report_.Failed(next, stages::BackupFailed(path, entry.choice, error).what());
        continue;
      }
      const RecordPaths& record = entry.choice.record;
      if (auto error = platform::StageSmallFile(
              record.record, record.temp,
              stages::RecordText(path, entry.choice.backupPath, entry.copied,
                                 entry.choice.rule),
              entry.record)) {
        platform::DiscardStaged(entry.backup);
        report_.Failed(next, stages::RecordFailed(path, entry.choice.backupPath, record.record, error).what());
        continue;
      }
    }
    entries_.push_back(std::move(entry));
    if (flushes_.size() >= kBatchFileSystems) return next + 1;
  }
  return next;
}

template <typename OnFailure>
void Group::FlushAll(OnFailure&& failed) {
  std::vector<bool> used(flushes_.size(), false);
  for (const Entry& entry : entries_)
    if (!entry.failed) used[entry.fileSystem] = true;
  for (std::size_t fs = 0; fs < flushes_.size(); ++fs) {
    if (!used[fs]) continue;
    if (auto error = flushes_[fs].Flush())
      for (Entry& entry : entries_)
        if (!entry.failed && entry.fileSystem == fs) failed(entry, error);
  }
}

void Group::Run() {
  // The backups and the records under their temporary names, on disk.
  FlushAll([&](Entry& entry, std::error_code error) {
    platform::DiscardStaged(entry.backup);
    platform::DiscardStaged(entry.record);
    Fail(entry, stages::BackupFailed(PathOf(entry), entry.choice, error).what());
  });

  // Each backup in place, replacing an earlier one whole, and on disk
  // before any record names it.
  for (Entry& entry : entries_) {
    if (entry.failed || entry.choice.unfinished) continue;
    if (!Reported(report_, entry.index, nullptr, [&] {
          stages::CheckBeforePlace(PathOf(entry), entry.choice, entry.copied);
        })) {
      entry.failed = true;
      platform::DiscardStaged(entry.backup);
      platform::DiscardStaged(entry.record);
    } else if (auto error = platform::PlaceStaged(entry.backup)) {
      platform::DiscardStaged(entry.backup);
      platform::DiscardStaged(entry.record);
      Fail(entry, stages::BackupFailed(PathOf(entry), entry.choice, error).what());
    } else if (!Reported(report_, entry.index, nullptr,
                         [&] { stages::TakeBackupOwner(PathOf(entry), entry.choice); })) {
      entry.failed = true;
      platform::DiscardStaged(entry.record);
    }
  }
  FlushAll([&](Entry& entry, std::error_code error) {
    platform::DiscardStaged(entry.record);
    Fail(entry, stages::BackupFailed(PathOf(entry), entry.choice, error).what());
  });

  // Each record in place, and on disk before its file changes.
  for (Entry& entry : entries_) {
    if (entry.failed || entry.choice.unfinished) continue;
    if (auto error = platform::PlaceStaged(entry.record)) {
      platform::DiscardStaged(entry.record);
      Fail(entry, stages::RecordFailed(PathOf(entry), entry.choice.backupPath,
                                       entry.choice.record.record, error).what());
    } else {
      entry.recordPlaced = true;
    }
  }
  FlushAll([&](Entry& entry, std::error_code error) {
    (void)platform::RemoveFile(entry.choice.record.record);
    Fail(entry, stages::RecordFailed(PathOf(entry), entry.choice.backupPath,
                                     entry.choice.record.record, error).what());
  });

  // The passes, one file at a time, none flushed alone. A pass refused
  // before its file changed takes its record away again (made durable by
  // the flush that follows), so that no record outlives a file it did not
  // touch; one that failed midway keeps it, with the backup.
  for (Entry& entry : entries_) {
    if (entry.failed) continue;
    const std::string& path = PathOf(entry);
    ConversionJob job;
    stages::BindJob(job, path, entry.choice, entry.copied);
    ClosedAtEnd closes{job};
    ProgressDisplay& display = report_.Progress(entry.index);
    std::optional<ProgressScale> scale;
    if (!Reported(report_, entry.index, &job, [&] { scale = stages::OpenPass(job, path, display); })) {
      entry.failed = true;
      if (entry.recordPlaced) (void)platform::RemoveFile(entry.choice.record.record);
      continue;
    }
    entry.failed = !Reported(report_, entry.index, &job,
                             [&] { stages::Rewrite(job, path, display, *scale, false); });
    entry.rewritten = !entry.failed;
  }
  FlushAll([&](Entry& entry, std::error_code error) {
    ConversionJob job;
    stages::BindJob(job, PathOf(entry), entry.choice, entry.copied);
    try {
      stages::FailAfterFlush(job, error);
    } catch (const EFileError& failure) {
      Fail(entry, failure.what());
    }
  });

  // Done and on disk: the records go. Should a removal be lost in a crash,
  // the next run finishes that file again, to the same result.
  for (Entry& entry : entries_) {
    if (entry.failed || !entry.rewritten) continue;
    (void)platform::RemoveFile(entry.choice.record.record);
    report_.Converted(entry.index);
  }
}

}  // namespace

std::string BackupNotOpenable(const ConversionJob& job) {
  const std::string& backup = job.BackupFile.Path();
  std::string reason = job.BackupFile.LastError().message();
  platform::FileStatus status;
  if (!platform::GetFileStatus(backup, status) && status.ReadOnly())
    reason = "it is read-only, as the backup of a read-only file is";
  return Quoted(job.TargetFile.Path()) + " was not converted: its backup " + Quoted(backup) +
         " cannot be opened for update (" + reason + "); the file was left as it is";
}

void ConvertBatch(const std::vector<std::string>& paths, BatchReport& report,
                  const BatchOptions& options) {
  if (paths.size() == 1 || !platform::FileSystemFlushAvailable()) {
    for (std::size_t i = 0; i < paths.size(); ++i) ConvertAlone(paths[i], i, report, options);
    return;
  }
  for (std::size_t next = 0; next < paths.size();) {
    Group group(paths, report, options);
    next = group.Stage(next);
    group.Run();
  }
}

}  // namespace blankfill
