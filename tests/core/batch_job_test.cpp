// The batch: many files, each with the promise of one, and a handful of
// waits for the disk for all of them. What a kill or a power loss leaves at
// any point of a batch keeps every original, and the same batch run again
// finishes every file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fstream>

#include "core/batch_job.h"
#include "core/errors.h"
#include "core/pass_record.h"
#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "tests/support/crash_states.h"
#include "tests/support/encoded_text.h"
#include "tests/support/recording_progress.h"
#include "tests/support/source_like.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

constexpr platform::FileTime kTime{1'702'203'337, 800'000'000};
constexpr platform::FileTime kTimeCut{1'702'203'336, 0};

std::string Converted(const std::string& in) {
  std::string out;
  for (char c : in) out += c == '\t' ? std::string("  ") : std::string(1, c);
  return out;
}

class RecordingReport : public BatchReport {
 public:
  void Converted(std::size_t index) override { converted.push_back(index); }
  void Failed(std::size_t index, const std::string& reason) override { failed[index] = reason; }
  void Notice(std::size_t index, const std::string&, const ExpansionRule& rule) override {
    notices.push_back(index);
    noticeRules.push_back(rule);
  }
  ProgressDisplay& Progress(std::size_t) override { return progress; }
  bool ConvertBinary(std::size_t index) override {
    asked.push_back(index);
    return binary;
  }

  bool binary = false;  // the answer to each question
  std::vector<std::size_t> asked;
  std::vector<std::size_t> converted;
  std::map<std::size_t, std::string> failed;
  std::vector<std::size_t> notices;
  std::vector<ExpansionRule> noticeRules;
  RecordingProgress progress;
};

// Three files of different sizes: empty, a few lines, and several blocks.
struct Batch {
  std::vector<std::string> names{"empty.txt", "small.c", "large.txt"};
  std::vector<std::string> originals{"", SourceLike(5000, 1), SourceLike(300'000, 2)};

  std::string Backup(std::size_t i) const { return names[i].substr(0, names[i].rfind('.')) + ".bak"; }
  std::string Record(std::size_t i) const { return "." + Backup(i) + ".blankfill-unfinished"; }
  void LayOut(const TempDir& dir) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      WriteFile(dir / names[i], originals[i]);
      SetMtime(dir / names[i], kTime);
      WriteFile(dir / Backup(i), "an earlier backup");
    }
  }
  std::vector<std::string> Paths(const TempDir& dir) const {
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(dir / name);
    return paths;
  }
};

RecordingReport RunBatch(const std::vector<std::string>& paths, bool binary = false) {
  RecordingReport report;
  report.binary = binary;
  ConvertBatch(paths, report);
  return report;
}

// Every file by the options' rule, in a group and alone; one whose pass by
// another rule was cut short is finished by that rule, and the report hears
// which.
TEST(Batch, ConvertsByTheOptionsRuleAndFinishesEachPassByItsOwn) {
  const ExpansionRule stops{ExpansionRule::Kind::TabStops, 4, false};
  const ExpansionRule began{ExpansionRule::Kind::Spaces, 3, true};
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "alone" : "in a batch");
    TempDir dir;
    const Batch batch;
    batch.LayOut(dir);
    const std::string cut = "\t\xE5\xAD\x97\tx\n" + SourceLike(300'000, 3);
    WriteFile(dir / "cut.txt", cut);
    {
      ConversionJob job;
      PrepareJob(job, dir / "cut.txt", began);
      platform::FailAt(3, kWriteCall);  // the record, the first block, then this
      RecordingProgress progress;
      EXPECT_THROW(RunPass(job, dir / "cut.txt", progress), EFileError);
      platform::FailAt(0);
    }
    std::vector<std::string> paths{dir / "cut.txt"};
    if (!alone) paths = batch.Paths(dir), paths.push_back(dir / "cut.txt");

    RecordingReport report;
    ConvertBatch(paths, report, BatchOptions{stops});
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(report.notices, std::vector<std::size_t>{paths.size() - 1});
    EXPECT_EQ(report.noticeRules, std::vector<ExpansionRule>{began});
    EXPECT_TRUE(ReadFile(dir / "cut.txt") == ConvertedBy(began, Encoding::Bytes, cut));
    for (std::size_t i = 0; i < batch.names.size() && !alone; ++i) {
      EXPECT_TRUE(ReadFile(dir / batch.names[i]) ==
                  ConvertedBy(stops, Encoding::Bytes, batch.originals[i]))
          << batch.names[i];
    }
    EXPECT_FALSE(Exists(dir / ".cut.bak.blankfill-unfinished"));
  }
}

// A file that looks binary is asked about before anything of it is made;
// left as it is on No, converted on Yes; in a batch and alone.
TEST(Batch, AskesAboutABinaryFileBeforeItsBackup) {
  const std::string binary("\x7f" "ELF\0\t", 6);
  for (const bool alone : {false, true})
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(alone ? "alone" : "in a batch") + (yes ? ", yes" : ", no"));
      TempDir dir;
      WriteFile(dir / "prog.bin", binary);
      WriteFile(dir / "notes.txt", "a\tb");
      std::vector<std::string> paths{dir / "prog.bin"};
      if (!alone) paths.push_back(dir / "notes.txt");
      const RecordingReport report = RunBatch(paths, yes);
      EXPECT_EQ(report.asked, std::vector<std::size_t>{0});
      EXPECT_TRUE(report.failed.empty());
      if (yes) {
        EXPECT_EQ(ReadFile(dir / "prog.bin"), std::string("\x7f" "ELF\0  ", 7));
        EXPECT_TRUE(ReadFile(dir / "prog.bak") == binary);
      } else {
        EXPECT_TRUE(ReadFile(dir / "prog.bin") == binary);
        EXPECT_FALSE(Exists(dir / "prog.bak"));
      }
      EXPECT_EQ(report.converted.size(), (yes ? 1u : 0u) + (alone ? 0u : 1u));
    }
}

