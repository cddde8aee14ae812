#include "core/batch_job.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "core/backup_path.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/file_times.h"
#include "core/job_stages.h"
#include "core/packed_original.h"
#include "core/pass_record.h"
#include "core/quote_name.h"
#include "core/scratch_buffer.h"
#include "core/tab_scan.h"
#include "core/work_pool.h"
#include "platform/file_copy.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/folder.h"
#include "platform/pack_file.h"
#include "platform/path_style.h"
#include "platform/small_file.h"

namespace blankfill {
namespace {

// A name in a message (quote_name.h).
std::string Quoted(const std::string& path) { return QuotedName(path); }

using Places = std::vector<platform::FilePlace>;

// The file at `path` beside `file`, in its folder held open (conversion_job).
platform::FilePlace Near(const platform::FilePlace& file, const std::string& path) {
  return platform::Beside(file, std::string(FileNameOf(path)));
}

// The caller's report, called by one thread at a time, and told of the
// files in the list's order whichever thread finishes first: what is said
// of a file is held until every file before it is done.
class SerialReport {
 public:
  explicit SerialReport(BatchReport& report) : report_(report) {}

  // Whatever is still held (nothing, when every file was told of), told
  // in order at the batch's end. A batch that a failure ends tells nothing
  // more: the report's calls may throw, which no destructor could let out.
  void Flush() {
    const std::lock_guard held(lock_);
    for (auto& [index, events] : std::exchange(held_, {}))
      for (const Event& event : events) Tell(index, event);
  }

  void Converted(std::size_t index) { Add(index, {Event::Kind::Converted, {}}); }
  void Unchanged(std::size_t index) { Add(index, {Event::Kind::Unchanged, {}}); }
  void Failed(std::size_t index, const std::string& reason) {
    Add(index, {Event::Kind::Failed, reason});
  }
  void Notice(std::size_t index, const std::string& notice, const ExpansionRule& rule,
              DataTabs tabs) {
    Add(index, {Event::Kind::Notice, notice, rule, tabs});
  }
  // Asked at once, in the list's order; a file not wanted is done.
  bool ConvertBinary(std::size_t index) {
    const std::lock_guard held(lock_);
    const bool wanted = report_.ConvertBinary(index);
    if (!wanted) Done(index, {Event::Kind::None, {}});
    return wanted;
  }

  // The display of one file's pass, asked of the report anew for each call,
  // so that passes on several threads can take turns on it.
  class Display : public ProgressDisplay {
   public:
    Display(SerialReport& report, std::size_t index) : report_(report), index_(index) {}
    void SetMax(int max) override {
      const std::lock_guard held(report_.lock_);
      report_.report_.Progress(index_).SetMax(max);
      max_ = max;
    }
    void SetPosition(int position) override {
      const std::lock_guard held(report_.lock_);
      ProgressDisplay& display = report_.report_.Progress(index_);
      display.SetMax(max_);
      display.SetPosition(position);
    }

   private:
    SerialReport& report_;
    std::size_t index_;
    int max_ = 0;
  };

 private:
  struct Event {
    enum class Kind { None, Notice, Converted, Unchanged, Failed } kind;
    std::string text;
    ExpansionRule rule{};                 // of a notice
    DataTabs tabs = DataTabs::Converted;  // of a notice
    bool Final() const { return kind != Kind::Notice; }
  };
  void Add(std::size_t index, Event event) {
    const std::lock_guard held(lock_);
    Done(index, std::move(event));
  }
  // Holds `event` of the file `index`, then tells every file that is next
  // in order and done.
  void Done(std::size_t index, Event event) {
    held_[index].push_back(std::move(event));
    for (auto next = held_.begin(); next != held_.end() && next->first == next_;) {
      if (!next->second.back().Final()) break;
      for (const Event& told : next->second) Tell(next->first, told);
      next = held_.erase(next);
      ++next_;
    }
  }
  void Tell(std::size_t index, const Event& event) {
    switch (event.kind) {
      case Event::Kind::None: break;
      case Event::Kind::Notice: report_.Notice(index, event.text, event.rule, event.tabs); break;
      case Event::Kind::Converted: report_.Converted(index); break;
      case Event::Kind::Unchanged: report_.Unchanged(index); break;
      case Event::Kind::Failed: report_.Failed(index, event.text); break;
    }
  }

