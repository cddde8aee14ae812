// A conversion cut short by a kill or a power loss never costs the
// original: it is in the chosen file, or whole in the backup, kept by the
// record of the unfinished pass; and choosing the file again then finishes
// the job to the result an uninterrupted one gives.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "core/conversion_job.h"
#include "core/errors.h"
#include "core/file_times.h"
#include "core/job_stages.h"
#include "core/pass_record.h"
#include "platform/fault_injection.h"
#include "tests/support/crash_states.h"
#include "tests/support/encoded_text.h"
#include "tests/support/program_output.h"
#include "tests/support/recording_progress.h"
#include "tests/support/source_like.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

const std::string kRecord = ".f.bak.blankfill-unfinished";
constexpr platform::FileTime kTime{1'702'203'337, 800'000'000};  // odd seconds, a fraction
constexpr platform::FileTime kTimeCut{1'702'203'336, 0};

// Text with tabs everywhere, as source files have them.
std::string SourceLike(std::size_t size) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < size) {
    text.append(random() % 3, '\t');
    text += "value\t= count + 1;";
    text.append(random() % 2, '\t');
    text += "// note\n";
  }
  text.resize(size);
  return text;
}

// The same text, `size` bytes of it, in UTF-16LE with its mark: the pass
// must take the mark from the backup whenever it finishes the job.
std::string Utf16SourceLike(std::size_t size) {
  const std::string text = SourceLike(size / 2 - 1);
  return MarkOf(Encoding::Utf16Le) +
         Encoded(Encoding::Utf16Le, std::u32string(text.begin(), text.end()));
}

// The files a job is interrupted on, and what the job must make of them.
struct Original {
  const char* what;
  std::string original, converted;
};

Original Bytes(std::size_t size) {
  std::string original = SourceLike(size);
  return {"bytes", original, ConvertedAs(Encoding::Bytes, original)};
}

Original Utf16(std::size_t size) {
  std::string original = Utf16SourceLike(size);
  return {"UTF-16LE", original, ConvertedAs(Encoding::Utf16Le, original)};
}

// Runs `work` in a child process and gives its wait status. The child ends
// with 0 when `work` returns, 1 when it throws.
int InChild(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      work();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child: %s\n", error.what());
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

void WholeJob(const std::string& path, const ExpansionRule& rule = {},
              DataTabs tabs = DataTabs::Converted) {
  ConversionJob job;
  RecordingProgress progress;
  PrepareJob(job, path, rule, tabs);
  RunPass(job, progress);
}

// A child runs a whole job on a file of several MiB and is killed right
// after its k-th operation that changes or flushes a file, for every k from
// the backup's first byte to the record's removal; a fresh process then
// chooses the file again and converts it.
TEST(Interruption, AJobKilledAtAnyPointIsFinishedByTheNextOne) {
  for (const auto& [what, original, converted] :
       {Bytes(std::size_t{5} << 20), Utf16(std::size_t{5} << 20)}) {
    SCOPED_TRACE(what);
    std::int64_t operations = 0;
    {
      TempDir dir;
      WriteFile(dir / "f.txt", original);
      platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
      WholeJob(dir / "f.txt");
      platform::SetOperationObserver({});
    }
    ASSERT_GT(operations, 40) << "a pass of 40 blocks and more";

    for (std::int64_t k = 1; k < operations; ++k) {
      SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " +
                   std::to_string(operations));
      TempDir dir;
      WriteFile(dir / "f.txt", original);
      WriteFile(dir / "f.bak", "an earlier backup");
      SetMtime(dir / "f.txt", kTime);

      const int killed = InChild([&] {
        std::int64_t seen = 0;
        platform::SetOperationObserver([&](const platform::Operation&) {
          if (++seen == k) ::raise(SIGKILL);
        });
        WholeJob(dir / "f.txt");
      });
      ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);

      const std::string chosen = ReadFile(dir / "f.txt");
      if (chosen != original) {
        ASSERT_TRUE(Exists(dir / kRecord)) << "the file changed with no record to keep its backup";
        ASSERT_TRUE(ReadFile(dir / "f.bak") == original) << "the backup lost the original";
      }

      const int finished = InChild([&] { WholeJob(dir / "f.txt"); });
      ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
      EXPECT_TRUE(ReadFile(dir / "f.txt") == converted);
      EXPECT_EQ(Mtime(dir / "f.txt"), kTimeCut);
      EXPECT_TRUE(ReadFile(dir / "f.bak") == original);
      EXPECT_FALSE(Exists(dir / kRecord));
    }
  }
}

