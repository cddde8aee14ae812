// The batch: many files, each with the promise of one, and a handful of
// waits for the disk for all of them. What a kill or a power loss leaves at
// any point of a batch keeps every original, and the same batch run again
// finishes every file.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fstream>

#include "core/batch_job.h"
#include "core/errors.h"
#include "core/packed_original.h"
#include "core/pass_record.h"
#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "tests/support/crash_states.h"
#include "tests/support/encoded_text.h"
#include "tests/support/recording_progress.h"
#include "tests/support/source_like.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

// An odd second and a fraction that Windows's 100 ns steps hold too.
constexpr platform::FileTime kTime{1'702'203'337, 123'456'700};
constexpr platform::FileTime kTimeCut{1'702'203'336, 0};

std::string Converted(const std::string& in) {
  std::string out;
  for (char c : in) out += c == '\t' ? std::string("  ") : std::string(1, c);
  return out;
}

class RecordingReport : public BatchReport {
 public:
  void Converted(std::size_t index) override {
    converted.push_back(index);
    told.push_back(index);
  }
  void Unchanged(std::size_t index) override {
    unchanged.push_back(index);
    told.push_back(index);
  }
  void Failed(std::size_t index, const std::string& reason) override {
    failed[index] = reason;
    told.push_back(index);
  }
  void Notice(std::size_t index, const std::string&, const ExpansionRule& rule,
              DataTabs tabs) override {
    notices.push_back(index);
    noticeRules.push_back(rule);
    noticeTabs.push_back(tabs);
  }
  ProgressDisplay& Progress(std::size_t) override { return progress; }
  bool ConvertBinary(std::size_t index) override {
    asked.push_back(index);
    return binary;
  }

  bool binary = false;  // the answer to each question
  std::vector<std::size_t> asked;
  std::vector<std::size_t> converted;
  std::vector<std::size_t> unchanged;
  std::vector<std::size_t> told;  // every file's outcome, in the order told
  std::map<std::size_t, std::string> failed;
  std::vector<std::size_t> notices;
  std::vector<ExpansionRule> noticeRules;
  std::vector<DataTabs> noticeTabs;
  RecordingProgress progress;
};

// Three files of different sizes: a lone tab, a few lines, and several
// blocks. `keepBackups` says which backup the batch makes: NAME.bak, or the
// transient ".NAME.EXT.blankfill-backup", removed at the end.
struct Batch {
  std::vector<std::string> names{"tab.txt", "small.c", "large.txt"};
  std::vector<std::string> originals{"\t", SourceLike(5000, 1), SourceLike(300'000, 2)};
  bool keepBackups = true;
  ExpansionRule rule{};  // the options' rule, by which each file is done
  TimeKept times = TimeKept::Packed;

  // What the batch makes of file i.
  std::string Done(std::size_t i) const { return ConvertedBy(rule, Encoding::Bytes, originals[i]); }
  // The time each file has once converted.
  platform::FileTime Restored() const { return times == TimeKept::Exact ? kTime : kTimeCut; }
  std::string Kept(std::size_t i) const { return names[i].substr(0, names[i].rfind('.')) + ".bak"; }
  std::string Backup(std::size_t i) const {
    return keepBackups ? Kept(i) : "." + names[i] + ".blankfill-backup";
  }
  std::string Record(std::size_t i) const { return "." + Backup(i) + ".blankfill-unfinished"; }
  void LayOut(const TempDir& dir) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      WriteFile(dir / names[i], originals[i]);
      SetMtime(dir / names[i], kTime);
      WriteFile(dir / Kept(i), "an earlier backup");
    }
  }
  std::vector<std::string> Paths(const TempDir& dir) const {
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(dir / name);
    return paths;
  }
};

RecordingReport RunBatch(const std::vector<std::string>& paths, bool binary = false,
                         const BatchOptions& options = {.keepBackups = true, .jobs = 1}) {
  RecordingReport report;
  report.binary = binary;
  ConvertBatch(paths, report, options);
  return report;
}

RecordingReport RunBatch(const std::vector<std::string>& paths, const BatchOptions& options) {
  return RunBatch(paths, false, options);
}

// The batch run with a soft limit of 128 descriptors, put back however the
// run ends; false (nothing run) where the hard limit is lower.
constexpr rlim_t kFewDescriptors = 128;
bool FewDescriptorsAllowed() {
  struct rlimit limit;
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max >= kFewDescriptors;
}
// The soft limit at kFewDescriptors while it lives, then put back.
class FewDescriptors {
 public:
  FewDescriptors() {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit");
    struct rlimit low = saved_;
    low.rlim_cur = kFewDescriptors;
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) throw std::runtime_error("setrlimit");
  }
  ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  struct rlimit saved_;
};
RecordingReport RunWithFewDescriptors(const std::vector<std::string>& paths,
                                      const BatchOptions& options) {
  const FewDescriptors few;
  return RunBatch(paths, options);
}

// How the batches below are run: one thread, keeping backups, as before
// there were options; and on several threads, with and without backups.
struct Way {
  const char* name;
  BatchOptions options;
};
const Way kWays[] = {
    {"one thread, backups kept", {.keepBackups = true, .jobs = 1}},
    {"four threads, backups kept", {.keepBackups = true, .jobs = 4}},
    {"four threads, no backup", {.keepBackups = false, .jobs = 4}},
    {"one thread, backups kept, times exact",
     {.keepBackups = true, .jobs = 1, .times = TimeKept::Exact}},
    {"four threads, no backup, times exact",
     {.keepBackups = false, .jobs = 4, .times = TimeKept::Exact}},
};

// The ways of the tests of kills and crashes: those above, and a batch that
// converts some lines only, as --changed and --lines ask.
std::vector<Way> CrashWays() {
  std::vector<Way> ways(std::begin(kWays), std::end(kWays));
  Way lines{"four threads, no backup, some lines only", {.keepBackups = false, .jobs = 4}};
  lines.options.rule.lines = {{1, 1}, {40, 90}, {3000, 9000}};
  ways.push_back(lines);
  return ways;
}

Batch BatchFor(const Way& way) {
  Batch batch;
  batch.keepBackups = way.options.keepBackups;
  batch.rule = way.options.rule;
  batch.times = way.options.times;
  return batch;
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
      EXPECT_THROW(RunPass(job, progress), EFileError);
      platform::FailAt(0);
    }
    std::vector<std::string> paths{dir / "cut.txt"};
    if (!alone) paths = batch.Paths(dir), paths.push_back(dir / "cut.txt");

    RecordingReport report;
    ConvertBatch(paths, report, BatchOptions{.rule = stops});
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
  EXPECT_EQ(report.converted, (std::vector<std::size_t>{0, 2, 4}));
  ASSERT_EQ(report.failed.size(), 3u);
  EXPECT_NE(report.failed.at(1).find("missing.txt"), std::string::npos) << report.failed.at(1);
  EXPECT_NE(report.failed.at(3).find("is named more than once"), std::string::npos);
  // The later of two files with one backup name is refused, untouched, in
  // words that name both and the ways out.
  const std::string& shared = report.failed.at(5);
  for (const char* words : {"small.txt\"", "small.c\"", "small.bak\"", "on its own", "--no-backup"})
    EXPECT_NE(shared.find(words), std::string::npos) << words << " in: " << shared;
  for (std::size_t i = 0; i < batch.names.size(); ++i) {
    SCOPED_TRACE(batch.names[i]);
    EXPECT_TRUE(ReadFile(dir / batch.names[i]) == Converted(batch.originals[i]));
    EXPECT_EQ(Mtime(dir / batch.names[i]), kTimeCut);
    EXPECT_TRUE(ReadFile(dir / batch.Backup(i)) == batch.originals[i]);
    EXPECT_FALSE(Exists(dir / batch.Record(i)));
  }
  EXPECT_EQ(ReadFile(dir / "small.txt"), "a\tb");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"tab.txt", "tab.bak", "small.c", "small.txt",
                                                "small.bak", "large.txt", "large.bak"}));

  // The same command again: the converted files hold no tab and are left
  // alone, and small.bak stays the backup of small.c.
  const RecordingReport again = RunBatch(paths);
  EXPECT_TRUE(again.converted.empty());
  EXPECT_EQ(again.unchanged, (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(again.failed.count(5), 1u);
  EXPECT_TRUE(ReadFile(dir / "small.bak") == batch.originals[1]);
}

// A file without a tab, alone or in a batch, is read and nothing more: no
// backup, no record, the same inode, content and times to the nanosecond;
// an earlier backup of it stays as it was. A byte 9 inside a UTF-16 unit is
// no tab.
TEST(Batch, AFileWithoutATabIsLeftExactlyAsItWas) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty.txt", ""},
      {"plain.c", "int main() {\n  return 0;\n}\n"},
      {"wide.txt", std::string("\xff\xfe\x09\x01", 4)},  // U+0109 in UTF-16LE
  };
  for (const Way& way : kWays)
    for (const bool alone : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (alone ? ", alone" : ", in a batch"));
      TempDir dir;
      std::vector<std::string> paths;
      for (const Case& file : cases) {
        paths.push_back(dir / file.name);
        WriteFile(paths.back(), file.content);
        SetMtime(paths.back(), kTime);
        SetAccessTime(paths.back(), {kTime.seconds - 3600, 123'456'789});
        if (alone) break;
      }
      WriteFile(dir / "plain.bak", "an earlier backup");
      struct stat before[3];
      for (std::size_t i = 0; i < paths.size(); ++i) ASSERT_EQ(::stat(paths[i].c_str(), &before[i]), 0);
      const std::set<std::string> names = dir.Names();

      const RecordingReport report = RunBatch(paths, way.options);
      EXPECT_EQ(report.unchanged.size(), paths.size());
      EXPECT_TRUE(report.converted.empty() && report.failed.empty());
      EXPECT_EQ(dir.Names(), names);
      EXPECT_EQ(ReadFile(dir / "plain.bak"), "an earlier backup");
      for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        struct stat after;
        ASSERT_EQ(::stat(paths[i].c_str(), &after), 0);
        EXPECT_TRUE(ReadFile(paths[i]) == cases[i].content);
        EXPECT_EQ(after.st_ino, before[i].st_ino);
        using Stat = struct stat;
        for (const auto member : {&Stat::st_mtim, &Stat::st_ctim, &Stat::st_atim}) {
          EXPECT_EQ((after.*member).tv_sec, (before[i].*member).tv_sec);
          EXPECT_EQ((after.*member).tv_nsec, (before[i].*member).tv_nsec);
        }
      }
    }
}

