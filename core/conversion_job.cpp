#include "core/conversion_job.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/backup_path.h"
#include "core/block_expansion.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/file_times.h"
#include "core/job_stages.h"
#include "core/packed_original.h"
#include "core/pass_record.h"
#include "core/quote_name.h"
#include "core/rule/tab_lexer.h"
#include "core/scratch_buffer.h"
#include "platform/file_copy.h"
#include "platform/file_lock.h"
#include "platform/file_owner.h"
#include "platform/folder.h"
#include "platform/pack_file.h"
#include "platform/small_file.h"

namespace blankfill {
namespace {

// Big enough that system calls and progress reports cost nothing next to
// the bytes, small enough to stay in the cache. The output block holds the
// worst case, a block of tabs only, after a unit held back from the last.
constexpr std::size_t kBlockSize = std::size_t{128} << 10;

// The block for an original of `size` bytes (-1: not known): a small file's
// is the power of two above its size, so that its first read takes it
// whole. A batch of small files then asks for blocks of a few sizes that
// its threads keep (scratch_buffer.h), where blocks of kBlockSize for each
// would cost more memory than the files.
std::size_t BlockSizeFor(std::int64_t size) {
  if (size < 0 || size >= static_cast<std::int64_t>(kBlockSize)) return kBlockSize;
  return std::max<std::size_t>(std::bit_ceil(static_cast<std::size_t>(size) + 1), 4096);
}

// How much of the rewrite is written before its write to disk is started,
// so that the disk works while the pass goes on and the final flush has
// little left to wait for.
constexpr std::int64_t kWriteBackBytes = std::int64_t{8} << 20;

// A name in a message (quote_name.h).
std::string Quoted(const std::string& path) { return QuotedName(path); }

// The file at `path` beside the chosen file, in the folder held open for
// it: its backup, its record and their temporary names all lie there, and
// are reached through that folder's handle, never by the path again.
platform::FilePlace Near(const platform::FilePlace& chosen, const std::string& path) {
  return platform::Beside(chosen, std::string(FileNameOf(path)));
}

// The same file with the same content, as far as its status tells.
bool Unchanged(const platform::FileStatus& a, const platform::FileStatus& b) {
  return platform::SameFile(a, b) && a.size == b.size && a.lastWrite == b.lastWrite;
}

// Closes both files of the job however the pass ends.
class ClosesFiles {
 public:
  explicit ClosesFiles(ConversionJob& job) : job_(job) {}
  ~ClosesFiles() { stages::CloseFiles(job_); }
  ClosesFiles(const ClosesFiles&) = delete;
  ClosesFiles& operator=(const ClosesFiles&) = delete;