// A job by tab stops (or by a tab list) is killed at every point; the next
// one, asked for 4 spaces a tab, finishes it by the rule it began with
// wherever the record was on disk, and converts it by 4 spaces where it was
// not (the file untouched).
TEST(Interruption, AJobKilledAtAnyPointIsFinishedByTheRuleItBeganWith) {
  ExpansionRule list{ExpansionRule::Kind::TabList, 0, false};
  list.stops = {4, 8, 12};
  const ExpansionRule stops{ExpansionRule::Kind::TabStops, 8, false};
  const ExpansionRule asked{ExpansionRule::Kind::Spaces, 4, false};
  for (const auto& [began, encoding] : {std::pair{stops, Encoding::Utf8}, std::pair{stops, Encoding::Utf16Le},
                                        std::pair{list, Encoding::Utf8}}) {
    SCOPED_TRACE(std::string(NameOf(encoding)) + ", began by " + RuleOptions(began));
    std::u32string text;
    std::mt19937 random(16);
    while (text.size() < (std::size_t{1} << 20)) {
      text.append(random() % 3, U'\t');
      text += random() % 2 == 0 ? U"\u5B57\u6587\t= e\u0301t\u00E9;" : U"value\t= x;";
      text.append(random() % 2, U'\t');
      text += U"// \U0001F600\n";
    }
    const std::string original = MarkOf(encoding) + Encoded(encoding, text);
    const std::string byBegun = ConvertedBy(began, encoding, original);
    const std::string byAsked = ConvertedBy(asked, encoding, original);
    std::int64_t operations = 0;
    {
      TempDir dir;
      WriteFile(dir / "f.txt", original);
      platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
      WholeJob(dir / "f.txt", began);
      platform::SetOperationObserver({});
    }
    ASSERT_GT(operations, 16);

    for (std::int64_t k = 1; k < operations; ++k) {
      SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " +
                   std::to_string(operations));
      TempDir dir;
      WriteFile(dir / "f.txt", original);
      const int killed = InChild([&] {
        std::int64_t seen = 0;
        platform::SetOperationObserver([&](const platform::Operation&) {
          if (++seen == k) ::raise(SIGKILL);
        });
        WholeJob(dir / "f.txt", began);
      });
      ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
      const bool recorded = Exists(dir / kRecord);
      const std::string chosen = ReadFile(dir / "f.txt");
      ASSERT_TRUE(recorded || chosen == original || chosen == byBegun);

      const int finished = InChild([&] { WholeJob(dir / "f.txt", asked); });
      ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
      // Converted by tab stops before the kill, it has no tab left for the
      // asked rule to change.
      const std::string& expected = recorded || chosen != original ? byBegun : byAsked;
      EXPECT_TRUE(ReadFile(dir / "f.txt") == expected)
          << (recorded ? "recorded" : "no record") << ", expected by "
          << (&expected == &byBegun ? "the rule it began with" : "the rule asked");
      EXPECT_FALSE(Exists(dir / kRecord));
    }
  }
}

