#include "core/conversion_job.h"

#include <cstddef>
#include <memory>
#include <span>

#include "core/backup_path.h"
#include "core/errors.h"
#include "core/file_times.h"
#include "core/tab_expand.h"
#include "platform/file_copy.h"

namespace blankfill {
namespace {

// Big enough that system calls and progress reports cost nothing next to
// the bytes, small enough to stay in the cache. The output block holds the
// worst case, a block of tabs only.
constexpr std::size_t kBlockSize = std::size_t{128} << 10;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The same file with the same content, as far as its status tells.
bool Unchanged(const platform::FileStatus& a, const platform::FileStatus& b) {
  return platform::SameFile(a, b) && a.size == b.size && a.lastWrite == b.lastWrite;
}

// Closes both files of the job however the pass ends.
class ClosesFiles {
 public:
  explicit ClosesFiles(ConversionJob& job) : job_(job) {}
  ~ClosesFiles() {
    if (job_.BackupFile.IsOpen()) (void)job_.BackupFile.Close();
    if (job_.TargetFile.IsOpen()) (void)job_.TargetFile.Close();
  }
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

[[noreturn]] void FailMidway(const ConversionJob& job, const std::string& what,
                             std::error_code error) {
  throw EFileError(what + " failed: " + error.message() + ". " + Quoted(job.TargetFile.Path()) +
                   " is incomplete; its original content is kept in the backup " +
                   Quoted(job.BackupFile.Path()) + ".");
}

}  // namespace

void PrepareJob(ConversionJob& job, const std::string& chosenPath) {
  job = ConversionJob{};
  const std::string backupPath = BackupPath(chosenPath);

  platform::FileStatus chosen;
  if (auto error = platform::GetFileStatus(chosenPath, chosen))
    throw EFileError("Cannot make the backup " + Quoted(backupPath) + " of " +
                     Quoted(chosenPath) + ": " + error.message());
  if (chosen.kind != platform::FileKind::Regular)
    throw EFileError(Quoted(chosenPath) + " is not a regular file, so it cannot be converted");
  platform::FileStatus existing;
  if (backupPath == chosenPath ||
      (!platform::GetFileStatus(backupPath, existing) && platform::SameFile(existing, chosen)))
    throw EFileError(Quoted(chosenPath) +
                     " cannot be converted: its backup would be the file itself");

  platform::FileStatus copied;
  if (auto error = platform::CopyFile(chosenPath, backupPath, &copied))
    throw EFileError("Cannot make the backup " + Quoted(backupPath) + " of " +
                     Quoted(chosenPath) + ": " + error.message());

  job.BackupFile.Bind(backupPath);
  job.TargetFile.Bind(chosenPath);
  job.SavedTime = ReadFileTime(backupPath);
  job.TargetStamp = copied;
}

void RunPass(ConversionJob& job, const std::string& chosenPath, ProgressDisplay& progress) {
  ClosesFiles closes(job);
  const std::string& backupPath = job.BackupFile.Path();

  const std::int64_t size = job.BackupFile.OpenForUpdate() ? -1 : job.BackupFile.Size();
  const ProgressScale scale(size);
  progress.SetMax(scale.Max());
  progress.SetPosition(0);

  // The file is checked as it was opened, so that nothing can replace it
  // between the check and the cut.
  if (auto error = job.TargetFile.OpenForWriting())
    throw EFileError("Cannot open " + Quoted(chosenPath) + " for writing: " + error.message() +
                     ". Nothing was changed");
  platform::FileStatus now;
  if (!job.TargetStamp || job.TargetFile.Status(now) || !Unchanged(now, *job.TargetStamp))
    throw EFileError(Quoted(chosenPath) +
                     " has changed since its backup was made and was left as it is; choose it "
                     "again to make a fresh backup");
  if (auto error = job.TargetFile.Truncate())
    throw EFileError("Cannot cut " + Quoted(chosenPath) + " for its rewrite: " + error.message() +
                     ". Nothing was changed");

  const auto in = std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
  const auto out = std::make_unique_for_overwrite<std::byte[]>(2 * kBlockSize);
  std::int64_t done = 0;
  for (;;) {
    std::size_t count = 0;
    if (auto error = job.BackupFile.Read({in.get(), kBlockSize}, count)) {
      StampTarget(job, job.TargetFile.Status(now), now);
      FailMidway(job, "Reading the backup " + Quoted(backupPath), error);
    }
    if (count == 0) break;
    const std::size_t expanded = ExpandTabs({in.get(), count}, out.get());
    if (auto error = job.TargetFile.Write({out.get(), expanded})) {
      StampTarget(job, job.TargetFile.Status(now), now);
      FailMidway(job, "Writing " + Quoted(chosenPath), error);
    }
    done += static_cast<std::int64_t>(count);
    progress.SetPosition(scale.PositionOf(done));
  }

  (void)job.BackupFile.Close();
  // A write error that the system defers shows at the close; the file's
  // status is taken first, since a closed file has none.
  StampTarget(job, job.TargetFile.Status(now), now);
  if (auto error = job.TargetFile.Close()) FailMidway(job, "Writing " + Quoted(chosenPath), error);

  WriteFileTime(chosenPath, job.SavedTime);
  StampTarget(job, platform::GetFileStatus(chosenPath, now), now);
}

}  // namespace blankfill