// With no backup kept, an existing NAME.bak is never replaced or removed,
// two files that would share one are converted both, and nothing of the
// batch's is left; alone and in a batch.
TEST(Batch, WithoutBackupsNothingIsLeftAndEarlierBackupsStay) {
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "in a batch");
    TempDir dir;
    WriteFile(dir / "d.c", "c\tc");
    WriteFile(dir / "d.h", "h\th");
    WriteFile(dir / "d.bak", "the user's own");
    struct stat kept;
    ASSERT_EQ(::stat((dir / "d.bak").c_str(), &kept), 0);
    std::vector<std::string> paths{dir / "d.c"};
    if (!alone) paths.push_back(dir / "d.h");
    const RecordingReport report = RunBatch(paths, {.keepBackups = false, .jobs = 2});
    EXPECT_EQ(report.converted.size(), paths.size());
    for (const auto& [index, reason] : report.failed) ADD_FAILURE() << reason;
    EXPECT_EQ(ReadFile(dir / "d.c"), "c  c");
    if (!alone) {
      EXPECT_EQ(ReadFile(dir / "d.h"), "h  h");
    }
    EXPECT_EQ(ReadFile(dir / "d.bak"), "the user's own");
    struct stat now;
    ASSERT_EQ(::stat((dir / "d.bak").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, kept.st_ino);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"d.c", "d.h", "d.bak"}));
  }
}