// A C file whose strings hold tabs, converted keeping those tabs (the
// command line's default) or converting every one (the window's and
// --every-tab), is killed at every point; the next job, asked for the other
// choice, finishes it byte for byte as the job it began would have made it
// wherever the record was on disk, and by the choice asked where the file
// was untouched.
TEST(Interruption, AJobKilledAtAnyPointKeepsOrConvertsDataTabsAsItBegan) {
  const std::string original = CWithDataTabs(std::size_t{1} << 20, 21);
  // What an uninterrupted job makes of `content` by `tabs`.
  const auto made = [](const std::string& content, DataTabs tabs) {
    TempDir dir;
    WriteFile(dir / "f.c", content);
    WholeJob(dir / "f.c", {}, tabs);
    return ReadFile(dir / "f.c");
  };
  const std::string kept = made(original, DataTabs::Kept);
  const std::string every = made(original, DataTabs::Converted);
  // The two differ by the tabs in strings only.
  ASSERT_TRUE(every == ConvertedAs(Encoding::Bytes, original));
  ASSERT_NE(kept.find("puts(\"a\tb\");"), std::string::npos);
  ASSERT_NE(kept.find("c  = '\t';"), std::string::npos);
  ASSERT_TRUE(ConvertedAs(Encoding::Bytes, kept) == every);

  for (const DataTabs began : {DataTabs::Kept, DataTabs::Converted}) {
    const bool keeps = began == DataTabs::Kept;
    SCOPED_TRACE(keeps ? "began keeping data tabs" : "began converting every tab");
    const DataTabs asked = keeps ? DataTabs::Converted : DataTabs::Kept;
    const std::string& byBegun = keeps ? kept : every;
    const std::string& byAsked = keeps ? every : kept;
    std::int64_t operations = 0;
    {
      TempDir dir;
      WriteFile(dir / "f.c", original);
      platform::SetOperationObserver([&](const platform::Operation&) { ++operations; });
      WholeJob(dir / "f.c", {}, began);
      platform::SetOperationObserver({});
    }
    ASSERT_GT(operations, 16);

    std::size_t finishedFromRecord = 0;
    for (std::int64_t k = 1; k < operations; ++k) {
      SCOPED_TRACE("killed after operation " + std::to_string(k) + " of " +
                   std::to_string(operations));
      TempDir dir;
      WriteFile(dir / "f.c", original);
      const int killed = InChild([&] {
        std::int64_t seen = 0;
        platform::SetOperationObserver([&](const platform::Operation&) {
          if (++seen == k) ::raise(SIGKILL);
        });
        WholeJob(dir / "f.c", {}, began);
      });
      ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
      const bool recorded = Exists(dir / kRecord);
      const std::string chosen = ReadFile(dir / "f.c");
      ASSERT_TRUE(recorded || chosen == original || chosen == byBegun);
      if (recorded) {
        ASSERT_TRUE(ReadFile(dir / "f.bak") == original) << "the backup lost the original";
        const auto record = ParseRecord(ReadFile(dir / kRecord));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->tabs, began);
        ++finishedFromRecord;
      }

      const int finished = InChild([&] { WholeJob(dir / "f.c", {}, asked); });
      ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
      // Done before the kill, the file is converted again as asked: kept
      // data tabs then go, and a file without a tab stays.
      const std::string expected =
          recorded ? byBegun : chosen == original ? byAsked : made(byBegun, asked);
      EXPECT_TRUE(ReadFile(dir / "f.c") == expected)
          << (recorded ? "recorded" : "no record") << ", "
          << (expected == byBegun ? "expected as it began" : "expected as asked");
      EXPECT_FALSE(Exists(dir / kRecord));
      if (recorded) {
        EXPECT_TRUE(ReadFile(dir / "f.bak") == original);
      }
    }
    EXPECT_GT(finishedFromRecord, 10u);
  }
}

// What a state must keep: the original, in the chosen file or whole in the
// backup; and where the chosen file is neither the original nor done, the
// record that keeps the backup from being replaced.
void ExpectOriginalKept(const FolderModel& state, const std::string& original,
                        const std::string& converted) {
  const ModelFile* chosen = state.Find("f.txt");
  const ModelFile* backup = state.Find("f.bak");
  ASSERT_NE(chosen, nullptr) << "the chosen file is gone";
  const bool inBackup = backup != nullptr && backup->data == original;
  EXPECT_TRUE(chosen->data == original || inBackup) << "the original is lost";
  if (chosen->data != original && chosen->data != converted) {
    EXPECT_NE(state.Find(kRecord), nullptr) << "a half-rewritten file without its record";
    EXPECT_TRUE(inBackup);
  }
}