  BatchReport& report_;
  std::mutex lock_;
  std::map<std::size_t, std::vector<Event>> held_;
  std::size_t next_ = 0;  // the first file not yet told of
};

// Closes the job's files however a stage ends.
struct ClosedAtEnd {
  ConversionJob& job;
  ~ClosedAtEnd() { stages::CloseFiles(job); }
};

// Runs one stage of one file, turning what it throws into the file's
// failure. `opened` is the job of a pass, for the words of a backup that
// cannot be opened (the display's range error).
template <typename Stage>
bool Reported(SerialReport& report, std::size_t index, const ConversionJob* opened,
              Stage&& stage) {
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

// What is learnt of a file before anything of it is touched: read by the
// threads, one file each, then weighed in the list's order.
struct Candidate {
  std::size_t index = 0;
  stages::Choice choice;
  std::optional<std::string> refused;  // CheckChoice's refusal
  std::string keptFor;                 // the file a record keeps the backup for
  std::optional<std::string> unreadable;
  bool holdsTab = true;
  bool looksBinary = false;
  std::optional<platform::FileStatus> folder;  // for the backup's name
  bool repeated = false;  // the same file as one before it in the list
};

// `named` is the file's status as ExamineSlice read it.
Candidate Examine(const platform::FilePlace& place, std::size_t index,
                  const BatchOptions& options, const platform::FileStatus* named) {
  const std::string& path = place.shown;
  Candidate candidate;
  candidate.index = index;
  bool checked = false;
  try {
    candidate.choice = stages::CheckChoice(place, RuleOf(options, index), options.tabs,
                                           options.keepBackups, named);
    checked = true;
  } catch (const stages::EBackupKept& kept) {
    candidate.refused = kept.what();
    candidate.keptFor = kept.file();
  } catch (const EFileError& error) {
    candidate.refused = error.what();
    return candidate;
  }
  const stages::Choice& choice = candidate.choice;
  if (checked && choice.unfinished) {
    // The original is the kept backup, whatever the file holds now.
    ConversionJob probe;
    probe.BackupFile.Bind(Near(place, choice.backupPath));
    candidate.looksBinary = BackupLooksBinary(probe);
  } else {
    TabScan scan;
    // Read through the file's lock, when CheckChoice took one: the file
    // locked, with no second open.
    const LockedFile locked{checked ? &candidate.choice.lock : nullptr, choice.chosen.size};
    if (auto error = ScanFile(place, scan, options.tabs, false, locked, RuleOf(options, index).lines)) {
      candidate.unreadable = "Cannot read " + Quoted(path) + ": " + error.message() +
                             ". Nothing was changed";
      return candidate;
    }
    candidate.holdsTab = scan.holdsTab;
    candidate.looksBinary = scan.looksBinary;
    // A transient backup that no record names is what a batch cut short
    // left before its record: the file holds its original, and the
    // leftover goes (a fresh one is made where one is needed).
    // (Looked for first: a removal locks the folder, a look does not.)
    platform::FileStatus leftover;
    const platform::FilePlace transient = Near(place, TransientBackupPath(path));
    if (checked && (!choice.transient || !scan.holdsTab) &&
        !platform::GetFileStatus(transient, leftover))
      (void)platform::RemoveFile(transient);
  }
  if (options.keepBackups && (candidate.keptFor.size() || !choice.transient))
    candidate.folder = place.folder->Status();
  return candidate;
}

// A file by its identity.
using FileKey = std::pair<std::uint64_t, std::uint64_t>;

// The files of `paths` from `first` to `end`, examined on the pool's
// threads. A file named again is told apart first, before its own lock
// (taken by CheckChoice) would refuse it as another job's. `held` are the
// files of a group before that still hold their locks: when one of them is
// named again here, `settle` is called first, to let that group end.
std::vector<Candidate> ExamineSlice(const Places& paths, std::size_t first,
                                    std::size_t end, const BatchOptions& options, WorkPool& pool,
                                    const std::set<FileKey>* held = nullptr,
                                    const std::function<void()>& settle = {}) {
  std::vector<Candidate> candidates(end - first);
  std::vector<std::optional<platform::FileStatus>> named(end - first);
  pool.ForEach(named.size(), [&](std::size_t i) {
    platform::FileStatus status;
    if (!platform::GetFileStatus(paths[first + i], status)) named[i] = status;
  });
  std::set<FileKey> files;
  bool again = false;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!named[i]) continue;
    const FileKey key{named[i]->device, named[i]->inode};
    candidates[i].repeated = !files.insert(key).second;
    again = again || (held && held->contains(key));
  }
  // After a settle, which may have waited long, each status is read anew.
  const bool fresh = !(again && settle);
  if (!fresh) settle();
  pool.ForEach(candidates.size(), [&](std::size_t i) {
    candidates[i].index = first + i;
    const platform::FileStatus* status = fresh && named[i] ? &*named[i] : nullptr;
    if (!candidates[i].repeated)
      candidates[i] = Examine(paths[first + i], first + i, options, status);
  });
  return candidates;
}

// Which file of the batch each backup name belongs to, where backups are
// kept: a name in a folder, by the folder's identity.
class BackupClaims {
 public:
  explicit BackupClaims(const Places& paths) : paths_(paths) {}

  // Whether the file of `candidate` may have its backup; when not, the
  // reason, naming both files. A candidate refused for a backup kept for
  // another file reserves the name for that one.
  std::optional<std::string> Refusal(const Candidate& candidate) const {
    const auto key = KeyOf(candidate);
    if (!key) return std::nullopt;
    const auto found = claims_.find(*key);
    if (found == claims_.end()) return std::nullopt;
    const std::string& path = paths_[candidate.index].shown;
    const Claim& claim = found->second;
    if (claim.reserved) {
      if (Folded(claim.name) == Folded(std::string(FileNameOf(path)))) return std::nullopt;
      return Quoted(path) + " was not converted: its backup " +
             Quoted(BackupPath(path)) + " holds the original content of " +
             Quoted(claim.name) + " in the same folder, whose last conversion did not finish, " +
             "and is kept for it. Once that file is converted, convert " + Quoted(path) +
             " on its own, or convert it with --no-backup. Nothing was changed";
    }
    return Quoted(path) + " was not converted: its backup would be " +
           Quoted(BackupPath(path)) + ", which is the backup of " +
           Quoted(paths_[claim.index].shown) + ", named before it. Convert " + Quoted(path) +
           " on its own, or with --no-backup. Nothing was changed";
  }