// After a crash, the same command once finishes every file, whichever of
// two files with one backup name the record names: the one it names takes
// the backup name, the other is refused, naming both, and left as it is.
TEST(Batch, TheFileARecordNamesTakesItsSharedBackupName) {
  for (const bool laterNamed : {false, true}) {
    SCOPED_TRACE(laterNamed ? "the record names the later file" : "the record names the earlier");
    TempDir dir;
    const std::string original = "int\tx;\n";
    const std::string unfinished = laterNamed ? "d.c" : "d.txt";
    const std::string other = laterNamed ? "d.txt" : "d.c";
    // The kept backup and its record, the file cut short midway.
    WriteFile(dir / "d.bak", original);
    SetMtime(dir / "d.bak", kTime);
    WriteFile(dir / unfinished, "int  ");
    WriteFile(dir / other, "o\tther");
    WriteFile(dir / ".d.bak.blankfill-unfinished",
              "blankfill unfinished conversion\nfile: " + unfinished +
                  "\nbackup: d.bak\nbackup-size: 7\nbackup-time: 1702203337.123456700\n");
    const std::vector<std::string> paths{dir / "d.txt", dir / "d.c"};
    const std::size_t otherIndex = laterNamed ? 0 : 1;

    const RecordingReport report = RunBatch(paths);
    EXPECT_EQ(report.converted, std::vector<std::size_t>{1 - otherIndex});
    EXPECT_EQ(report.notices, std::vector<std::size_t>{1 - otherIndex});
    ASSERT_EQ(report.failed.size(), 1u);
    const std::string& reason = report.failed.at(otherIndex);
    for (const std::string& words : {"/" + other + "\"", unfinished + "\"", std::string("--no-backup")})
      EXPECT_NE(reason.find(words), std::string::npos) << words << " in: " << reason;
    EXPECT_EQ(ReadFile(dir / unfinished), "int  x;\n");
    EXPECT_EQ(ReadFile(dir / other), "o\tther");
    EXPECT_EQ(ReadFile(dir / "d.bak"), original);
    EXPECT_FALSE(Exists(dir / ".d.bak.blankfill-unfinished"));

    // Run again, the backup name stays with the file that has it. (Where the
    // record named the later file, the next run gives the name to the first
    // again: a backup does not say whose it is once its record is gone.)
    if (laterNamed) continue;
    const RecordingReport again = RunBatch(paths);
    EXPECT_TRUE(again.converted.empty());
    EXPECT_EQ(ReadFile(dir / "d.bak"), original) << "the other file took the backup name";
    EXPECT_EQ(ReadFile(dir / other), "o\tther");
  }
}

// On many threads, and on the road of one file at a time, the report hears
// of the files in the list's order, whichever is done first: a large file
// first, small ones, files without a tab and missing ones among them.
TEST(Batch, TellsOfTheFilesInTheirOrderOnAnyNumberOfThreads) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    if (i % 7 == 3) continue;  // missing
    WriteFile(paths.back(), i % 5 == 1 ? std::string("no tab") : SourceLike(i == 0 ? 3 << 20 : 100, i));
  }
  std::vector<std::size_t> all(paths.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    for (const std::string& path : paths)
      if (Exists(path) && ReadFile(path) != "no tab") WriteFile(path, "a\tb" + std::string(path.size() * 1000, 'x'));
    EXPECT_EQ(RunBatch(paths, way.options).told, all);
  }
  {
    SCOPED_TRACE("one file at a time");
    EXPECT_EQ(RunBatch({paths[0]}, {.keepBackups = false, .jobs = 8}).told, std::vector<std::size_t>{0});
  }
}

// N files wait for the disk a handful of times, not several times each.
TEST(Batch, WaitsForTheDiskOncePerStageForAllFiles) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    WriteFile(paths.back(), "a\tb");
  }
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    for (const std::string& path : paths) WriteFile(path, "a\tb");
    std::map<platform::Operation::Kind, int> counts;
    platform::SetOperationObserver([&](const platform::Operation& op) { ++counts[op.kind]; });
    const RecordingReport report = RunBatch(paths, way.options);
    platform::SetOperationObserver({});
    EXPECT_EQ(report.converted.size(), 20u);
    using Kind = platform::Operation::Kind;
    // Backups kept: the copies, the backups in place, the records, the
    // rewrites. Without: the originals packed in the folder's batch record,
    // the records (its names), the rewrites; it goes with its last name,
    // and there is no transient backup to remove.
    EXPECT_EQ(counts[Kind::FlushFileSystem], way.options.keepBackups ? 4 : 3);
    EXPECT_EQ(counts[Kind::Flush], 0);
    EXPECT_EQ(counts[Kind::FlushFolder], 0);
  }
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
  ASSERT_FALSE(other.Lock(platform::At(paths[0])));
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
  if (!FewDescriptorsAllowed()) GTEST_SKIP() << "the hard limit is below 128";
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    WriteFile(paths.back(), "a\tb");
  }
  const RecordingReport report =
      RunWithFewDescriptors(paths, {.keepBackups = true, .jobs = 1});
  EXPECT_EQ(report.converted.size(), paths.size());
  EXPECT_TRUE(report.failed.empty()) << report.failed.begin()->second;
  EXPECT_EQ(ReadFile(paths.back()), "a  b");
}

// A group's records and transient backups are removed while the next group
// is worked on, its files still locked: with both groups' locks within the
// descriptors, every file is converted and nothing of the batch is left; a
// file named again in the next group (or another name of it) is told of as
// it was before that, converted by then and so without a tab.
TEST(Batch, AGroupEndsBesideTheNextWithinTheDescriptors) {
  if (!FewDescriptorsAllowed()) GTEST_SKIP() << "the hard limit is below 128";
  // Groups of 10 files, a sixth of the 64 descriptors the limit leaves for
  // locks. Names of files of the first group: two in the second group; or
  // one in the third, while the first may still be waiting for the disk
  // beside the second (f8 takes long to rewrite).
  struct Repeat {
    std::size_t at;
    const char* name;
  };
  const std::vector<std::vector<Repeat>> layouts{{{12, "f5.txt"}, {13, "link.txt"}},
                                                 {{22, "f8.txt"}}};
  const auto size = [](int i) { return i == 8 ? std::size_t{8} << 20 : 3000 + std::size_t(i); };
  for (const std::vector<Repeat>& repeats : layouts)
    for (const bool keepBackups : {false, true}) {
      SCOPED_TRACE(std::string(keepBackups ? "backups kept, " : "no backup, ") + "first at " +
                   std::to_string(repeats.front().at));
      TempDir dir;
      std::vector<std::string> paths;
      std::set<std::string> names;
      for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        paths.push_back(dir / name);
        names.insert(name);
        if (keepBackups) names.insert("f" + std::to_string(i) + ".bak");
        WriteFile(paths.back(), SourceLike(size(i), static_cast<unsigned>(i)));
      }
      ASSERT_EQ(::link(paths[6].c_str(), (dir / "link.txt").c_str()), 0);
      names.insert("link.txt");
      std::vector<std::size_t> unchanged;
      for (const Repeat& repeat : repeats) {
        paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(repeat.at), dir / repeat.name);
        unchanged.push_back(repeat.at);
      }
      const RecordingReport report =
          RunWithFewDescriptors(paths, {.keepBackups = keepBackups, .jobs = 4});
      for (const auto& [index, reason] : report.failed) ADD_FAILURE() << index << ": " << reason;
      EXPECT_EQ(report.converted.size(), 300u);
      EXPECT_EQ(report.unchanged, unchanged);
      for (int i : {0, 5, 6, 8, 150, 299})
        EXPECT_EQ(ReadFile(dir / ("f" + std::to_string(i) + ".txt")),
                  Converted(SourceLike(size(i), static_cast<unsigned>(i)))) << i;
      EXPECT_EQ(dir.Names(), names);
    }
}