// Every state that a power loss may leave at any point of a job (the model
// is in crash_states.h), each laid out in a folder of its own; a fresh job
// is then run on it. It must never lose the original, and whenever it
// reports success, the file must be converted, with its time.
TEST(Interruption, EveryStateAPowerLossCanLeaveIsSafeAndFinishesRight) {
  const Original files[] = {Bytes(600'000), Utf16(600'000)};  // five blocks each

  const struct {
    const char* what;
    std::function<void(const TempDir&, const std::string& original)> setUp;
  } scenes[] = {
      {"a job on a file with an earlier backup",
       [](const TempDir& dir, const std::string& original) {
         WriteFile(dir / "f.txt", original);
         SetMtime(dir / "f.txt", kTime);
         WriteFile(dir / "f.bak", "an earlier backup");
       }},
      {"a job that finishes an interrupted one",
       [](const TempDir& dir, const std::string& original) {
         WriteFile(dir / "f.txt", original);
         SetMtime(dir / "f.txt", kTime);
         ConversionJob job;
         PrepareJob(job, dir / "f.txt");
         platform::FailAt(4, "write");  // the record, two blocks, then this
         RecordingProgress progress;
         EXPECT_THROW(RunPass(job, progress), std::exception);
         platform::FailAt(0);
       }},
  };

  std::size_t points = 0, states = 0;
  for (const Original& file : files)
  for (const auto& scene : scenes) {
    SCOPED_TRACE(std::string(file.what) + ": " + scene.what);
    const std::string& original = file.original;
    const std::string& converted = file.converted;
    TempDir recorded;
    scene.setUp(recorded, original);
    const FolderModel start = LoadFolder(recorded.path());
    CrashRecorder recorder(recorded.path(), start);
    WholeJob(recorded / "f.txt");
    recorder.Stop();
    ASSERT_TRUE(recorder.Final().Find("f.txt")->data == converted);
    ASSERT_EQ(recorder.Final().Find("f.txt")->time, kTimeCut);

    for (std::size_t point = 0; point <= recorder.Points(); ++point) {
      ++points;
      for (const FolderModel& state : recorder.StatesAfter(point)) {
        ++states;
        SCOPED_TRACE("a state after operation " + std::to_string(point));
        ExpectOriginalKept(state, original, converted);

        TempDir dir;
        LayOut(state, dir.path());
        bool succeeded = false;
        try {
          WholeJob(dir / "f.txt");
          succeeded = true;
        } catch (const std::exception& error) {
          ADD_FAILURE() << "the fresh job failed: " << error.what();
        }
        const FolderModel after = LoadFolder(dir.path());
        // A job that was done before the crash is done again: the fresh
        // backup of the converted file replaces the old one, as choosing a
        // converted file always does. Any other keeps the original backup.
        const bool wasDone = state.Find("f.txt")->data == converted && !state.Find(kRecord);
        if (!wasDone) ExpectOriginalKept(after, original, converted);
        if (!wasDone && after.Find("f.bak")) {
          EXPECT_TRUE(after.Find("f.bak")->data == original) << "the fresh job replaced the backup";
        }
        if (succeeded) {
          EXPECT_TRUE(after.Find("f.txt")->data == converted) << "success on a wrong result";
          EXPECT_EQ(after.Find("f.txt")->time, kTimeCut);
          EXPECT_EQ(after.Find(kRecord), nullptr);
        }
      }
    }
  }
  std::printf("crash states: %zu points of %zu jobs, %zu states tried\n", points,
              std::size(files) * std::size(scenes), states);
}

// `text` as one zstd frame, made by the zstd program itself.
std::string Compressed(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "text", text);
  const std::string frame = Output("zstd -q -1 -c " + dir / "text");
  EXPECT_FALSE(frame.empty());
  return frame;
}