  void Take(const Candidate& candidate) {
    if (const auto key = KeyOf(candidate)) claims_[*key] = {candidate.index, false, {}};
  }
  void Reserve(const Candidate& candidate) {
    if (const auto key = KeyOf(candidate)) claims_.try_emplace(*key, Claim{0, true, candidate.keptFor});
  }

 private:
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::string>;
  struct Claim {
    std::size_t index;
    bool reserved;     // by a record, for the file `name`
    std::string name;
  };

  static std::string Folded(std::string name) {
    if (platform::NamesIgnoreCase())
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
  std::optional<Key> KeyOf(const Candidate& candidate) const {
    if (!candidate.folder) return std::nullopt;
    const std::string backup = BackupPath(paths_[candidate.index].shown);
    return Key{candidate.folder->device, candidate.folder->inode,
               Folded(std::string(FileNameOf(backup)))};
  }

  const Places& paths_;
  std::map<Key, Claim> claims_;
};

// The file of `candidate`, weighed in the list's order: reported and left
// out when it was refused, named before, unreadable, holds no
// tab, would take a backup name that is another's, or looks binary and is
// not wanted. Returns whether it goes on to be converted. A file that is
// there takes its backup name whatever becomes of it, so that the same
// command gives each name to the same file however often it is run.
bool Admitted(const Candidate& candidate, const std::string& path, const BatchOptions& options,
              BackupClaims& claims, SerialReport& report) {
  const std::size_t index = candidate.index;
  if (candidate.repeated) {
    report.Failed(index, Quoted(path) + " is named more than once; it is converted once");
    return false;
  }
  if (!candidate.keptFor.empty()) {
    claims.Reserve(candidate);
    if (candidate.unreadable)
      report.Failed(index, *candidate.unreadable);
    else if (candidate.holdsTab)
      report.Failed(index, *claims.Refusal(candidate));
    else
      report.Unchanged(index);
    return false;
  }
  if (candidate.refused) {
    report.Failed(index, *candidate.refused);
    return false;
  }
  std::optional<std::string> taken;
  if (options.keepBackups && !candidate.choice.transient) {
    taken = claims.Refusal(candidate);
    if (!taken) claims.Take(candidate);
  }
  if (candidate.unreadable) {
    report.Failed(index, *candidate.unreadable);
    return false;
  }
  if (!candidate.choice.unfinished && !candidate.holdsTab) {
    report.Unchanged(index);
    return false;
  }
  if (taken) {
    report.Failed(index, *taken);
    return false;
  }
  return !candidate.looksBinary || report.ConvertBinary(index);
}

// The window's road for one admitted file: the backup copied and flushed,
// then RunPass, with its own flushes.
void ConvertAlone(const platform::FilePlace& place, Candidate& candidate,
                  const BatchOptions& options,
                  SerialReport& report) {
  const std::string& path = place.shown;
  const std::size_t index = candidate.index;
  stages::Choice choice = std::move(candidate.choice);
  // A transient backup this road made goes again when the pass fails before
  // its record was written, since the file then holds its original.
  const auto dropTransient = [&] {
    platform::FileStatus record;
    if (choice.transient && !choice.unfinished &&
        platform::GetFileStatus(Near(place, choice.record.record), record))
      (void)platform::RemoveFile(Near(place, choice.backupPath));
  };
  platform::FileStatus copied = choice.chosen;
  if (!choice.unfinished) {
    // As PrepareJob copies: refused just before it is placed when the copy
    // is not of the locked file, or a record came to keep the backup.
    std::optional<std::string> refused;
    const auto check = [&](const platform::FileStatus& status) -> std::error_code {
      try {
        stages::CheckBeforePlace(place, choice, status);
        return {};
      } catch (const EFileError& error) {
        refused = error.what();
        return std::make_error_code(std::errc::operation_canceled);
      }
    };
    if (auto error = platform::CopyFile(place, Near(place, choice.backupPath), &copied, check)) {
      report.Failed(index, refused ? *refused : stages::BackupFailed(path, choice, error).what());
      return;
    }
    if (!Reported(report, index, nullptr, [&] { stages::TakeBackupOwner(place, choice); })) {
      dropTransient();
      return;
    }
  }
  ConversionJob job;
  stages::BindJob(job, place, choice, copied, {}, options.times);
  if (job.Unfinished)
    report.Notice(index, UnfinishedNotice(job, RuleOf(options, index), options.tabs), job.Rule,
                  DataTabsMatter(job) ? job.Tabs : options.tabs);
  // RunPass takes the file's lock itself, as after the window's PrepareJob.
  choice.lock.Unlock();
  SerialReport::Display display(report, index);
  if (Reported(report, index, &job, [&] { RunPass(job, display); }))
    report.Converted(index);
  else
    dropTransient();
}

// One file of a group, as the stages leave it.
struct Entry {
  std::size_t index = 0;
  stages::Choice choice;
  platform::FileStatus copied;
  platform::StagedFile backup;  // the staged copy, until it is placed
  platform::StagedFile record;  // the staged record, until it is placed
  bool backupMade = false;      // the transient backup is ours, made by this batch
  bool recordPlaced = false;    // the record is ours, made by this batch
  bool rewritten = false;
  bool failed = false;
  std::size_t fileSystem = 0;   // into the group's flushes
  // Its record is a name of the group's batch record packs_[pack]
  // (pass_record.h), or -1: a record of its own. Where no backup is kept,
  // that batch record holds its original too, from `packedAt` on, and no
  // transient backup is made.
  std::ptrdiff_t pack = -1;
  std::int64_t packedAt = -1;
  PackedOriginal packed;  // how it lies there
};

// Some files of one folder, which one thread takes through each stage in
// turn: threads that work in different folders do not wait for each
// other's changes of names. Where `shared`, their records are names of one
// batch record, `file`.
struct Pack {
  platform::FolderRef folder;
  std::vector<std::size_t> entries;  // into the group's entries
  bool shared = true;
  platform::PackFile file;
};

// The most of a file's original that a batch record takes in; a larger
// file's is its own transient backup, whose removal costs little more than
// its blocks do.
constexpr std::int64_t kMaxPackedFile = std::int64_t{256} << 10;

class Group {
 public:
  Group(const Places& paths, SerialReport& report, const BatchOptions& options,
        BackupClaims& claims, WorkPool& pool)
      : paths_(paths), report_(report), options_(options), claims_(claims), pool_(&pool) {}
  // A group left under way by a failure that travels out of the batch
  // takes back the files it staged and had not placed, which only it knows
  // of; the rest is what a crash there leaves, which the same batch run
  // again finishes.
  ~Group() {
    for (const Entry& entry : entries_) {
      platform::DiscardStaged(entry.backup);
      platform::DiscardStaged(entry.record);
    }
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // Takes files from `next` on into the group, up to `bound` files and its
  // other bounds, and runs the first stage on them. Returns where the next
  // group begins. `held` and `settle` are ExamineSlice's.
  std::size_t Stage(std::size_t next, std::size_t bound, const std::set<FileKey>* held,
                    const std::function<void()>& settle);
  // Every stage up to the rewrites on disk, on the threads of `pool`,
  // which may not be the group's own: a group's flushes may wait while the
  // next group is examined and copied on its own threads.
  void Run(WorkPool& pool);
  // The stages after it: the records removed, and the transient backups
  // once that is on disk; each file is reported converted. Its threads are
  // those of `pool`, which may not be the group's own: the ending of one
  // group may run beside the next group's first stages, since every step
  // of it is ordered after this group's own flushes only.
  void Finish(WorkPool& pool);
  // The group's files, which hold their locks until it is destroyed.
  std::set<FileKey> Held() const;

 private:
  const std::string& PathOf(const Entry& entry) const { return paths_[entry.index].shown; }
  const platform::FilePlace& PlaceOf(const Entry& entry) const { return paths_[entry.index]; }
  // A file beside the entry's, in its folder.
  platform::FilePlace NearOf(const Entry& entry, const std::string& path) const {
    return Near(PlaceOf(entry), path);
  }
  void Fail(Entry& entry, const std::string& reason) {
    entry.failed = true;
    report_.Failed(entry.index, reason);
  }
  // Binds the job of the file's pass. A packed original's backup is the
  // batch record that the file's record names (named in what a failure
  // says), and the time to give back is the file's own, which it still has:
  // the time of the copy, which the pass checks is the file's still.
  void BindOne(ConversionJob& job, const Entry& entry) const {
    if (entry.packedAt < 0) {
      stages::BindJob(job, PlaceOf(entry), entry.choice, entry.copied, {}, options_.times);
      return;
    }
    stages::BindJob(job, PlaceOf(entry), entry.choice, entry.copied, entry.copied.lastWrite,
                    options_.times);
    job.BackupFile.Bind(NearOf(entry, entry.choice.record.record));
  }
  // The first stage of a file with a record of its own, both below in turn.
  void StageAlone(Entry& entry) {
    StageBackup(entry);
    if (!entry.failed) StageRecord(entry);
  }
  // The first stage of a file with a record of its own: its backup staged
  // (a transient one placed), then its record; and, without the record,
  // of a file whose record is to be a batch record's name.
  void StageBackup(Entry& entry);
  void StageRecord(Entry& entry);
  // The first stage of the files of packs_[k]: each backup staged, or each
  // original packed, and then the batch record's index written.
  void StagePack(std::size_t k);
  // The rewrite of one file, its original read from its backup or from
  // the batch record that holds it.
  void RewriteOne(Entry& entry);
  // A staged file's temporary name removed, once: a name given up is not
  // removed again, when it may be another's.
  static void Discard(platform::StagedFile& staged) {
    platform::DiscardStaged(staged);
    staged = {};
  }
  // Takes back what this batch made of a file that has not changed: its
  // staged files, its record, then its transient backup.
  void Abandon(Entry& entry) {
    Discard(entry.backup);
    Discard(entry.record);
    if (entry.recordPlaced) (void)platform::RemoveFile(NearOf(entry, entry.choice.record.record));
    if (entry.backupMade) (void)platform::RemoveFile(NearOf(entry, entry.choice.backupPath));
  }
  // Runs `stage` on each file still going, on the pool's threads, the
  // files of a Pack in turn on one.
  template <typename Step>
  void EachGoing(Step&& stage) {
    pool_->ForEach(packs_.size(), [&](std::size_t k) {
      for (const std::size_t i : packs_[k].entries)
        if (!entries_[i].failed) stage(entries_[i]);
    });
  }
  // Flushes every file system that holds a file still going, and fails
  // those whose flush failed with `failed`'s words.
  template <typename OnFailure>
  void FlushAll(OnFailure&& failed);

  const Places& paths_;
  SerialReport& report_;
  const BatchOptions& options_;
  BackupClaims& claims_;
  WorkPool* pool_;
  std::vector<Entry> entries_;
  std::vector<Pack> packs_;
  std::vector<platform::FileSystemFlush> flushes_;
  std::map<std::uint64_t, std::size_t> byDevice_;
};

std::size_t Group::Stage(std::size_t next, std::size_t bound, const std::set<FileKey>* held,
                         const std::function<void()>& settle) {
  const std::size_t end = std::min(paths_.size(), next + bound);
  std::vector<Candidate> candidates =
      ExamineSlice(paths_, next, end, options_, *pool_, held, settle);

  std::size_t stop = end;
  for (Candidate& candidate : candidates) {
    const std::size_t index = candidate.index;
    const platform::FilePlace& place = paths_[index];
    const std::string& path = place.shown;
    if (!Admitted(candidate, path, options_, claims_, report_)) continue;
    // The file system is opened before anything is written to it, so that
    // its flush hears of every write that fails on the way to disk.
    const auto [at, added] =
        byDevice_.try_emplace(candidate.choice.chosen.device, flushes_.size());
    if (added) {
      platform::FileSystemFlush flush;
      if (auto error = flush.Open(*place.folder)) {
        byDevice_.erase(at);
        report_.Failed(index, stages::BackupFailed(path, candidate.choice, error).what());
        continue;
      }
      flushes_.push_back(std::move(flush));
    }
    Entry entry;
    entry.index = index;
    entry.choice = std::move(candidate.choice);
    entry.fileSystem = at->second;
    if (entry.choice.unfinished) {
      ConversionJob job;
      job.BackupFile.Bind(Near(place, entry.choice.backupPath));
      job.TargetFile.Bind(place);
      job.Rule = entry.choice.rule;
      job.Tabs = entry.choice.tabs;
      report_.Notice(index, UnfinishedNotice(job, RuleOf(options_, index), options_.tabs),
                     job.Rule, DataTabsMatter(job) ? job.Tabs : options_.tabs);
      entry.copied = entry.choice.chosen;
    }
    entries_.push_back(std::move(entry));
    // The files examined beyond this one are examined again by the next
    // group, from where this one stops.
    if (flushes_.size() >= kBatchFileSystems) {
      stop = index + 1;
      break;
    }
  }

  // The files of a folder share batch records, up to kMaxBatchEntries
  // files and kMaxPackedBytes of originals each; a file that is finished
  // from its record, or too large to pack, keeps a record of its own.
  // (Folders by identity: two places of one folder share its packs.)
  std::map<std::tuple<std::uint64_t, std::uint64_t, bool>, std::size_t> open;
  std::vector<std::int64_t> packed;  // the bytes each pack is to take
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    const std::int64_t size = entry.choice.transient ? entry.choice.chosen.size : 0;
    const bool shared = !entry.choice.unfinished && size <= kMaxPackedFile;
    const platform::FileStatus& folder = PlaceOf(entry).folder->Status();
    auto key = std::make_tuple(folder.device, folder.inode, shared);
    auto at = open.find(key);
    if (at == open.end() || packs_[at->second].entries.size() >= kMaxBatchEntries ||
        (shared && packed[at->second] + size > static_cast<std::int64_t>(kMaxPackedBytes))) {
      packs_.push_back({PlaceOf(entry).folder, {}, shared, {}});
      packed.push_back(0);
      at = open.insert_or_assign(std::move(key), packs_.size() - 1).first;
    }
    packs_[at->second].entries.push_back(i);
    packed[at->second] += size;
    if (shared) entry.pack = static_cast<std::ptrdiff_t>(at->second);
  }