 private:
  ConversionJob& job_;
};

// Remembers how the pass left the chosen file, so that a later pass does not
// take the pass's own writes for a change by someone else.
void StampTarget(ConversionJob& job, std::error_code error, const platform::FileStatus& now) {
  if (error)
    job.TargetStamp.reset();
  else
    job.TargetStamp = now;
}

EFileError ChangedSinceBackup(const std::string& chosenPath) {
  return EFileError(Quoted(chosenPath) +
                    " has changed since its backup was made and was left as it is; choose it "
                    "again to make a fresh backup");
}

[[noreturn]] void FailMidway(const ConversionJob& job, const std::string& what,
                             std::error_code error) {
  throw EFileError(what + " failed: " + error.message() + ". " + Quoted(job.TargetFile.Path()) +
                   " is incomplete; its original content is kept in the backup " +
                   Quoted(job.BackupFile.Path()) + ".");
}

// A file that stands for the original of a file of `fileOwner` must be the
// owner's or the running user's: an administrator can finish the job on
// another user's file, and no one else's files are taken for it.
bool Trusted(const platform::FileOwner& owner, const platform::FileOwner& fileOwner) {
  return owner == fileOwner || platform::IsRunningUser(owner);
}

// A file the job would rely on, and whose it is.
struct ForeignFile {
  std::string what;  // "record of ... \"...\"", "backup \"...\""
  platform::FileOwner owner;
};

// The refusal of files that belong to someone else, before anything changed:
// "The backup "B" belongs to bob, not to you or to the owner of "F" (alice),
// so ..."; with two, "The record ... belongs to bob and the backup ... to
// carol, ...".
[[noreturn]] void ThrowForeign(const std::string& chosenPath, const platform::FileOwner& fileOwner,
                               const std::vector<ForeignFile>& foreign) {
  std::string message;
  for (const auto& file : foreign)
    message += (message.empty() ? "The " + file.what + " belongs to "
                                : " and the " + file.what + " to ") +
               platform::OwnerName(file.owner);
  throw EFileError(message + ", not to you or to the owner of " + Quoted(chosenPath) + " (" +
                   platform::OwnerName(fileOwner) +
                   "), so the backup is not taken for that file's original content. Nothing was "
                   "changed");
}

[[noreturn]] void ThrowNoOwner(const std::string& what, std::error_code error) {
  throw EFileError("Cannot tell who owns " + what + ": " + error.message() +
                   ". Nothing was changed");
}

// Throws unless the record of an unfinished pass (owned by `recordOwner`)
// and the backup each belong to the chosen file's owner or to the running
// user, and sets `backupOwner`. The backup's owner is that of the file its
// name leads to, which is what the pass reads; a missing backup is left to
// the caller.
void CheckOwners(const platform::FilePlace& chosen, const std::string& backupPath,
                 const std::string& recordPath, const platform::FileOwner& recordOwner,
                 platform::FileOwner& backupOwner) {
  const std::string& chosenPath = chosen.shown;
  platform::FileOwner fileOwner;
  if (auto error = platform::GetFileOwner(chosen, fileOwner))
    ThrowNoOwner(Quoted(chosenPath), error);
  std::vector<ForeignFile> foreign;
  if (!Trusted(recordOwner, fileOwner))
    foreign.push_back({"record of an unfinished conversion " + Quoted(recordPath), recordOwner});
  if (auto error = platform::GetFileOwner(Near(chosen, backupPath), backupOwner)) {
    if (error != std::errc::no_such_file_or_directory)
      ThrowNoOwner("the backup " + Quoted(backupPath), error);
  } else if (!Trusted(backupOwner, fileOwner)) {
    foreign.push_back({"backup " + Quoted(backupPath), backupOwner});
  }
  if (!foreign.empty()) ThrowForeign(chosenPath, fileOwner, foreign);
}

// Makes the original that a batch record holds packed (pass_record.h) the
// backup at `backupPath` again, whole and on disk with its permission bits
// and time, and then replaces the batch record's name at `record` with a
// record of that backup's own: from there on the pass is finished as any
// other. A crash on the way leaves the batch record in place, and the next
// choice of the file does it again. Gives the record written.
PassRecord Unpack(const platform::FilePlace& chosen, const std::string& backupPath,
                  const RecordPaths& record, const BatchEntry& entry, std::string_view text) {
  const std::string& chosenPath = chosen.shown;
  const platform::FilePlace backupPlace = Near(chosen, backupPath);
  const std::string_view packed = text.substr(static_cast<std::size_t>(entry.packedAt),
                                              static_cast<std::size_t>(entry.PackedLength()));
  std::string unpacked;
  std::error_code error;
  if (entry.compressed) error = UnpackOriginal(packed, entry.record.backupSize, unpacked);
  const std::string_view original = entry.compressed ? std::string_view(unpacked) : packed;
  platform::PackFile backup;
  platform::FileStatus made;
  if (!error) error = backup.Create(chosen.folder);
  if (!error) error = backup.Write(0, std::as_bytes(std::span(original)));
  if (!error) error = backup.SetModeAndTime(entry.packedMode, entry.record.backupTime);
  if (!error) error = backup.Flush();
  if (!error) error = backup.Status(made);
  if (!error) {
    // Nothing names a file left there: it is no backup of this pass.
    error = platform::RemoveFile(backupPlace);
    if (error == std::errc::no_such_file_or_directory) error.clear();
  }
  if (!error) error = backup.Link(backupPlace);
  if (!error) error = platform::FlushFolder(*chosen.folder);
  PassRecord own = entry.record;
  own.backupSize = made.size;
  own.backupTime = made.lastWrite;
  if (!error)
    error = platform::WriteSmallFile(Near(chosen, record.record), Near(chosen, record.temp),
                                     FormatRecord(own));
  if (error)
    throw EFileError("The last conversion of " + Quoted(chosenPath) +
                     " did not finish, and its original content, which " + Quoted(record.record) +
                     " holds, cannot be made its backup " + Quoted(backupPath) + " again: " +
                     UnpackFailure(error) + ". Nothing was changed");
  return own;
}

// Whether the record of an unfinished pass on this file lies beside the
// backup, a record of its own or a name of a batch record that holds one
// for it; when it does, `backupOwner` is set to the backup's owner, and
// `rule` and `tabs` to the record's. Throws when there is one that cannot be trusted
// to say that the backup holds this file's original content. A record that
// names another file throws EBackupKept, unless `othersRefuse` is false:
// then it is none of this file's and is passed over. An original that a
// batch record holds packed is made the backup again first (Unpack) when
// `unpack` says so; else it is there all the same.
bool UnfinishedPass(const platform::FilePlace& chosen, const std::string& backupPath,
                    const std::string& recordPath, platform::FileOwner& backupOwner,
                    ExpansionRule& rule, DataTabs& tabs, bool othersRefuse = true,
                    bool unpack = true) {
  const std::string& chosenPath = chosen.shown;
  const platform::FilePlace recordPlace = Near(chosen, recordPath);
  // Looked for first without opening it: most files have none, and a
  // batch's threads that open files share one table of descriptors.
  platform::EntryKind kind;
  if (platform::EntryKindOf(recordPlace, kind) == std::errc::no_such_file_or_directory)
    return false;
  std::string text;
  platform::FileOwner recordOwner;
  if (auto error = platform::ReadSmallFile(recordPlace, kMaxBatchRecordSize, text, &recordOwner)) {
    if (error == std::errc::no_such_file_or_directory) return false;
    if (error == std::errc::too_many_symbolic_link_levels)
      throw EFileError(Quoted(recordPath) +
                       ", the name of the record of a conversion here that did not finish, is a "
                       "symbolic link, which blankfill does not follow. Nothing was changed");
    throw EFileError("Cannot read " + Quoted(recordPath) +
                     ", the record of a conversion here that did not finish: " + error.message() +
                     ". Nothing was changed");
  }
  const std::string_view chosenName = FileNameOf(chosenPath);
  const std::string_view backupName = FileNameOf(backupPath);
  std::optional<PassRecord> record;
  std::optional<BatchEntry> packed;
  if (const auto batch = ParseBatchRecord(text)) {
    // The entry of this backup, this file's where there is one.
    const BatchEntry* found = nullptr;
    for (const BatchEntry& entry : *batch)
      if (entry.record.backup == backupName && (!found || entry.record.file == chosenName))
        found = &entry;
    if (found) record = found->record;
    if (found && found->Packed()) packed = *found;
  } else {
    record = ParseRecord(text);
  }
  if (!othersRefuse && record && record->file != chosenName) return false;
  CheckOwners(chosen, backupPath, recordPath, recordOwner, backupOwner);
  if (!record || record->backup != backupName)
    throw EFileError(Quoted(recordPath) +
                     " records a conversion here that did not finish, but it is not one that "
                     "blankfill can read. If " + Quoted(chosenPath) +
                     " is incomplete, its original content is in " + Quoted(backupPath) +
                     ": restore it from there, then remove " + Quoted(recordPath) +
                     " and choose the file again. Nothing was changed");
  if (record->file != chosenName)
    throw stages::EBackupKept(
        "The backup " + Quoted(backupPath) + " holds the original content of " +
            Quoted(record->file) + ", whose last conversion did not finish, and is kept for it. "
            "Choose " + Quoted(record->file) + " first to finish that conversion. Nothing was "
            "changed",
        record->file);
  if (packed) {
    rule = record->rule;
    tabs = record->tabs;
    if (!unpack) return true;
    record = Unpack(chosen, backupPath, RecordPathsOf(backupPath, backupName), *packed, text);
    if (auto error = platform::GetFileOwner(Near(chosen, backupPath), backupOwner))
      ThrowNoOwner("the backup " + Quoted(backupPath), error);
  }

  platform::FileStatus backup;
  const std::string unfinished = "The last conversion of " + Quoted(chosenPath) + " did not finish";
  if (auto error = platform::GetFileStatus(Near(chosen, backupPath), backup)) {
    throw EFileError(unfinished + ", and its backup " + Quoted(backupPath) +
                     ", which held the original content, cannot be found (" + error.message() +
                     "); the file may be incomplete. Restore it from a copy of your own, then "
                     "remove " + Quoted(recordPath) + " and choose the file again. Nothing was changed");
  }
  if (backup.size != record->backupSize || backup.lastWrite != record->backupTime)
    throw EFileError(unfinished + ", and its backup " + Quoted(backupPath) +
                     " has changed since, so it may no longer hold the original content. If it "
                     "does, copy it over the file; then remove " + Quoted(recordPath) +
                     " and choose the file again. Nothing was changed");
  rule = record->rule;
  tabs = record->tabs;
  return true;
}

}  // namespace

namespace stages {

Choice CheckChoice(const platform::FilePlace& place, const ExpansionRule& rule, DataTabs tabs,
                   bool keepBackups, const platform::FileStatus* named) {
  const std::string& chosenPath = place.shown;
  Choice choice;
  choice.rule = rule;
  choice.tabs = tabs;
  const std::string keptPath = BackupPath(chosenPath);

  platform::FileStatus& chosen = choice.chosen;
  if (named != nullptr)
    chosen = *named;
  else if (auto error = platform::GetFileStatus(place, chosen))
    throw EFileError("Cannot make the backup " + Quoted(keptPath) + " of " + Quoted(chosenPath) +
                     ": " + error.message());
  if (chosen.kind != platform::FileKind::Regular) {
    // A file found in a folder that a link took the place of since.
    platform::EntryKind kind = platform::EntryKind::Other;
    if (place.link == platform::LinkAtName::Refused && !platform::EntryKindOf(place, kind) &&
        kind == platform::EntryKind::Link)
      throw EFileError(Quoted(chosenPath) +
                       " was a file when its folder was listed and is a symbolic link now, so it "
                       "was not followed. Nothing was changed");
    throw EFileError(Quoted(chosenPath) + " is not a regular file, so it cannot be converted");
  }
  platform::FileStatus existing;
  if (keepBackups &&
      (keptPath == chosenPath ||
       (!platform::GetFileStatus(Near(place, keptPath), existing) &&
        platform::SameFile(existing, chosen))))
    throw EFileError(Quoted(chosenPath) +
                     " cannot be converted: its backup would be the file itself");

  const std::string transientPath = TransientBackupPath(chosenPath);
  choice.backupPath = keepBackups ? keptPath : transientPath;

  // One job per file at a time, from before the record is looked for (a
  // record that a running job wrote is no unfinished one) to the end of the
  // pass. The lock must be on the file that was checked.
  platform::FileStatus locked;
  if (auto error = choice.lock.Lock(place, &locked)) {
    if (error == platform::LockError::Held) throw LockedElsewhere(chosenPath);
    throw BackupFailed(chosenPath, choice, error);
  }
  if (!platform::SameFile(locked, chosen))
    throw BackupFailed(chosenPath, choice, platform::CopyError::SourceChanged);
  // The same file, as it is now that it is locked.
  chosen = locked;

  // A backup that an unfinished pass left is the original: kept, not copied
  // over, whichever backup the pass had.
  const RecordPaths keptRecord = RecordPathsOf(keptPath, FileNameOf(keptPath));
  if (keptPath != chosenPath && UnfinishedPass(place, keptPath, keptRecord.record,
                                               choice.backupOwner, choice.rule, choice.tabs,
                                               keepBackups)) {
    choice.backupPath = keptPath;
    choice.record = keptRecord;
    choice.unfinished = true;
    return choice;
  }
  const RecordPaths transientRecord = RecordPathsOf(transientPath, FileNameOf(transientPath));
  choice.unfinished = UnfinishedPass(place, transientPath, transientRecord.record,
                                     choice.backupOwner, choice.rule, choice.tabs);
  choice.transient = choice.unfinished || !keepBackups;
  choice.backupPath = choice.transient ? transientPath : keptPath;
  choice.record = choice.transient ? transientRecord : keptRecord;
  return choice;
}

EFileError LockedElsewhere(const std::string& chosenPath) {
  return EFileError("Another conversion of " + Quoted(chosenPath) +
                    " is under way, so this one was not started. Nothing was changed");
}

void CheckBeforePlace(const platform::FilePlace& place, const Choice& choice,
                      const platform::FileStatus& copied) {
  const std::string& chosenPath = place.shown;
  if (!platform::SameFile(copied, choice.chosen))
    throw BackupFailed(chosenPath, choice, platform::CopyError::SourceChanged);
  // A record may have come since the file was chosen (another file's job
  // with the same backup): the backup it keeps is nobody's to replace.
  platform::FileOwner owner;
  ExpansionRule rule;
  DataTabs tabs;
  if (UnfinishedPass(place, choice.backupPath, choice.record.record, owner, rule, tabs, true,
                     false))
    throw EFileError("The backup " + Quoted(choice.backupPath) + " is kept by " +
                     Quoted(choice.record.record) + ", the record of a conversion of " +
                     Quoted(chosenPath) +
                     " that did not finish, which appeared while the backup was being made, so "
                     "it was not replaced. Choose the file again. Nothing was changed");
}

EFileError BackupFailed(const std::string& chosenPath, const Choice& choice,
                        std::error_code error) {
  if (error == platform::CopyError::SourceChanged)
    return EFileError(Quoted(chosenPath) + " changed while its backup was made; nothing was changed");
  return EFileError("Cannot make the backup " + Quoted(choice.backupPath) + " of " +
                    Quoted(chosenPath) + ": " + error.message());
}

void TakeBackupOwner(const platform::FilePlace& place, Choice& choice) {
  const std::string& chosenPath = place.shown;
  // Whoever the system made it for (the user; nobody, for root on a
  // share that maps root so), it is the backup the pass is to read.
  if (auto error = platform::GetFileOwner(Near(place, choice.backupPath), choice.backupOwner))
    throw EFileError("Cannot tell who owns the backup " + Quoted(choice.backupPath) +
                     " just made of " + Quoted(chosenPath) + ": " + error.message() + ". " +
                     Quoted(chosenPath) + " was not changed");
}

void BindJob(ConversionJob& job, const platform::FilePlace& place, const Choice& choice,
             const platform::FileStatus& copied, std::optional<platform::FileTime> savedTime,
             TimeKept times) {
  job.BackupFile.Bind(Near(place, choice.backupPath));
  job.TargetFile.Bind(place);
  // One reading of the backup's time serves both ways of giving it back.
  platform::FileTime time;
  const bool known =
      savedTime ? (time = *savedTime, true) : !platform::GetLastWriteTime(job.BackupFile.Place(), time);
  job.SavedTime = known ? DateTimeOfFileTime(time) : 0;
  job.ExactTime.reset();
  if (known && times == TimeKept::Exact) job.ExactTime = time;
  job.TargetStamp = copied;
  job.Unfinished = choice.unfinished;
  job.BackupOwner = choice.backupOwner;
  job.Rule = choice.rule;
  job.Tabs = choice.tabs;
}

}  // namespace stages

void PrepareJob(ConversionJob& job, const std::string& chosenPath, const ExpansionRule& rule,
                DataTabs tabs) {
  job = ConversionJob{};
  // The file is found as named, a link followed; its folder is held from
  // here to the end of the job, which happens all in that folder.
  platform::FilePlace place;
  if (auto error = platform::PlaceOf(chosenPath, place))
    throw EFileError("Cannot make the backup " + Quoted(BackupPath(chosenPath)) + " of " +
                     Quoted(chosenPath) + ": " + error.message());
  PrepareJob(job, place, rule, tabs);
}

void PrepareJob(ConversionJob& job, const platform::FilePlace& place, const ExpansionRule& rule,
                DataTabs tabs) {
  job = ConversionJob{};
  const std::string& chosenPath = place.shown;
  stages::Choice choice = stages::CheckChoice(place, rule, tabs);
  platform::FileStatus copied = choice.chosen;
  if (!choice.unfinished) {
    std::optional<EFileError> refused;
    const auto check = [&](const platform::FileStatus& status) -> std::error_code {
      try {
        stages::CheckBeforePlace(place, choice, status);
        return {};
      } catch (const EFileError& error) {
        refused = error;
        return std::make_error_code(std::errc::operation_canceled);
      }
    };
    if (auto error = platform::CopyFile(place, Near(place, choice.backupPath), &copied, check)) {
      if (refused) throw *refused;
      throw stages::BackupFailed(chosenPath, choice, error);
    }
    stages::TakeBackupOwner(place, choice);
  }
  stages::BindJob(job, place, choice, copied);
}

bool DataTabsMatter(const ConversionJob& job) {
  if (!job.BackupFile.IsBound()) return true;
  platform::ByteFile backup;
  backup.Bind(job.BackupFile.Place());
  if (backup.OpenForReading()) return true;
  std::array<std::byte, kLanguageHeadBytes> head;
  std::size_t have = 0;
  for (;;) {
    std::size_t count = 0;
    if (backup.Read(std::span(head).subspan(have), count)) return true;
    if (count == 0) break;
    have += count;
    if (have == head.size()) break;
  }
  return HasLexer(LanguageOf(FileNameOf(job.TargetFile.Path()), std::span(head).first(have)));
}

std::string UnfinishedNotice(const ConversionJob& job, const ExpansionRule& asked,
                             DataTabs askedTabs) {
  std::string notice = "The last conversion of " + Quoted(job.TargetFile.Path()) +
                       " did not finish. Its original content is kept in the backup " +
                       Quoted(job.BackupFile.Path()) +
                       ", which was left as it is; convert the file to finish the job from it.";
  if (job.Rule != asked)
    notice += " It is finished by the rule it began with, " + RuleWords(job.Rule) + ", not " +
              RuleWords(asked) + ".";
  if (job.Tabs != askedTabs && DataTabsMatter(job))
    notice += job.Tabs == DataTabs::Kept
                  ? " It is finished as it began, keeping the tabs that are data (in strings, "
                    "quotes, here-documents)."
                  : " It is finished as it began, converting every tab, those that are data too.";
  return notice;
}

namespace stages {

ProgressScale OpenPass(ConversionJob& job, const std::string& chosenPath,
                       ProgressDisplay& progress, std::optional<std::int64_t> packedSize) {
  const std::string& backupPath = job.BackupFile.Path();
  const std::int64_t size = packedSize           ? *packedSize
                            : job.BackupFile.OpenForUpdate() ? -1
                                                             : job.BackupFile.Size();
  const ProgressScale scale(size);
  progress.SetMax(scale.Max());
  progress.SetPosition(0);

  // The file is checked as it was opened, so that nothing can replace it
  // between the check and the first write.
  platform::FileStatus now;
  if (auto error = job.TargetFile.OpenForWriting(&now))
    throw EFileError("Cannot open " + Quoted(chosenPath) + " for writing: " + error.message() +
                     ". Nothing was changed");
  if (!job.TargetStamp || !Unchanged(now, *job.TargetStamp)) throw ChangedSinceBackup(chosenPath);

  // The backup as it was opened, which the pass reads, must be the owner's
  // whom PrepareJob accepted: no one else's file has taken its place since.
  // (A packed original is read from the batch's own open file.)
  if (packedSize) return scale;
  platform::FileOwner backupOwner;
  if (auto error = job.BackupFile.Owner(backupOwner))
    ThrowNoOwner("the backup " + Quoted(backupPath), error);
  if (!job.BackupOwner || backupOwner != *job.BackupOwner)
    throw EFileError("The backup " + Quoted(backupPath) + " was replaced since " +
                     Quoted(chosenPath) + " was chosen: it now belongs to " +
                     platform::OwnerName(backupOwner) + ", not to " +
                     (job.BackupOwner ? platform::OwnerName(*job.BackupOwner) : "its maker") +
                     ", so it is not taken for that file's original content. Choose the file "
                     "again. Nothing was changed");

  return scale;
}

std::string RecordText(const std::string& chosenPath, const std::string& backupPath,
                       const platform::FileStatus& backup, const ExpansionRule& rule,
                       DataTabs tabs) {
  return FormatRecord({std::string(FileNameOf(chosenPath)), std::string(FileNameOf(backupPath)),
                       backup.size, backup.lastWrite, rule, tabs});
}

EFileError RecordFailed(const std::string& chosenPath, const std::string& backupPath,
                        const std::string& recordPath, std::error_code error) {
  return EFileError("Cannot write " + Quoted(recordPath) + ", the record that keeps the backup " +
                    Quoted(backupPath) + " safe while " + Quoted(chosenPath) +
                    " is rewritten: " + error.message() + ". Nothing was changed");
}

void Rewrite(ConversionJob& job, const std::string& chosenPath, ProgressDisplay& progress,
             const ProgressScale& scale, bool flush, const OriginalReader& readOriginal) {
  const std::string& backupPath = job.BackupFile.Path();
  platform::FileStatus now;

  // A file that shares its blocks with its backup (a clone) would have each
  // block copied before it is written over: dropping them all and writing
  // anew costs far less. Should it not be cut, it is rewritten in place.
  if (job.TargetFile.SharesBlocks()) (void)job.TargetFile.SetEnd();

  // The backup's encoding, from its first bytes; its language, from them and
  // the file's name.
  TabExpander expander(job.Rule, job.Tabs);
  // The blocks in turn: those read are expanded while those before them
  // are written. Without a thread of its own, one is enough.
  struct Block {
    std::optional<ScratchBuffer> in, out;
    std::size_t count = 0;
  };
  std::array<Block, BlockExpansion::kMostDepth> blocks;
  // Declared after the blocks, so that the blocks under way are done before
  // they go.
  BlockExpansion expansion(expander, scale.Total() >= ExpansionAheadFrom(),
                           ExpansionHelpers(job.Rule));
  const std::size_t depth = expansion.Depth();
  const std::size_t blockSize = BlockSizeFor(scale.Total());
  for (std::size_t k = 0; k < depth; ++k) {
    blocks[k].in.emplace(ScratchUse::BlockIn, blockSize);
    blocks[k].out.emplace(ScratchUse::BlockOut, BlockExpansion::Room(expander, blockSize));
  }
  std::int64_t done = 0;
  std::int64_t writeBackAt = kWriteBackBytes;
  std::error_code readError;
  bool reading = true;
  for (std::size_t read = 0, written = 0;;) {
    // Reads while there is room: a read that fails ends the reading, and
    // fails the pass once all that was read before it is written.
    for (; reading && read - written < depth; ++read) {
      Block& block = blocks[read % depth];
      readError = readOriginal ? readOriginal({block.in->data(), blockSize}, block.count)
                               : job.BackupFile.Read({block.in->data(), blockSize}, block.count);
      reading = !readError && block.count > 0;
      if (reading && read == 0)
        expander.SetLanguage(LanguageOf(FileNameOf(chosenPath), {block.in->data(), block.count}));
      if (reading) expansion.Start({block.in->data(), block.count}, block.out->data());
    }
    if (expansion.Started() == 0) break;
    const Block& block = blocks[written++ % depth];
    if (auto error = job.TargetFile.Write(expansion.Take())) {
      StampTarget(job, job.TargetFile.Status(now), now);
      FailMidway(job, "Writing " + Quoted(chosenPath), error);
    }
    if (job.TargetFile.Position() >= writeBackAt) {
      (void)job.TargetFile.StartWriteBack();  // a hint; the flush below is what counts
      writeBackAt = job.TargetFile.Position() + kWriteBackBytes;
    }
    done += static_cast<std::int64_t>(block.count);
    progress.SetPosition(scale.PositionOf(done));
  }
  if (readError) {
    StampTarget(job, job.TargetFile.Status(now), now);
    FailMidway(job, "Reading the backup " + Quoted(backupPath), readError);
  }
  // A final incomplete unit, as it is.
  if (auto error = job.TargetFile.Write({blocks[0].out->data(), expander.Finish(blocks[0].out->data())})) {
    StampTarget(job, job.TargetFile.Status(now), now);
    FailMidway(job, "Writing " + Quoted(chosenPath), error);
  }

  // The rewrite is never shorter than the file it replaces, unless an
  // earlier pass that did not finish left more behind; that is cut. The
  // time is set before the flush, which then makes both durable.
  const auto finish = [&]() -> std::error_code {
    if (job.TargetFile.Size() != job.TargetFile.Position())
      if (auto error = job.TargetFile.SetEnd()) return error;
    // Whether the system took the time is, as WriteFileTime's, not reported.
    if (job.ExactTime)
      (void)platform::SetLastWriteTime(job.TargetFile.Place(), *job.ExactTime);
    else
      WriteFileTime(job.TargetFile.Place(), job.SavedTime);
    if (flush) return job.TargetFile.Flush();
    // Its caller flushes many files at once later, which writes them out
    // together: a write started here for each file would go to the disk
    // as a request of its own, where the flush merges neighbours.
    return std::error_code{};
  };
  if (auto error = finish()) {
    StampTarget(job, job.TargetFile.Status(now), now);
    FailMidway(job, "Writing " + Quoted(chosenPath), error);
  }
  if (job.BackupFile.IsOpen()) (void)job.BackupFile.Close();
  // A write error that the system defers shows at the close; the file's
  // status is taken first, since a closed file has none.
  StampTarget(job, job.TargetFile.Status(now), now);
  if (auto error = job.TargetFile.Close()) FailMidway(job, "Writing " + Quoted(chosenPath), error);

}

[[noreturn]] void FailAfterFlush(const ConversionJob& job, std::error_code error) {
  FailMidway(job, "Writing " + Quoted(job.TargetFile.Path()) + " to disk", error);
}

void EndPass(ConversionJob& job) {
  const platform::FilePlace& backup = job.BackupFile.Place();
  const std::string& backupPath = backup.shown;
  const std::error_code kept = platform::RemoveFile(
      Near(backup, RecordPathsOf(backupPath, FileNameOf(backupPath)).record));
  // A transient backup goes once its record is gone for good: no record is
  // ever left that names a backup that is gone.
  if (!kept && backupPath == TransientBackupPath(job.TargetFile.Path()) &&
      !platform::FlushFolder(*backup.folder))
    (void)platform::RemoveFile(backup);
  job.Unfinished = false;
}

void CloseFiles(ConversionJob& job) {
  if (job.BackupFile.IsOpen()) (void)job.BackupFile.Close();
  if (job.TargetFile.IsOpen()) (void)job.TargetFile.Close();
}

}  // namespace stages

void RunPass(ConversionJob& job, ProgressDisplay& progress) {
  // All of the pass happens in the folder PrepareJob held for the file.
  const platform::FilePlace chosen = job.TargetFile.Place();
  const std::string chosenPath = chosen.shown;
  // One job per file at a time, to the end of the pass and its record;
  // another job's lock refuses this one before anything, the display too,
  // is touched. (An unbound job fails in OpenPass, at the display.)
  platform::FileLock lock;
  platform::FileStatus locked;
  const std::error_code notLocked = chosen.IsSet()
                                        ? lock.Lock(chosen, &locked)
                                        : std::make_error_code(std::errc::bad_file_descriptor);
  if (notLocked == platform::LockError::Held) throw stages::LockedElsewhere(chosenPath);
  ClosesFiles closes(job);
  const std::string& backupPath = job.BackupFile.Path();
  const ProgressScale scale = stages::OpenPass(job, chosenPath, progress);
  // A file that cannot be opened fails in OpenPass with its own words.
  if (notLocked)
    throw EFileError("Cannot lock " + Quoted(chosenPath) + " against another conversion: " +
                     notLocked.message() + ". Nothing was changed");
  if (!platform::SameFile(locked, *job.TargetStamp)) throw ChangedSinceBackup(chosenPath);

  // From here on the backup is the only whole copy of the original until
  // the rewrite is on disk: record that first, durably.
  platform::FileStatus backup;
  const RecordPaths record = RecordPathsOf(backupPath, FileNameOf(backupPath));
  std::error_code recorded = job.BackupFile.Status(backup);
  if (!recorded)
    recorded = platform::WriteSmallFile(Near(chosen, record.record), Near(chosen, record.temp),
                                        stages::RecordText(chosenPath, backupPath, backup, job.Rule, job.Tabs));
  if (recorded) throw stages::RecordFailed(chosenPath, backupPath, record.record, recorded);

  stages::Rewrite(job, chosenPath, progress, scale, true);

  // Done and on disk: the backup is no longer the only copy of anything.
  // Should the removal be lost in a crash, the next choice of the file
  // finishes the job again, to the same result.
  stages::EndPass(job);
}

bool BackupLooksBinary(const ConversionJob& job) {
  if (!job.BackupFile.IsBound()) return false;
  platform::ByteFile backup;
  backup.Bind(job.BackupFile.Place());
  if (backup.OpenForUpdate()) return false;
  std::array<std::byte, kBinaryCheckBytes> head;
  std::size_t have = 0;
  for (;;) {
    std::size_t count = 0;
    if (backup.Read(std::span(head).subspan(have), count)) return false;
    if (count == 0) break;
    have += count;
    if (have == head.size()) break;
  }
  return LooksBinary(std::span(head).first(have));
}

}  // namespace blankfill