// A batch that kept no backup left f.txt half rewritten: its record is a
// name of the folder's batch record, which holds its original packed (as
// it is, or `compressed`), and g.txt's record is another name of it.
struct PackedScene {
  static constexpr platform::FileTime kOtherTime{1'702'000'001, 0};
  const std::string original = SourceLike(20'000);
  const std::string converted = ConvertedAs(Encoding::Bytes, original);
  const std::string record = "..f.txt.blankfill-backup.blankfill-unfinished";
  const std::string otherRecord = "..g.txt.blankfill-backup.blankfill-unfinished";
  const std::string transient = ".f.txt.blankfill-backup";
  std::string batchRecord;

  explicit PackedScene(bool compressed = false) {
    const std::string first = compressed ? Compressed(original) : original;
    const std::string packed = first + "g\tg";
    const auto length = static_cast<std::int64_t>(first.size());
    batchRecord =
        packed + FormatBatchIndex({{{"f.txt", transient, static_cast<std::int64_t>(original.size()),
                                     kTime, {}}, 0, 0640, compressed, compressed ? length : 0},
                                   {{"g.txt", ".g.txt.blankfill-backup", 3, kOtherTime, {}},
                                    length, 0644}},
                                  static_cast<std::int64_t>(packed.size()));
  }
  void LayOut(const TempDir& dir) const {
    WriteFile(dir / "f.txt", converted.substr(0, 7000));
    WriteFile(dir / "g.txt", "g  g");
    WriteFile(dir / record, batchRecord, 0600);
    ASSERT_EQ(::link((dir / record).c_str(), (dir / otherRecord).c_str()), 0);
  }
  // Whether `state` keeps f's original: in the file, in its backup with a
  // record of its own, or packed in the batch record at its record's name.
  bool OriginalKept(const FolderModel& state) const {
    const ModelFile* chosen = state.Find("f.txt");
    if (chosen != nullptr && chosen->data == original) return true;
    const ModelFile* named = state.Find(record);
    if (named == nullptr) return false;
    if (named->data == batchRecord) return true;
    const ModelFile* backup = state.Find(transient);
    const auto own = ParseRecord(named->data);
    return own && backup != nullptr && backup->data == original && own->file == "f.txt" &&
           own->backupSize == static_cast<std::int64_t>(original.size()) && own->backupTime == kTime;
  }
};

// The window's job finds the record and finishes the pass by the batch
// record's original: made the file's transient backup again, with its
// permission bits and time, under a record of its own; g.txt's record is
// left as it was.
TEST(Interruption, APassThatABatchLeftPackedIsFinishedByTheWindowsJob) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "as it is");
    const PackedScene scene(compressed);
    TempDir dir;
    scene.LayOut(dir);
    ConversionJob job;
    PrepareJob(job, dir / "f.txt");
    EXPECT_TRUE(job.Unfinished);
    EXPECT_EQ(job.BackupFile.Path(), dir / scene.transient);
    EXPECT_EQ(ReadFile(dir / scene.transient), scene.original);
    EXPECT_EQ(Mtime(dir / scene.transient), kTime);
    struct stat st;
    ASSERT_EQ(::stat((dir / scene.transient).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const auto own = ParseRecord(ReadFile(dir / scene.record));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->file, "f.txt");
    EXPECT_EQ(own->backup, scene.transient);
    EXPECT_EQ(ReadFile(dir / scene.otherRecord), scene.batchRecord);

    RecordingProgress progress;
    RunPass(job, progress);
    EXPECT_EQ(ReadFile(dir / "f.txt"), scene.converted);
    EXPECT_EQ(Mtime(dir / "f.txt"), kTimeCut);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "g.txt", scene.otherRecord}));
  }
}

// A compressed original that does not read back whole (a byte of it
// changed on the disk) is never restored: the job is refused, saying so,
// and the file, the batch record and its names stay as they were.
TEST(Interruption, ADamagedCompressedOriginalIsRefusedAndKept) {
  PackedScene scene(true);
  scene.batchRecord[100] = static_cast<char>(scene.batchRecord[100] ^ 0x10);
  TempDir dir;
  scene.LayOut(dir);
  const FolderModel before = LoadFolder(dir.path());
  ConversionJob job;
  try {
    PrepareJob(job, dir / "f.txt");
    ADD_FAILURE() << "a damaged original was taken";
  } catch (const EFileError& error) {
    EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("Nothing was changed"), std::string::npos);
  }
  const FolderModel after = LoadFolder(dir.path());
  for (const std::string name : {"f.txt", "g.txt", scene.record.c_str(), scene.otherRecord.c_str()}) {
    ASSERT_NE(after.Find(name), nullptr) << name;
    EXPECT_EQ(after.Find(name)->data, before.Find(name)->data) << name;
  }
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "g.txt", scene.record, scene.otherRecord}));
}