  // Each backup under its temporary name (a transient one in place at
  // once: it replaces nothing of the user's), and each record under its;
  // or each batch record written, without a name yet.
  pool_->ForEach(packs_.size(), [&](std::size_t k) {
    if (packs_[k].shared) {
      StagePack(k);
      return;
    }
    for (const std::size_t i : packs_[k].entries) {
      Entry& entry = entries_[i];
      if (entry.failed || entry.choice.unfinished) continue;
      StageAlone(entry);
    }
  });
  return stop;
}

void Group::StageBackup(Entry& entry) {
  const std::string& path = PathOf(entry);
  if (auto error = platform::StageCopy(PlaceOf(entry), NearOf(entry, entry.choice.backupPath),
                                       entry.backup, &entry.copied)) {
    Fail(entry, stages::BackupFailed(path, entry.choice, error).what());
    return;
  }
  if (!entry.choice.transient) return;
  if (!Reported(report_, entry.index, nullptr,
                [&] { stages::CheckBeforePlace(PlaceOf(entry), entry.choice, entry.copied); })) {
    entry.failed = true;
    Abandon(entry);
    return;
  }
  if (auto error = platform::PlaceStaged(entry.backup)) {
    Abandon(entry);
    Fail(entry, stages::BackupFailed(path, entry.choice, error).what());
    return;
  }
  entry.backup = {};
  entry.backupMade = true;
  if (!Reported(report_, entry.index, nullptr,
                [&] { stages::TakeBackupOwner(PlaceOf(entry), entry.choice); })) {
    entry.failed = true;
    Abandon(entry);
  }
}

void Group::StageRecord(Entry& entry) {
  const RecordPaths& record = entry.choice.record;
  const std::string& path = PathOf(entry);
  if (auto error = platform::StageSmallFile(
          NearOf(entry, record.record), NearOf(entry, record.temp),
          stages::RecordText(path, entry.choice.backupPath, entry.copied, entry.choice.rule,
                             entry.choice.tabs),
          entry.record)) {
    Abandon(entry);
    Fail(entry, stages::RecordFailed(path, entry.choice.backupPath, record.record, error).what());
  }
}

void Group::StagePack(std::size_t k) {
  Pack& pack = packs_[k];
  if (auto error = pack.file.Create(pack.folder)) {
    // No file without a name here: each file keeps a record of its own.
    for (const std::size_t i : pack.entries) {
      Entry& entry = entries_[i];
      entry.pack = -1;
      if (error == std::errc::not_supported) {
        StageAlone(entry);
      } else {
        Fail(entry, stages::RecordFailed(PathOf(entry), entry.choice.backupPath,
                                         entry.choice.record.record, error).what());
      }
    }
    return;
  }
  std::vector<BatchEntry> index;
  std::int64_t end = 0;
  for (const std::size_t i : pack.entries) {
    Entry& entry = entries_[i];
    const std::string& path = PathOf(entry);
    if (!entry.choice.transient) {
      StageBackup(entry);
    } else {
      // The original, at one instant, in place of a transient backup.
      // Compressed where it can be read through its lock; else as it is.
      const std::int64_t room = static_cast<std::int64_t>(kMaxPackedBytes) - end;
      std::error_code error;
      if (CompressedPackingAvailable() && entry.choice.lock.Held()) {
        error = PackLockedFile(pack.file, end, room, entry.choice.lock, entry.copied, entry.packed);
      } else {
        error = pack.file.CopyIn(PlaceOf(entry), end, room, entry.copied, &entry.choice.lock);
        entry.packed = {entry.copied.size, false};
      }
      if (error == std::errc::file_too_large) error = platform::CopyError::SourceChanged;
      if (error) {
        Fail(entry, stages::BackupFailed(path, entry.choice, error).what());
      } else if (Reported(report_, entry.index, nullptr, [&] {
                   stages::CheckBeforePlace(PlaceOf(entry), entry.choice, entry.copied);
                 })) {
        entry.packedAt = end;
        end += entry.packed.length;
      } else {
        entry.failed = true;
      }
    }
    if (entry.failed) continue;
    BatchEntry line;
    line.record = {std::string(FileNameOf(path)), std::string(FileNameOf(entry.choice.backupPath)),
                   entry.copied.size, entry.copied.lastWrite, entry.choice.rule,
                   entry.choice.tabs};
    line.packedAt = entry.packedAt;
    line.packedMode = entry.copied.permissions;
    if (entry.packedAt >= 0 && entry.packed.compressed) {
      line.compressed = true;
      line.packedLength = entry.packed.length;
    }
    index.push_back(std::move(line));
  }
  if (index.empty()) return;
  // A copy that failed (a file that grew while it was copied) may have left
  // bytes beyond the last original: the index follows them, so that it ends
  // the file as a batch record must.
  platform::FileStatus written;
  std::error_code error = pack.file.Status(written);
  end = std::max(end, written.size);
  const std::string text = FormatBatchIndex(index, end);
  if (!error) error = pack.file.Write(end, std::as_bytes(std::span(text)));
  if (!error) pack.file.StartWriteBack();  // a hint; the group's flush is what counts
  if (error) {
    for (const std::size_t i : pack.entries) {
      Entry& entry = entries_[i];
      if (entry.failed) continue;
      Abandon(entry);
      Fail(entry, stages::RecordFailed(PathOf(entry), entry.choice.backupPath,
                                       entry.choice.record.record, error).what());
    }
  }
}

void Group::RewriteOne(Entry& entry) {
  const std::string& path = PathOf(entry);
  ConversionJob job;
  BindOne(job, entry);
  ClosedAtEnd closes{job};
  SerialReport::Display display(report_, entry.index);
  stages::OriginalReader read;
  std::optional<std::int64_t> packedSize;
  std::optional<ScratchBuffer> original;  // a compressed original, unpacked
  if (entry.packedAt >= 0) {
    // Read from the open batch record.
    const platform::PackFile& pack = packs_[static_cast<std::size_t>(entry.pack)].file;
    packedSize = entry.copied.size;
    if (entry.packed.compressed) {
      // Unpacked whole before the file changes: an original that cannot be
      // read back leaves the file as it is.
      const ScratchBuffer frame(ScratchUse::ReadFrame, static_cast<std::size_t>(entry.packed.length));
      original.emplace(ScratchUse::Unpacked, static_cast<std::size_t>(entry.copied.size));
      std::size_t got = 0;
      std::error_code error = pack.Read(entry.packedAt, frame.bytes(), got);
      if (!error && got != frame.size()) error = std::make_error_code(std::errc::bad_message);
      if (!error)
        error = UnpackOriginal({reinterpret_cast<const char*>(frame.data()), frame.size()},
                               original->bytes());
      if (error) {
        Abandon(entry);
        Fail(entry, "Cannot read back the original of " + Quoted(path) + " from " +
                        Quoted(entry.choice.record.record) + ": " + UnpackFailure(error) +
                        ". Nothing was changed");
        return;
      }
      read = [from = std::span<const std::byte>(original->bytes())](
                 std::span<std::byte> buffer, std::size_t& count) mutable -> std::error_code {
        count = std::min(buffer.size(), from.size());
        std::copy_n(from.begin(), count, buffer.begin());
        from = from.subspan(count);
        return {};
      };
    } else {
      read = [&pack, at = entry.packedAt, left = entry.copied.size](
                 std::span<std::byte> buffer, std::size_t& count) mutable -> std::error_code {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        if (auto error = pack.Read(at, buffer.first(want), count)) return error;
        at += static_cast<std::int64_t>(count);
        left -= static_cast<std::int64_t>(count);
        return {};
      };
    }
  }
  std::optional<ProgressScale> scale;
  if (!Reported(report_, entry.index, &job,
                [&] { scale = stages::OpenPass(job, path, display, packedSize); })) {
    entry.failed = true;
    Abandon(entry);
    return;
  }
  entry.failed = !Reported(report_, entry.index, &job,
                           [&] { stages::Rewrite(job, path, display, *scale, false, read); });
  entry.rewritten = !entry.failed;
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

void Group::Run(WorkPool& pool) {
  pool_ = &pool;
  // The backups and the records under their temporary names, on disk.
  FlushAll([&](Entry& entry, std::error_code error) {
    Abandon(entry);
    Fail(entry, stages::BackupFailed(PathOf(entry), entry.choice, error).what());
  });

  // Each backup that the user keeps in place, replacing an earlier one
  // whole, and on disk before any record names it.
  const bool placing = std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
    return !entry.failed && !entry.choice.unfinished && !entry.choice.transient;
  });
  if (placing) {
    EachGoing([&](Entry& entry) {
      if (entry.choice.unfinished || entry.choice.transient) return;
      if (!Reported(report_, entry.index, nullptr, [&] {
            stages::CheckBeforePlace(PlaceOf(entry), entry.choice, entry.copied);
          })) {
        entry.failed = true;
        Abandon(entry);
      } else if (auto error = platform::PlaceStaged(entry.backup)) {
        Abandon(entry);
        Fail(entry, stages::BackupFailed(PathOf(entry), entry.choice, error).what());
      } else {
        entry.backup = {};
        if (!Reported(report_, entry.index, nullptr,
                      [&] { stages::TakeBackupOwner(PlaceOf(entry), entry.choice); })) {
          entry.failed = true;
          Discard(entry.record);
        }
      }
    });
    FlushAll([&](Entry& entry, std::error_code error) {
      Abandon(entry);
      Fail(entry, stages::BackupFailed(PathOf(entry), entry.choice, error).what());
    });
  }