TEST(Batch, ConvertsEveryFileAndReportsEachFailureAlone) {
  TempDir dir;
  const Batch batch;
  batch.LayOut(dir);
  WriteFile(dir / "small.txt", "a\tb");  // "small.c" and "small.txt" share small.bak
  std::vector<std::string> paths = batch.Paths(dir);
  paths.insert(paths.begin() + 1, dir / "missing.txt");
  paths.insert(paths.begin() + 3, dir / "small.c");  // named twice
  paths.push_back(dir / "small.txt");

  const RecordingReport report = RunBatch(paths);
  EXPECT_EQ(report.converted, (std::vector<std::size_t>{0, 2, 4, 5}));
  ASSERT_EQ(report.failed.size(), 2u);
  EXPECT_NE(report.failed.at(1).find("missing.txt"), std::string::npos) << report.failed.at(1);
  EXPECT_NE(report.failed.at(3).find("is named more than once"), std::string::npos);
  for (std::size_t i = 0; i < batch.names.size(); ++i) {
    SCOPED_TRACE(batch.names[i]);
    EXPECT_TRUE(ReadFile(dir / batch.names[i]) == Converted(batch.originals[i]));
    EXPECT_EQ(Mtime(dir / batch.names[i]), kTimeCut);
    EXPECT_FALSE(Exists(dir / batch.Record(i)));
  }
  EXPECT_TRUE(ReadFile(dir / "empty.bak") == "");
  EXPECT_TRUE(ReadFile(dir / "large.bak") == batch.originals[2]);
  // One after the other, as the window takes them: the later one's backup.
  EXPECT_EQ(ReadFile(dir / "small.txt"), "a  b");
  EXPECT_EQ(ReadFile(dir / "small.bak"), "a\tb");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"empty.txt", "empty.bak", "small.c", "small.txt",
                                                "small.bak", "large.txt", "large.bak"}));
}