// Every state a power loss can leave while the window's job finishes such
// a pass keeps the original, and the next job finishes it.
TEST(Interruption, EveryStateOfFinishingAPackedPassIsSafe) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "as it is");
    const PackedScene scene(compressed);
    TempDir recorded;
    scene.LayOut(recorded);
    CrashRecorder recorder(recorded.path(), LoadFolder(recorded.path()));
    WholeJob(recorded / "f.txt");
    recorder.Stop();
    ASSERT_TRUE(recorder.Final().Find("f.txt")->data == scene.converted);

    std::size_t states = 0;
    for (std::size_t point = 0; point <= recorder.Points(); ++point) {
      for (const FolderModel& state : recorder.StatesAfter(point)) {
        ++states;
        SCOPED_TRACE("a state after operation " + std::to_string(point));
        const bool done = state.Find("f.txt")->data == scene.converted && !state.Find(scene.record);
        EXPECT_TRUE(done || scene.OriginalKept(state)) << "the original is lost";
        ASSERT_NE(state.Find(scene.otherRecord), nullptr);
        EXPECT_EQ(state.Find(scene.otherRecord)->data, scene.batchRecord);
        TempDir dir;
        LayOut(state, dir.path());
        try {
          WholeJob(dir / "f.txt");
        } catch (const std::exception& error) {
          ADD_FAILURE() << "the next job failed: " << error.what();
          continue;
        }
        EXPECT_EQ(ReadFile(dir / "f.txt"), scene.converted);
        if (!done) {
          EXPECT_EQ(Mtime(dir / "f.txt"), kTimeCut);
        }
        EXPECT_FALSE(Exists(dir / scene.record));
        // A transient backup whose record is gone is a leftover of a job
        // that was done, as after any job the window finished (the batch
        // takes such leftovers away).
        if (!done) {
          EXPECT_FALSE(Exists(dir / scene.transient));
        }
      }
    }
    std::printf("crash states of finishing a packed pass: %zu points, %zu states tried\n",
                recorder.Points() + 1, states);
  }
}

// Where backups are kept, a batch record names each file's backup beside
// it: it keeps that backup for its file, as a record of its own would, and
// refuses another file of the same backup name.
TEST(Interruption, ABatchRecordKeepsABackupForItsFile) {
  TempDir dir;
  const std::string original = SourceLike(5000);
  WriteFile(dir / "a.c", ConvertedAs(Encoding::Bytes, original).substr(0, 100));
  WriteFile(dir / "a.bak", original);
  SetMtime(dir / "a.bak", kTime);
  WriteFile(dir / "a.h", "a\th");
  WriteFile(dir / "b.c", "b");
  WriteFile(dir / "b.bak", "b");
  WriteFile(dir / ".a.bak.blankfill-unfinished",
            FormatBatchIndex({{{"b.c", "b.bak", 1, {5, 0}, {}}, -1, 0},
                              {{"a.c", "a.bak", static_cast<std::int64_t>(original.size()),
                                kTime, {ExpansionRule::Kind::Spaces, 4}}, -1, 0}},
                             0));
  ConversionJob job;
  try {
    PrepareJob(job, dir / "a.h");
    ADD_FAILURE() << "a.h took the backup kept for a.c";
  } catch (const stages::EBackupKept& kept) {
    EXPECT_EQ(kept.file(), "a.c");
  }
  PrepareJob(job, dir / "a.c");
  EXPECT_TRUE(job.Unfinished);
  EXPECT_EQ(job.Rule, (ExpansionRule{ExpansionRule::Kind::Spaces, 4}));
  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(dir / "a.c"), ConvertedBy({ExpansionRule::Kind::Spaces, 4}, Encoding::Bytes, original));
  EXPECT_EQ(ReadFile(dir / "a.bak"), original);
  EXPECT_FALSE(Exists(dir / ".a.bak.blankfill-unfinished"));
}

}  // namespace
}  // namespace blankfill::testing