  // Each record in place, a name of its batch record or a file of its own,
  // and on disk before its file changes.
  EachGoing([&](Entry& entry) {
    if (entry.choice.unfinished) return;
    if (auto error = entry.pack >= 0
                         ? packs_[static_cast<std::size_t>(entry.pack)].file.Link(
                               NearOf(entry, entry.choice.record.record))
                         : platform::PlaceStaged(entry.record)) {
      Abandon(entry);
      Fail(entry, stages::RecordFailed(PathOf(entry), entry.choice.backupPath,
                                       entry.choice.record.record, error).what());
    } else {
      entry.record = {};
      entry.recordPlaced = true;
    }
  });
  FlushAll([&](Entry& entry, std::error_code error) {
    Abandon(entry);
    Fail(entry, stages::RecordFailed(PathOf(entry), entry.choice.backupPath,
                                     entry.choice.record.record, error).what());
  });

  // The passes, none flushed alone. A pass refused before its file changed
  // takes its record (and its transient backup) away again, made durable by
  // the flush that follows, so that no record outlives a file it did not
  // touch; one that failed midway keeps them.
  EachGoing([&](Entry& entry) { RewriteOne(entry); });
  FlushAll([&](Entry& entry, std::error_code error) {
    ConversionJob job;
    BindOne(job, entry);
    try {
      stages::FailAfterFlush(job, error);
    } catch (const EFileError& failure) {
      Fail(entry, failure.what());
    }
  });
  // The originals are read: the batch records are no longer open, only
  // named, and each goes with its last name.
  for (Pack& pack : packs_) pack.file.Close();

}

std::set<FileKey> Group::Held() const {
  std::set<FileKey> held;
  for (const Entry& entry : entries_)
    held.emplace(entry.choice.chosen.device, entry.choice.chosen.inode);
  return held;
}

void Group::Finish(WorkPool& pool) {
  pool_ = &pool;
  // Done and on disk: the records go. Should a removal be lost in a crash,
  // the next run finishes that file again, to the same result.
  EachGoing([&](Entry& entry) {
    if (!entry.rewritten) return;
    // A transient backup whose record stays stays too, for the next run;
    // a packed original has none, and goes with the batch record's last
    // name.
    const bool kept =
        static_cast<bool>(platform::RemoveFile(NearOf(entry, entry.choice.record.record)));
    if (entry.packedAt >= 0 || (kept && entry.choice.transient)) {
      entry.rewritten = false;
      report_.Converted(entry.index);
    }
  });
  // The transient backups go once no record that names them can come back:
  // one left by a crash is taken away by the next run.
  const bool transients = std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
    return entry.rewritten && !entry.failed && entry.choice.transient;
  });
  if (transients)
    FlushAll([&](Entry& entry, std::error_code) {
      if (!entry.rewritten) return;  // told of already
      entry.rewritten = false;  // converted, its backup and record kept for the next run
      report_.Converted(entry.index);
    });
  EachGoing([&](Entry& entry) {
    if (!entry.rewritten) return;
    if (entry.choice.transient) (void)platform::RemoveFile(NearOf(entry, entry.choice.backupPath));
    report_.Converted(entry.index);
  });
}

}  // namespace