// A report that throws at the nth file converted, as an allocation that
// fails would.
class FailingReport : public RecordingReport {
 public:
  explicit FailingReport(std::size_t at) : at_(at) {}
  void Converted(std::size_t index) override {
    if (converted.size() == at_) throw std::bad_alloc();
    RecordingReport::Converted(index);
  }

 private:
  std::size_t at_;
};

// The threads that a command's batches share outlive a batch that a
// failure ends while its groups are under way on them: the next batch on
// the same threads converts every file, and the batch that failed, run
// again, finishes its own.
TEST(Batch, ThreadsSharedByBatchesServeTheNextAfterOneFails) {
  if (!FewDescriptorsAllowed()) GTEST_SKIP() << "the hard limit is below 128";
  for (const bool keepBackups : {false, true}) {
    SCOPED_TRACE(keepBackups ? "backups kept" : "no backup");
    TempDir dir;
    std::set<std::string> names;
    const auto lay = [&](char batch) {
      std::vector<std::string> paths;
      for (int i = 0; i < 60; ++i) {
        const std::string name = batch + std::to_string(i);
        paths.push_back(dir / (name + ".txt"));
        WriteFile(paths.back(), SourceLike(3000 + i, static_cast<unsigned>(i)));
        names.insert(name + ".txt");
        if (keepBackups) names.insert(name + ".bak");
      }
      return paths;
    };
    const std::vector<std::string> failed = lay('a');
    const std::vector<std::string> next = lay('b');
    const BatchOptions options{.keepBackups = keepBackups, .jobs = 4};
    BatchThreads threads(4);
    // Groups of ten: several under way on the threads at the failure.
    const FewDescriptors few;
    FailingReport failing(25);
    EXPECT_THROW(ConvertBatch(failed, failing, options, threads), std::bad_alloc);
    for (const std::vector<std::string>* paths : {&next, &failed}) {
      RecordingReport report;
      ConvertBatch(*paths, report, options, threads);
      for (const auto& [index, reason] : report.failed) ADD_FAILURE() << index << ": " << reason;
      EXPECT_EQ(report.converted.size() + report.unchanged.size(), paths->size());
      for (std::size_t i = 0; i < paths->size(); ++i)
        EXPECT_EQ(ReadFile((*paths)[i]), Converted(SourceLike(3000 + i, static_cast<unsigned>(i))))
            << (*paths)[i];
    }
    EXPECT_EQ(dir.Names(), names);
  }
}

// Whether the state keeps the original of file i whole in its backup, or,
// where no backup is kept, packed in the batch record that its record is a
// name of.
bool InBackup(const FolderModel& state, const Batch& batch, std::size_t i) {
  const ModelFile* backup = state.Find(batch.Backup(i));
  if (backup != nullptr && backup->data == batch.originals[i]) return true;
  const ModelFile* record = state.Find(batch.Record(i));
  const auto entries = record ? ParseBatchRecord(record->data) : std::nullopt;
  if (!entries) return false;
  for (const BatchEntry& entry : *entries) {
    if (entry.record.file != batch.names[i] || !entry.Packed()) continue;
    std::string original = record->data.substr(static_cast<std::size_t>(entry.packedAt),
                                               static_cast<std::size_t>(entry.PackedLength()));
    if (entry.compressed) {
      std::string frame = std::move(original);
      if (UnpackOriginal(frame, entry.record.backupSize, original)) return false;
    }
    if (original == batch.originals[i]) return true;
  }
  return false;
}

// What a state must keep of each file: its original, in the file or whole
// in the backup (InBackup); and where the file is neither the original nor
// done, the record that keeps the backup.
void ExpectOriginalsKept(const FolderModel& state, const Batch& batch) {
  for (std::size_t i = 0; i < batch.names.size(); ++i) {
    SCOPED_TRACE(batch.names[i]);
    const ModelFile* chosen = state.Find(batch.names[i]);
    ASSERT_NE(chosen, nullptr) << "the file is gone";
    const bool inBackup = InBackup(state, batch, i);
    // Without a backup kept, a file done keeps no original, as asked.
    const bool done = !batch.keepBackups && chosen->data == batch.Done(i) &&
                      state.Find(batch.Record(i)) == nullptr;
    EXPECT_TRUE(chosen->data == batch.originals[i] || inBackup || done) << "the original is lost";
    if (chosen->data != batch.originals[i] && chosen->data != batch.Done(i)) {
      EXPECT_NE(state.Find(batch.Record(i)), nullptr) << "a half-rewritten file without its record";
      EXPECT_TRUE(inBackup);
    }
    if (!batch.keepBackups) {
      const ModelFile* kept = state.Find(batch.Kept(i));
      EXPECT_TRUE(kept != nullptr && kept->data == "an earlier backup") << "the user's backup changed";
    }
  }
}

// What the same batch leaves once it has run again on a state: every file
// converted, with its time, no record; with no backup kept, nothing of the
// batch's at all, and the user's backups as they were.
// The names in `dir` but the hidden temporary file (".BACKUP.XXXXXX") that a
// copy cut short by a crash may leave, as every copy may.
std::set<std::string> NamesLeft(const TempDir& dir, const Batch& batch) {
  std::set<std::string> left = dir.Names();
  std::erase_if(left, [&](const std::string& name) {
    for (std::size_t i = 0; i < batch.names.size(); ++i)
      if (name.rfind("." + batch.Backup(i) + ".", 0) == 0 && name.size() == batch.Backup(i).size() + 8)
        return true;
    return false;
  });
  return left;
}