// N files wait for the disk a handful of times, not several times each.
TEST(Batch, WaitsForTheDiskOncePerStageForAllFiles) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    WriteFile(paths.back(), "a\tb");
  }
  std::map<platform::Operation::Kind, int> counts;
  platform::SetOperationObserver([&](const platform::Operation& op) { ++counts[op.kind]; });
  const RecordingReport report = RunBatch(paths);
  platform::SetOperationObserver({});
  EXPECT_EQ(report.converted.size(), 20u);
  using Kind = platform::Operation::Kind;
  EXPECT_EQ(counts[Kind::FlushFileSystem], 4);
  EXPECT_EQ(counts[Kind::Flush], 0);
  EXPECT_EQ(counts[Kind::FlushFolder], 0);
}

// The batch keeps one job per file, and a backup only of a file as it was at
// one instant, for each file alone: a file that another job holds, one that
// is written to while its backup is made, and one whose backup a record of
// another file's unfinished conversion came to keep while the batch ran are
// refused, their backups as they were; the others are converted.
TEST(Batch, RefusesAFileAnotherJobHoldsOrThatChangesWhileItsBackupIsMade) {
  TempDir dir;
  const std::vector<std::string> names{"held.txt", "appended.txt", "kept.txt", "fine.txt"};
  std::vector<std::string> paths;
  for (const auto& name : names) {
    paths.push_back(dir / name);
    WriteFile(paths.back(), SourceLike(20'000, 3));
    WriteFile(dir / (name.substr(0, name.find('.')) + ".bak"), "an earlier backup");
  }
  // "kept.c" was being converted from "kept.bak" when it stopped; its
  // record turns up once the batch has made its backups.
  WriteFile(dir / "kept.c", "half converted");
  SetMtime(dir / "kept.bak", kTime);
  const std::string record = FormatRecord({"kept.c", "kept.bak", 17, kTime, {}});

  platform::FileLock other;
  ASSERT_FALSE(other.Lock(paths[0]));
  bool appended = false, recorded = false;
  platform::SetOperationObserver([&](const platform::Operation& op) {
    using Kind = platform::Operation::Kind;
    if (!appended && (op.kind == Kind::Copy || op.kind == Kind::Write) &&
        op.path.find(".appended.bak.") != std::string_view::npos) {
      appended = true;
      std::ofstream(paths[1], std::ios::app | std::ios::binary) << "\tmore";
    }
    if (!recorded && op.kind == Kind::FlushFileSystem) {
      recorded = true;
      WriteFile(dir / ".kept.bak.blankfill-unfinished", record);
    }
  });
  const RecordingReport report = RunBatch(paths);
  platform::SetOperationObserver({});
  ASSERT_TRUE(appended && recorded);

  EXPECT_EQ(report.converted, std::vector<std::size_t>{3});
  ASSERT_EQ(report.failed.size(), 3u);
  EXPECT_EQ(report.failed.at(0),
            "Another conversion of \"" + paths[0] + "\" is under way, so this one was not "
            "started. Nothing was changed");
  EXPECT_EQ(report.failed.at(1),
            "\"" + paths[1] + "\" changed while its backup was made; nothing was changed");
  EXPECT_NE(report.failed.at(2).find("holds the original content of \"kept.c\""),
            std::string::npos) << report.failed.at(2);
  for (const char* kept : {"held.bak", "appended.bak"})
    EXPECT_EQ(ReadFile(dir / kept), "an earlier backup") << kept;
  EXPECT_EQ(ReadFile(dir / "kept.bak"), "an earlier backup");
  EXPECT_EQ(Mtime(dir / "kept.bak"), kTime);
  EXPECT_EQ(ReadFile(paths[0]), SourceLike(20'000, 3));
  EXPECT_EQ(ReadFile(paths[2]), SourceLike(20'000, 3));
  EXPECT_EQ(ReadFile(paths[3]), Converted(SourceLike(20'000, 3)));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"held.txt", "held.bak", "appended.txt",
                                                "appended.bak", "kept.txt", "kept.bak", "kept.c",
                                                ".kept.bak.blankfill-unfinished", "fine.txt",
                                                "fine.bak"}));
}

// Each file of a group holds its lock, a descriptor, until the group is
// done: with few descriptors to be had, the groups are smaller and every
// file is still converted.
TEST(Batch, HoldsNoMoreLocksThanTheDescriptorsAllow) {
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 128;
  if (saved.rlim_max < low.rlim_cur) GTEST_SKIP() << "the hard limit is below 128";
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    WriteFile(paths.back(), "a\tb");
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const RecordingReport report = RunBatch(paths);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(report.converted.size(), paths.size());
  EXPECT_TRUE(report.failed.empty()) << report.failed.begin()->second;
  EXPECT_EQ(ReadFile(paths.back()), "a  b");
}

// What a state must keep of each file: its original, in the file or whole
// in the backup; and where the file is neither the original nor done, the
// record that keeps the backup.
void ExpectOriginalsKept(const FolderModel& state, const Batch& batch) {
  for (std::size_t i = 0; i < batch.names.size(); ++i) {
    SCOPED_TRACE(batch.names[i]);
    const ModelFile* chosen = state.Find(batch.names[i]);
    const ModelFile* backup = state.Find(batch.Backup(i));
    ASSERT_NE(chosen, nullptr) << "the file is gone";
    const bool inBackup = backup != nullptr && backup->data == batch.originals[i];
    EXPECT_TRUE(chosen->data == batch.originals[i] || inBackup) << "the original is lost";
    if (chosen->data != batch.originals[i] && chosen->data != Converted(batch.originals[i])) {
      EXPECT_NE(state.Find(batch.Record(i)), nullptr) << "a half-rewritten file without its record";
      EXPECT_TRUE(inBackup);
    }
  }
}

// Every state that a power loss may leave at any point of a batch of three
// files (the model is in crash_states.h), each laid out in a folder of its
// own, and the same batch run on it again: no original is ever lost, and
// the second batch converts every file, with its time.
TEST(Batch, EveryStateAPowerLossCanLeaveIsSafeAndTheSameBatchFinishesIt) {
  const Batch batch;
  TempDir recorded;
  batch.LayOut(recorded);
  CrashRecorder recorder(recorded.path(), LoadFolder(recorded.path()));
  const RecordingReport first = RunBatch(batch.Paths(recorded));
  recorder.Stop();
  ASSERT_EQ(first.converted.size(), 3u);
  ASSERT_GT(recorder.Points(), 30u);

  std::size_t states = 0;
  for (std::size_t point = 0; point <= recorder.Points(); ++point) {
    for (const FolderModel& state : recorder.StatesAfter(point)) {
      ++states;
      SCOPED_TRACE("a state after operation " + std::to_string(point));
      ExpectOriginalsKept(state, batch);
      TempDir dir;
      LayOut(state, dir.path());
      const RecordingReport again = RunBatch(batch.Paths(dir));
      for (const auto& [index, reason] : again.failed) ADD_FAILURE() << reason;
      for (std::size_t i = 0; i < batch.names.size(); ++i) {
        SCOPED_TRACE(batch.names[i]);
        EXPECT_TRUE(ReadFile(dir / batch.names[i]) == Converted(batch.originals[i]));
        EXPECT_EQ(Mtime(dir / batch.names[i]), kTimeCut);
        EXPECT_FALSE(Exists(dir / batch.Record(i)));
      }
    }
  }
  std::printf("crash states of a batch: %zu points, %zu states tried\n", recorder.Points() + 1,
              states);
}

// Any one operation of a batch failing (a full disk, an I/O error) costs
// that file alone: it is reported, its original kept; the others are
// converted; and the same batch run again converts it too.
TEST(Batch, AFailureAtAnyOperationCostsOnlyItsFile) {
  const Batch batch;
  std::int64_t operations = 0;
  {
    TempDir dir;
    batch.LayOut(dir);
    platform::FailAt(0);
    RunBatch(batch.Paths(dir));
    operations = platform::OperationCount();
  }
  for (std::int64_t k = 1; k <= operations; ++k) {
    SCOPED_TRACE("operation " + std::to_string(k) + " of " + std::to_string(operations) + " failed");
    TempDir dir;
    batch.LayOut(dir);
    platform::FailAt(k, {}, std::make_error_code(std::errc::no_space_on_device));
    const RecordingReport report = RunBatch(batch.Paths(dir));
    platform::FailAt(0);
    EXPECT_EQ(report.converted.size() + report.failed.size(), 3u);
    // Each reason names the file, or its backup (its record is named after
    // the backup too).
    for (const auto& [index, reason] : report.failed)
      EXPECT_TRUE(reason.find(batch.names[index]) != std::string::npos ||
                  reason.find(batch.Backup(index)) != std::string::npos)
          << reason;
    for (const std::size_t index : report.converted)
      EXPECT_TRUE(ReadFile(dir / batch.names[index]) == Converted(batch.originals[index]));
    ExpectOriginalsKept(LoadFolder(dir.path()), batch);

    const RecordingReport again = RunBatch(batch.Paths(dir));
    for (const auto& [index, reason] : again.failed) ADD_FAILURE() << reason;
    for (std::size_t i = 0; i < batch.names.size(); ++i)
      EXPECT_TRUE(ReadFile(dir / batch.names[i]) == Converted(batch.originals[i])) << batch.names[i];
  }
}

int InChild(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

// A batch killed right after its k-th operation that changes or flushes a
// file, for k spread over the whole batch, then run again in a fresh
// process: every file converted, every original kept.
TEST(Batch, ABatchKilledAtAnyPointIsFinishedByTheSameBatch) {
  Batch batch;
  batch.originals[2] = SourceLike(std::size_t{1} << 20, 3);  // a pass of many blocks
  std::int64_t operations = 0;
  {
    TempDir dir;
    batch.LayOut(dir);
    platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
    RunBatch(batch.Paths(dir));
    platform::SetOperationObserver({});
  }
  ASSERT_GT(operations, 40);
  const std::int64_t step = std::max<std::int64_t>(1, operations / 60);
  for (std::int64_t k = 1; k < operations; k += step) {
    SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " + std::to_string(operations));
    TempDir dir;
    batch.LayOut(dir);
    const int killed = InChild([&] {
      std::int64_t seen = 0;
      platform::SetOperationObserver([&](const platform::Operation&) {
        if (++seen == k) ::raise(SIGKILL);
      });
      RunBatch(batch.Paths(dir));
    });
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
    const FolderModel left = LoadFolder(dir.path());
    ExpectOriginalsKept(left, batch);

    const int finished = InChild([&] {
      const RecordingReport again = RunBatch(batch.Paths(dir));
      ::_exit(again.failed.empty() && again.converted.size() == 3 ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
      EXPECT_TRUE(ReadFile(dir / batch.names[i]) == Converted(batch.originals[i])) << batch.names[i];
      // A file done before the kill is done again: its fresh backup is of
      // the converted file, as choosing a converted file always makes it.
      const bool wasDone = left.Find(batch.names[i])->data == Converted(batch.originals[i]) &&
                           !left.Find(batch.Record(i));
      if (!wasDone) {
        EXPECT_TRUE(ReadFile(dir / batch.Backup(i)) == batch.originals[i]) << batch.names[i];
      }
      EXPECT_FALSE(Exists(dir / batch.Record(i)));
    }
  }
}

}  // namespace
}  // namespace blankfill::testing