std::string BackupNotOpenable(const ConversionJob& job) {
  const std::string& backup = job.BackupFile.Path();
  std::string reason = job.BackupFile.LastError().message();
  platform::FileStatus status;
  if (job.BackupFile.IsBound() && !platform::GetFileStatus(job.BackupFile.Place(), status) &&
      status.ReadOnly())
    reason = "it is read-only, as the backup of a read-only file is";
  return Quoted(job.TargetFile.Path()) + " was not converted: its backup " + Quoted(backup) +
         " cannot be opened for update (" + reason + "); the file was left as it is";
}

BatchThreads::BatchThreads(unsigned jobs)
    : examining_(ThreadsFor(jobs)),
      waitingPool_(ThreadsFor(jobs)),
      endingPool_(std::min(ThreadsFor(jobs), 4u)) {}

void ConvertBatch(const std::vector<platform::FilePlace>& paths, BatchReport& report,
                  const BatchOptions& options) {
  BatchThreads threads(options.jobs);
  ConvertBatch(paths, report, options, threads);
}

void ConvertBatch(const std::vector<platform::FilePlace>& paths, BatchReport& report,
                  const BatchOptions& options, BatchThreads& threads) {
  SerialReport serial(report);
  BackupClaims claims(paths);
  // Room made at once, before the threads, for the descriptors that the
  // groups under way hold.
  platform::ReserveDescriptors(std::min(paths.size(), kBatchGroupSize) * kBatchGroupShare + 64);
  WorkPool& pool = threads.examining_;
  if (paths.size() == 1 || !platform::FileSystemFlushAvailable()) {
    // Each file alone, the threads sharing the files of a slice: examined
    // together, weighed in order, then converted each on its own.
    // Half the descriptors: the files' folders, held open, take the others.
    const std::size_t bound =
        std::max<std::size_t>(1, std::min(kBatchGroupSize, platform::MaxHeldLocks() / 2));
    for (std::size_t next = 0; next < paths.size();) {
      const std::size_t end = std::min(paths.size(), next + bound);
      std::vector<Candidate> candidates = ExamineSlice(paths, next, end, options, pool);
      std::vector<Candidate*> admitted;
      for (Candidate& candidate : candidates)
        if (Admitted(candidate, paths[candidate.index].shown, options, claims, serial))
          admitted.push_back(&candidate);
      pool.ForEach(admitted.size(), [&](std::size_t i) {
        ConvertAlone(paths[admitted[i]->index], *admitted[i], options, serial);
      });
      next = end;
    }
    serial.Flush();
    return;
  }
  // Four groups may be under way at once: one examined and copied, the two
  // before it waiting for the disk on threads of their own (a flush of the
  // whole file system serves both, and one group's rewrites go on while
  // the other waits), and the one before those ending (its removals are
  // slow where freeing a file's blocks is: a file system that discards them
  // as they are freed). Each file of a group holds its lock, a descriptor,
  // until its group has ended, and each batch record a descriptor until its
  // group's rewrites: together they stay within the descriptors' bound.
  // (One thread asked for: one group and one stage at a time, as before.)
  const std::size_t bound = std::max<std::size_t>(
      1, std::min(kBatchGroupSize, platform::MaxHeldLocks() / kBatchGroupShare));
  struct InFlight {
    std::unique_ptr<Group> group;
    SideThread* stages = nullptr;  // taking the group through its stages
    // The group's stages ended; rethrows what they threw.
    void Join() {
      if (stages) std::exchange(stages, nullptr)->Wait();
    }
    // Join, for a batch that is leaving on a failure of its own.
    void Abandon() noexcept {
      try {
        Join();
      } catch (...) {
      }
    }
  };
  std::array<InFlight, kBatchGroupsWaiting> runs;  // the groups waiting for the disk
  std::size_t oldest = 0;                          // the slot of the oldest of them
  InFlight end;                                    // the group ending
  const auto startEnd = [&](std::unique_ptr<Group> group) {
    end.Join();
    end.group = std::move(group);
    end.stages = &threads.ending_;
    end.stages->Start([&end, &pool = threads.endingPool_] { end.group->Finish(pool); });
  };
  // The oldest group waiting for the disk done with it, and ending: the
  // groups end in the order of the list.
  const auto endOldestRun = [&] {
    InFlight& run = runs[oldest];
    oldest = (oldest + 1) % runs.size();
    run.Join();
    if (run.group) startEnd(std::move(run.group));
  };
  // Every group before the one being examined ended, its files let go.
  const auto settle = [&] {
    for (std::size_t k = 0; k < runs.size(); ++k) endOldestRun();
    end.Join();
    end.group.reset();
  };
  try {
    for (std::size_t next = 0; next < paths.size();) {
      auto group = std::make_unique<Group>(paths, serial, options, claims, pool);
      std::set<FileKey> held;
      for (const InFlight& run : runs)
        if (run.group) held.merge(run.group->Held());
      if (end.group) held.merge(end.group->Held());
      next = group->Stage(next, bound, &held, settle);
      if (pool.Threads() == 1) {
        group->Run(pool);
        group->Finish(pool);
        continue;
      }
      // The slot of the oldest group waiting is taken by this one once that
      // group is done with the disk.
      const std::size_t slot = oldest;
      endOldestRun();
      InFlight& run = runs[slot];
      run.group = std::move(group);
      run.stages = &threads.waiting_[slot];
      run.stages->Start([&run, &pool = threads.waitingPool_] { run.group->Run(pool); });
    }
    settle();
  } catch (...) {
    // Whatever is under way ends before its group goes.
    for (InFlight& run : runs) run.Abandon();
    end.Abandon();
    throw;
  }
  serial.Flush();
}

}  // namespace blankfill