// A failed setting of the time is silent (WriteFileTime): `times` says
// whether each file's time is to be checked.
void ExpectFinished(const TempDir& dir, const Batch& batch, const RecordingReport& again,
                    bool times = true) {
  for (const auto& [index, reason] : again.failed) ADD_FAILURE() << reason;
  EXPECT_EQ(again.converted.size() + again.unchanged.size(), batch.names.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < batch.names.size(); ++i) {
    SCOPED_TRACE(batch.names[i]);
    EXPECT_TRUE(ReadFile(dir / batch.names[i]) == batch.Done(i));
    if (times) {
      EXPECT_EQ(Mtime(dir / batch.names[i]), batch.Restored());
    }
    EXPECT_FALSE(Exists(dir / batch.Record(i)));
    names.insert({batch.names[i], batch.Kept(i)});
    if (!batch.keepBackups) {
      EXPECT_EQ(ReadFile(dir / batch.Kept(i)), "an earlier backup");
    }
  }
  if (!batch.keepBackups) {
    EXPECT_EQ(NamesLeft(dir, batch), names);
  }
}

// Every state that a power loss may leave at any point of a batch of three
// files (the model is in crash_states.h), each laid out in a folder of its
// own, and the same batch run on it again: no original is ever lost, and
// the second batch converts every file, with its time. A batch that kept no
// backup is finished as well by one that keeps them, and the other way
// round: every other state is run again the other way.
TEST(Batch, EveryStateAPowerLossCanLeaveIsSafeAndTheSameBatchFinishesIt) {
  for (const Way& way : CrashWays()) {
    SCOPED_TRACE(way.name);
    const Batch batch = BatchFor(way);
    TempDir recorded;
    batch.LayOut(recorded);
    CrashRecorder recorder(recorded.path(), LoadFolder(recorded.path()));
    const RecordingReport first = RunBatch(batch.Paths(recorded), way.options);
    recorder.Stop();
    ASSERT_EQ(first.converted.size(), 3u);
    ASSERT_GT(recorder.Points(), 20u);

    std::size_t states = 0;
    for (std::size_t point = 0; point <= recorder.Points(); ++point) {
      for (const FolderModel& state : recorder.StatesAfter(point)) {
        ++states;
        SCOPED_TRACE("a state after operation " + std::to_string(point));
        ExpectOriginalsKept(state, batch);
        TempDir dir;
        LayOut(state, dir.path());
        BatchOptions options = way.options;
        const bool otherWay = states % 2 == 0;
        if (otherWay) options.keepBackups = !options.keepBackups;
        const RecordingReport again = RunBatch(batch.Paths(dir), options);
        if (!otherWay) {
          ExpectFinished(dir, batch, again);
          continue;
        }
        // Finished the other way: converted, and no record or transient
        // backup left of either way.
        for (const auto& [index, reason] : again.failed) ADD_FAILURE() << reason;
        for (std::size_t i = 0; i < batch.names.size(); ++i) {
          SCOPED_TRACE(batch.names[i]);
          EXPECT_TRUE(ReadFile(dir / batch.names[i]) == batch.Done(i));
          EXPECT_EQ(Mtime(dir / batch.names[i]), batch.Restored());
          Batch other = batch;
          other.keepBackups = !batch.keepBackups;
          EXPECT_FALSE(Exists(dir / batch.Record(i)));
          EXPECT_FALSE(Exists(dir / other.Record(i)));
          EXPECT_FALSE(Exists(dir / ("." + batch.names[i] + ".blankfill-backup")));
        }
      }
    }
    std::printf("crash states of a batch, %s: %zu points, %zu states tried\n", way.name,
                recorder.Points() + 1, states);
  }
}

// Any one operation of a batch failing (a full disk, an I/O error) costs
// that file alone: it is reported, its original kept; the others are
// converted; and the same batch run again converts it too.
TEST(Batch, AFailureAtAnyOperationCostsOnlyItsFile) {
  for (const bool keepBackups : {true, false}) {
    SCOPED_TRACE(keepBackups ? "backups kept" : "no backup");
    Batch batch;
    batch.keepBackups = keepBackups;
    const BatchOptions options{.keepBackups = keepBackups, .jobs = 1};
    std::int64_t operations = 0;
    {
      TempDir dir;
      batch.LayOut(dir);
      platform::FailAt(0);
      RunBatch(batch.Paths(dir), options);
      operations = platform::OperationCount();
    }
    for (std::int64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + " of " + std::to_string(operations) + " failed");
      TempDir dir;
      batch.LayOut(dir);
      platform::FailAt(k, {}, std::make_error_code(std::errc::no_space_on_device));
      const RecordingReport report = RunBatch(batch.Paths(dir), options);
      platform::FailAt(0);
      EXPECT_EQ(report.converted.size() + report.failed.size(), 3u);
      // Each reason names the file, or its backup (its record is named after
      // the backup too).
      for (const auto& [index, reason] : report.failed)
        EXPECT_TRUE(reason.find(batch.names[index]) != std::string::npos ||
                    reason.find(batch.Backup(index)) != std::string::npos ||
                    reason.find(batch.Kept(index)) != std::string::npos)
            << reason;
      for (const std::size_t index : report.converted)
        EXPECT_TRUE(ReadFile(dir / batch.names[index]) == Converted(batch.originals[index]));
      ExpectOriginalsKept(LoadFolder(dir.path()), batch);

      ExpectFinished(dir, batch, RunBatch(batch.Paths(dir), options), false);
    }
  }
}

// A file that grows while its original is packed is refused, and what its
// copy left in the batch record never hides the others' originals: the
// record that names them reads whole.
TEST(Batch, AFileThatGrowsWhileItIsPackedCostsOnlyItself) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\t" + std::string(100, 'a'));
  WriteFile(dir / "b.txt", "b\tb");
  std::int64_t pack = -1;
  bool grown = false;
  std::optional<std::vector<BatchEntry>> linked;
  std::string linkedText;
  platform::SetOperationObserver([&](const platform::Operation& op) {
    using Kind = platform::Operation::Kind;
    if (op.kind == Kind::MakeUnnamed) pack = op.handle;
    if (op.kind == Kind::Write && op.handle == pack && !grown) {
      grown = true;
      std::ofstream(dir / "a.txt", std::ios::app | std::ios::binary) << std::string(200'000, 'x');
    }
    if (op.kind == Kind::Link && !linked) {
      linkedText = ReadFile(std::string(op.newPath));
      linked = ParseBatchRecord(linkedText);
    }
  });
  const RecordingReport report = RunBatch({dir / "a.txt", dir / "b.txt"}, {.keepBackups = false, .jobs = 1});
  platform::SetOperationObserver({});
  ASSERT_TRUE(grown);
  EXPECT_EQ(report.converted, std::vector<std::size_t>{1});
  ASSERT_EQ(report.failed.count(0), 1u);
  EXPECT_NE(report.failed.at(0).find("changed while its backup was made"), std::string::npos);
  ASSERT_TRUE(linked.has_value()) << "the batch record does not read";
  ASSERT_EQ(linked->size(), 1u);
  EXPECT_EQ(linkedText.substr(static_cast<std::size_t>(linked->front().packedAt),
                             static_cast<std::size_t>(linked->front().record.backupSize)),
            "b\tb");
  EXPECT_EQ(ReadFile(dir / "b.txt"), "b  b");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Where the file system makes no file without a name, the files that would
// share a batch record each get a record (and a transient backup) of their
// own, as every file did before: tried by refusing each "open" in turn as
// such a file system refuses the batch record's.
TEST(Batch, WhereNoBatchRecordCanBeMadeEachFileKeepsARecordOfItsOwn) {
  for (const bool keepBackups : {true, false}) {
    SCOPED_TRACE(keepBackups ? "backups kept" : "no backup");
    Batch batch;
    batch.keepBackups = keepBackups;
    bool alone = false;  // some refusal was the batch record's
    for (std::int64_t k = 1; k <= 30; ++k) {
      SCOPED_TRACE("open " + std::to_string(k) + " refused");
      TempDir dir;
      batch.LayOut(dir);
      bool ownRecord = false;
      platform::SetOperationObserver([&](const platform::Operation& op) {
        ownRecord = ownRecord || (op.kind == platform::Operation::Kind::Rename &&
                                  op.newPath == dir / batch.Record(0));
      });
      platform::FailAt(k, "open", std::make_error_code(std::errc::not_supported));
      const RecordingReport report = RunBatch(batch.Paths(dir), {.keepBackups = keepBackups, .jobs = 1});
      platform::FailAt(0);
      platform::SetOperationObserver({});
      ExpectOriginalsKept(LoadFolder(dir.path()), batch);
      if (report.failed.empty()) {
        ExpectFinished(dir, batch, report);
        alone = alone || ownRecord;
      } else {
        ExpectFinished(dir, batch, RunBatch(batch.Paths(dir), {.keepBackups = keepBackups}), false);
      }
    }
    EXPECT_TRUE(alone) << "no file went its own way";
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

// Runs the batch in a child process that is killed right after the k-th
// operation it makes on a file; the child's status.
int RunKilledAfter(std::int64_t k, const std::vector<std::string>& paths,
                   const BatchOptions& options) {
  return InChild([&] {
    std::int64_t seen = 0;
    platform::SetOperationObserver([&](const platform::Operation&) {
      if (++seen == k) ::raise(SIGKILL);
    });
    RunBatch(paths, options);
  });
}

// A batch killed right after its k-th operation that changes or flushes a
// file, for k spread over the whole batch, then run again in a fresh
// process: every file converted, every original kept.
TEST(Batch, ABatchKilledAtAnyPointIsFinishedByTheSameBatch) {
  for (const Way& way : CrashWays()) {
    SCOPED_TRACE(way.name);
    Batch batch = BatchFor(way);
    batch.originals[2] = SourceLike(std::size_t{1} << 20, 3);  // a pass of many blocks
    std::int64_t operations = 0;
    {
      TempDir dir;
      batch.LayOut(dir);
      platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
      RunBatch(batch.Paths(dir), way.options);
      platform::SetOperationObserver({});
    }
    ASSERT_GT(operations, 40);
    const std::int64_t step = std::max<std::int64_t>(1, operations / 60);
    for (std::int64_t k = 1; k < operations; k += step) {
      SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " + std::to_string(operations));
      TempDir dir;
      batch.LayOut(dir);
      const int killed = RunKilledAfter(k, batch.Paths(dir), way.options);
      ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
      const FolderModel left = LoadFolder(dir.path());
      ExpectOriginalsKept(left, batch);

      const int finished = InChild([&] {
        const RecordingReport again = RunBatch(batch.Paths(dir), way.options);
        ::_exit(again.failed.empty() && again.converted.size() + again.unchanged.size() == 3 ? 0 : 1);
      });
      ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
      std::set<std::string> names;
      for (std::size_t i = 0; i < batch.names.size(); ++i) {
        EXPECT_TRUE(ReadFile(dir / batch.names[i]) == batch.Done(i)) << batch.names[i];
        EXPECT_EQ(Mtime(dir / batch.names[i]), batch.Restored()) << batch.names[i];
        // A file done before the kill is left alone: it holds no tab now.
        const bool wasDone = left.Find(batch.names[i])->data == batch.Done(i) &&
                             !left.Find(batch.Record(i));
        if (!wasDone && way.options.keepBackups) {
          EXPECT_TRUE(ReadFile(dir / batch.Backup(i)) == batch.originals[i]) << batch.names[i];
        }
        EXPECT_FALSE(Exists(dir / batch.Record(i)));
        names.insert({batch.names[i], batch.Kept(i)});
      }
      if (!way.options.keepBackups) {
        EXPECT_EQ(NamesLeft(dir, batch), names);
      }
    }
  }
}

// Files of these names and contents in `dir`; their paths.
std::vector<std::string> WriteFiles(const TempDir& dir, const std::vector<std::string>& names,
                                    const std::vector<std::string>& contents) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    paths.push_back(dir / names[i]);
    WriteFile(paths.back(), contents[i]);
  }
  return paths;
}

// Each file by a rule of its own (BatchOptions::files), in a group and
// alone, killed at operations spread over the batch and run again by
// another rule for all: a file whose record was on disk, or that was done,
// comes out by its own rule; one untouched, by the new.
TEST(Batch, EachFileTakesItsOwnRuleAndAKilledPassIsFinishedByIt) {
  // The last two convert some lines only, as --changed and --lines ask.
  ExpansionRule someLines{}, someStops{ExpansionRule::Kind::TabStops, 4};
  someLines.lines = {{1, 1}, {40, 90}, {5000, 6000}};
  someStops.lines = {{2, 2}};
  const std::vector<ExpansionRule> own = {{ExpansionRule::Kind::TabStops, 4},
                                          {ExpansionRule::Kind::Spaces, 3},
                                          {ExpansionRule::Kind::TabStops, 8, true},
                                          someLines, someStops};
  const ExpansionRule later{ExpansionRule::Kind::Spaces, 1};
  const std::vector<std::string> names = {"a.c", "b.py", "c.txt", "d.txt", "e.txt"};
  std::vector<std::string> originals;
  for (std::size_t i = 0; i < names.size(); ++i)
    originals.push_back("ab\tc\n\t\tx\ty\n" + SourceLike(std::size_t{1} << (i == 1 ? 19 : 12), static_cast<unsigned>(i)));
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    BatchOptions options = way.options;
    for (const ExpansionRule& rule : own) options.files.push_back({rule});
    std::int64_t operations = 0;
    {
      TempDir dir;
      const std::vector<std::string> paths = WriteFiles(dir, names, originals);
      platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
      const RecordingReport report = RunBatch(paths, options);
      platform::SetOperationObserver({});
      EXPECT_TRUE(report.failed.empty());
      for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(ReadFile(paths[i]) == ConvertedBy(own[i], Encoding::Bytes, originals[i])) << names[i];
    }
    ASSERT_GT(operations, 20);
    const std::int64_t step = std::max<std::int64_t>(1, operations / 15);
    for (std::int64_t k = 1; k < operations; k += step) {
      SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " + std::to_string(operations));
      TempDir dir;
      const std::vector<std::string> paths = WriteFiles(dir, names, originals);
      const int killed = RunKilledAfter(k, paths, options);
      ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
      Batch batch;
      batch.names = names;
      batch.keepBackups = way.options.keepBackups;
      std::vector<bool> begun;
      for (std::size_t i = 0; i < names.size(); ++i)
        begun.push_back(Exists(dir / batch.Record(i)) || ReadFile(paths[i]) != originals[i]);
      const int finished = InChild([&] {
        const RecordingReport again = RunBatch(paths, {.keepBackups = way.options.keepBackups,
                                                       .jobs = way.options.jobs, .rule = later});
        ::_exit(again.failed.empty() ? 0 : 1);
      });
      ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string byOwn = ConvertedBy(own[i], Encoding::Bytes, originals[i]);
        const std::string byLater = ConvertedBy(later, Encoding::Bytes, originals[i]);
        const std::string now = ReadFile(paths[i]);
        // Converted before the kill, a file may hold tabs still (the
        // initial rule's): those the later rule converts.
        const std::string doneThenLater = ConvertedBy(later, Encoding::Bytes, byOwn);
        if (begun[i])
          EXPECT_TRUE(now == byOwn || now == doneThenLater) << names[i] << " not by its own rule";
        else
          EXPECT_TRUE(now == byLater) << names[i] << " not by the later rule";
      }
    }
  }
}

// Files of languages that have data tabs and one that has none, in a group
// and alone, their batch killed at operations spread over it and run again
// asking for the other choice of data tabs: a file whose record (a batch
// record's entry, or its own) was on disk comes out byte for byte as its
// uninterrupted batch would have made it, one untouched as the later batch
// asks, and no original is lost.
TEST(Batch, AKilledBatchKeepsOrConvertsDataTabsAsItBegan) {
  const std::vector<std::string> names = {"a.c", "b.sh", "c.txt"};
  const std::vector<std::string> originals = {
      CWithDataTabs(std::size_t{1} << 19, 4),
      "#!/bin/sh\n" + std::string(2000, '\n') + "\tprintf 'a\tb\\n'\n\techo \"x\ty\"\n",
      "x\ty\n\tz\n"};
  // What an uninterrupted batch makes of the files by `tabs`.
  const auto made = [&](const std::vector<std::string>& contents, DataTabs tabs) {
    TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
      paths.push_back(dir / names[i]);
      WriteFile(paths.back(), contents[i]);
    }
    EXPECT_TRUE(RunBatch(paths, {.jobs = 1, .tabs = tabs}).failed.empty());
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(ReadFile(path));
    return out;
  };
  const std::vector<std::string> kept = made(originals, DataTabs::Kept);
  const std::vector<std::string> every = made(originals, DataTabs::Converted);
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(every[i] == Converted(originals[i])) << names[i];
  ASSERT_TRUE(kept[0] != every[0] && kept[1] != every[1] && kept[2] == every[2]);
  ASSERT_NE(kept[1].find("\n  printf 'a\tb\\n'\n  echo \"x\ty\"\n"), std::string::npos);
  ASSERT_EQ(kept[1].find("\tprintf"), std::string::npos);

  for (const Way& way : kWays)
    for (const DataTabs began : {DataTabs::Kept, DataTabs::Converted}) {
      const bool keeps = began == DataTabs::Kept;
      SCOPED_TRACE(std::string(way.name) + (keeps ? ", began keeping data tabs"
                                                  : ", began converting every tab"));
      const DataTabs asked = keeps ? DataTabs::Converted : DataTabs::Kept;
      const std::vector<std::string>& byBegun = keeps ? kept : every;
      const std::vector<std::string>& byAsked = keeps ? every : kept;
      // Converted before the kill, a file is converted again as asked.
      const std::vector<std::string> doneThenAsked = made(byBegun, asked);
      BatchOptions options = way.options;
      options.tabs = began;
      Batch batch;
      batch.names = names;
      batch.originals = originals;
      batch.keepBackups = way.options.keepBackups;
      std::int64_t operations = 0;
      {
        TempDir dir;
        const std::vector<std::string> paths = WriteFiles(dir, names, originals);
        platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
        RunBatch(paths, options);
        platform::SetOperationObserver({});
      }
      ASSERT_GT(operations, 20);
      const std::int64_t step = std::max<std::int64_t>(1, operations / 30);
      std::size_t batchRecords = 0;
      for (std::int64_t k = 1; k < operations; k += step) {
        SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " +
                     std::to_string(operations));
        TempDir dir;
        const std::vector<std::string> paths = WriteFiles(dir, names, originals);
        const int killed = RunKilledAfter(k, paths, options);
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
        std::vector<bool> recorded;
        for (std::size_t i = 0; i < names.size(); ++i) {
          SCOPED_TRACE(names[i]);
          recorded.push_back(Exists(dir / batch.Record(i)));
          const std::string now = ReadFile(paths[i]);
          ASSERT_TRUE(recorded[i] || now == originals[i] || now == byBegun[i]);
          if (!recorded[i]) continue;
          const std::string text = ReadFile(dir / batch.Record(i));
          if (const auto entries = ParseBatchRecord(text)) {
            ++batchRecords;
            for (const BatchEntry& entry : *entries) EXPECT_EQ(entry.record.tabs, began);
          } else {
            const auto own = ParseRecord(text);
            ASSERT_TRUE(own.has_value());
            EXPECT_EQ(own->tabs, began);
          }
        }
        const FolderModel left = LoadFolder(dir.path());
        for (std::size_t i = 0; i < names.size(); ++i) {
          const std::string& now = left.Find(names[i])->data;
          EXPECT_TRUE(now == originals[i] || (!recorded[i] && now == byBegun[i]) ||
                      InBackup(left, batch, i))
              << names[i] << ": the original is lost";
        }

        // The later batch: no failure, and each notice (a file finished
        // from its record) tells the record's choice, or the one asked
        // where the file's language makes it no matter (c.txt).
        const int finished = InChild([&] {
          const RecordingReport again = RunBatch(
              paths, {.keepBackups = way.options.keepBackups, .jobs = way.options.jobs,
                      .tabs = asked});
          bool told = true;
          for (std::size_t n = 0; n < again.notices.size(); ++n)
            told = told && again.noticeTabs[n] == (again.notices[n] == 2 ? asked : began);
          ::_exit(again.failed.empty() && told ? 0 : 1);
        });
        ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
        for (std::size_t i = 0; i < names.size(); ++i) {
          const std::string now = ReadFile(paths[i]);
          if (recorded[i])
            EXPECT_TRUE(now == byBegun[i]) << names[i] << " not as it began";
          else
            EXPECT_TRUE(now == byAsked[i] || now == doneThenAsked[i]) << names[i];
          EXPECT_FALSE(Exists(dir / batch.Record(i)));
        }
      }
      EXPECT_GT(batchRecords, 0u) << "no kill left a batch record";
    }
}

// Without backups, the originals of source text go into the batch record
// compressed, each a frame that reads back to the file as it was; one that
// would not shrink goes in as it is.
TEST(Batch, WithoutBackupsTheOriginalsArePackedCompressed) {
  if (!CompressedPackingAvailable()) GTEST_SKIP() << "this build packs nothing compressed";
  TempDir dir;
  const std::vector<std::string> originals{SourceLike(20'000, 5), SourceLike(90'000, 6), "a\tb"};
  const std::vector<std::string> paths = WriteFiles(dir, {"a.c", "b.c", "c.c"}, originals);
  std::string linked;
  platform::SetOperationObserver([&](const platform::Operation& op) {
    if (op.kind == platform::Operation::Kind::Link && linked.empty())
      linked = ReadFile(std::string(op.newPath));
  });
  const RecordingReport report = RunBatch(paths, false, {.keepBackups = false, .jobs = 1});
  platform::SetOperationObserver({});
  EXPECT_EQ(report.converted, (std::vector<std::size_t>{0, 1, 2}));
  const auto entries = ParseBatchRecord(linked);
  ASSERT_TRUE(entries.has_value()) << "the batch record does not read";
  ASSERT_EQ(entries->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(paths[i]);
    const BatchEntry& entry = (*entries)[i];
    const std::string packed = linked.substr(static_cast<std::size_t>(entry.packedAt),
                                             static_cast<std::size_t>(entry.PackedLength()));
    if (i == 2) {
      EXPECT_FALSE(entry.compressed);
      EXPECT_EQ(packed, originals[i]);
      continue;
    }
    ASSERT_TRUE(entry.compressed);
    EXPECT_LT(packed.size(), originals[i].size() / 4);
    std::string back;
    ASSERT_FALSE(UnpackOriginal(packed, entry.record.backupSize, back));
    EXPECT_EQ(back, originals[i]);
    EXPECT_EQ(ReadFile(paths[i]), Converted(originals[i]));
  }
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.c", "b.c", "c.c"}));
}

// Files of every size about the edges of the buffers that a rewrite reads
// and packs in, and that each thread keeps from one file to the next: each
// comes out whole, whatever size of file its thread took before it, its
// original packed (compressed or not) or in a backup.
TEST(Batch, FilesOfEverySizeAboutTheBuffersComeOutWhole) {
  std::vector<std::size_t> sizes;
  for (const std::size_t edge : {std::size_t{4} << 10, std::size_t{64} << 10, std::size_t{128} << 10,
                                 std::size_t{256} << 10})
    for (const std::size_t size : {edge - 1, edge, edge + 1}) sizes.push_back(size);
  sizes.insert(sizes.end(), {0, 1, 300'000});
  // Large and small in turn, so that a thread takes a small file after a
  // large one.
  std::vector<std::size_t> order;
  for (std::size_t low = 0, high = sizes.size(); low < high;) {
    order.push_back(sizes[--high]);
    if (low < high) order.push_back(sizes[low++]);
  }
  std::vector<std::string> names, originals;
  for (std::size_t i = 0; i < order.size(); ++i) {
    names.push_back("f" + std::to_string(i) + ".txt");
    // Random bytes where the tabs are not, so that neither a stale byte
    // nor a short read can match by chance; tabs at both ends and about
    // each edge.
    std::string text = SourceLike(order[i], static_cast<unsigned>(i));
    std::mt19937 random(static_cast<unsigned>(i));
    for (std::size_t k = 0; k < text.size(); k += 3) text[k] = static_cast<char>('a' + random() % 26);
    for (const std::size_t at : {std::size_t{0}, text.size() - 1, std::size_t{4095}, std::size_t{4096},
                                 std::size_t{65535}, std::size_t{65536}, std::size_t{131071},
                                 std::size_t{131072}})
      if (at < text.size()) text[at] = '\t';
    originals.push_back(std::move(text));
  }
  for (const bool keepBackups : {false, true}) {
    SCOPED_TRACE(keepBackups ? "backups kept" : "no backup");
    TempDir dir;
    const std::vector<std::string> paths = WriteFiles(dir, names, originals);
    const RecordingReport report = RunBatch(paths, {.keepBackups = keepBackups, .jobs = 2});
    // Every file but the empty one, which holds no tab.
    EXPECT_EQ(report.converted.size() + report.unchanged.size(), paths.size());
    EXPECT_EQ(report.unchanged.size(), 1u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i] + ", " + std::to_string(originals[i].size()) + " bytes");
      EXPECT_TRUE(ReadFile(paths[i]) == Converted(originals[i]));
    }
  }
}

}  // namespace
}  // namespace blankfill::testing
