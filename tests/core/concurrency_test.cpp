// Jobs on one file at once, in processes of their own started at random
// moments, by every road (the window's, a single `--convert`, a batch),
// while another program appends to the file during a backup's copy: after
// every round the file is an original or its conversion, and a whole
// original is in the file or in its backup.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_job.h"
#include "core/conversion_job.h"
#include "core/errors.h"
#include "platform/fault_injection.h"
#include "tests/support/encoded_text.h"
#include "tests/support/recording_progress.h"
#include "tests/support/source_like.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

std::string Converted(const std::string& in) { return ConvertedAs(Encoding::Bytes, in); }

const std::string kAppended = "\tappended\n";

// The refusals a job may meet when another job or the writer came first.
bool ExpectedRefusal(const std::string& reason) {
  for (const char* words : {"is under way", "has changed since its backup was made",
                            "changed while its backup was made"})
    if (reason.find(words) != std::string::npos) return true;
  return false;
}

// Collects what a batch said of its files; only the first file is shared.
class Report : public BatchReport {
 public:
  void Converted(std::size_t) override {}
  void Unchanged(std::size_t) override {}
  void Failed(std::size_t index, const std::string& reason) override {
    failures += (index == 0 ? "" : "[another file] ") + reason + "\n";
  }
  void Notice(std::size_t, const std::string& notice, const ExpansionRule&, DataTabs) override {
    failures += notice + "\n";
  }
  ProgressDisplay& Progress(std::size_t) override { return progress; }
  bool ConvertBinary(std::size_t) override { return false; }
  std::string failures;
  RecordingProgress progress;
};

// What a job process met, one line each, for the parent to judge.
void Tell(int out, const std::string& text) {
  if (!text.empty()) (void)!::write(out, text.data(), text.size());
}

// One job on f.txt in `folder` by the road `road`, after `delay`, in this (child)
// process. The first job to copy the file's backup asks the writer (through
// `ask`, `done`) to append to the file then, when `append` says so.
void Job(const std::string& folder, const std::string& claimPath, int road,
         std::chrono::microseconds delay, bool append, int ask, int done, int out) {
  const std::string path = folder + "/f.txt";
  if (append)
    platform::SetOperationObserver([&, asked = false](const platform::Operation& op) mutable {
      using Kind = platform::Operation::Kind;
      if (asked || (op.kind != Kind::Copy && op.kind != Kind::Write) ||
          op.path.find("/.f.bak.") == std::string_view::npos)
        return;
      asked = true;
      // Only the first job to get here asks; the claim is a file made once.
      const int claim = ::open(claimPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (claim < 0) return;
      ::close(claim);
      char byte = 1;
      (void)!::write(ask, &byte, 1);
      (void)!::read(done, &byte, 1);
    });
  std::this_thread::sleep_for(delay);
  try {
    if (road == 0) {  // the window: chosen, a moment's wait for the click, converted
      ConversionJob job;
      PrepareJob(job, path);
      if (job.Unfinished) Tell(out, "unexpected: " + UnfinishedNotice(job) + "\n");
      std::this_thread::sleep_for(delay / 4);
      RecordingProgress progress;
      RunPass(job, progress);
    } else {  // `--convert FILE`, alone or with another file in a batch
      std::vector<std::string> paths{path};
      if (road == 2) paths.push_back(folder + "/other" + std::to_string(::getpid()) + ".txt");
      if (road == 2) WriteFile(paths[1], "a\tb");
      Report report;
      ConvertBatch(paths, report);
      Tell(out, report.failures);
    }
  } catch (const EFileError& error) {
    Tell(out, std::string(error.what()) + "\n");
  } catch (const std::exception& error) {
    Tell(out, std::string("unexpected: ") + error.what() + "\n");
  }
}

pid_t Fork(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  return pid;
}

std::string ReadAll(int in) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

TEST(Concurrency, JobsAtOnceOnOneFileNeverCostItsOriginal) {
  constexpr int kRounds = 40;
  constexpr int kJobs = 3;
  const std::string original = SourceLike(std::size_t{4} << 20, 5);
  const std::string appended = original + kAppended;
  const std::string converted = Converted(original);
  const std::string convertedAppended = Converted(appended);
  const std::set<std::string> states{original, appended, converted, convertedAppended};
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int refusedAsHeld = 0, writerAppended = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The jobs' folder, and beside it the writer's claim.
    TempDir round_;
    const std::string folder = round_ / "d";
    MakeFolder(folder);
    const std::string path = folder + "/f.txt";
    WriteFile(path, original);
    const bool append = random() % 2 == 0;

    int ask[2], done[2], out[2];
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(out), 0);
    // The writer: another program that appends to the file when a job's
    // copy of it is under way, and says whether it did.
    const pid_t writer = Fork([&] {
      ::close(ask[1]);
      char byte;
      if (::read(ask[0], &byte, 1) != 1) ::_exit(3);
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || ::write(fd, kAppended.data(), kAppended.size()) !=
                        static_cast<ssize_t>(kAppended.size()))
        ::_exit(4);
      ::close(fd);
      (void)!::write(done[1], &byte, 1);
      ::_exit(0);
    });
    std::vector<pid_t> jobs;
    for (int j = 0; j < kJobs; ++j) {
      const int road = static_cast<int>(random() % 3);
      const std::chrono::microseconds delay(random() % 30'000);
      jobs.push_back(Fork([&, road, delay] {
        ::close(ask[0]);
        ::close(out[0]);
        Job(folder, round_ / "claim", road, delay, append, ask[1], done[0], out[1]);
      }));
    }
    ::close(ask[0]);
    ::close(ask[1]);
    ::close(done[1]);
    ::close(out[1]);
    const std::string told = ReadAll(out[0]);
    ::close(out[0]);
    for (const pid_t job : jobs) {
      int status = 0;
      ASSERT_EQ(::waitpid(job, &status, 0), job);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a job died: " << status;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ::close(done[0]);
    ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
        << "the writer failed: " << status;
    const bool wrote = WEXITSTATUS(status) == 0;
    writerAppended += wrote;

    // Every refusal is one that another job or the writer explains.
    for (std::size_t at = 0, end; at < told.size(); at = end + 1) {
      end = told.find('\n', at);
      const std::string line = told.substr(at, end - at);
      if (line.find("is under way") != std::string::npos) ++refusedAsHeld;
      EXPECT_TRUE(ExpectedRefusal(line)) << line;
    }

    const std::string file = ReadFile(path);
    EXPECT_TRUE(states.count(file)) << "the file is neither an original nor its conversion";
    if (wrote) {
      EXPECT_TRUE(file == appended || file == convertedAppended) << "the writer's bytes are lost";
    }
    const bool backedUp = Exists(folder + "/f.bak");
    const std::string backup = backedUp ? ReadFile(folder + "/f.bak") : std::string();
    if (backedUp) {
      EXPECT_TRUE(states.count(backup)) << "the backup is no whole copy of the file";
    }
    if (file != original && file != appended) {
      ASSERT_TRUE(backedUp) << "converted without a backup";
      EXPECT_TRUE(file == Converted(backup) || file == backup)
          << "the converted file's original is not in its backup";
    }
    for (const auto& name : NamesIn(folder))
      EXPECT_TRUE(name == "f.txt" || name == "f.bak" || name.starts_with("other"))
          << "left behind: " << name;
  }
  // The rounds did meet: jobs were refused for another's lock, and the
  // writer wrote during copies.
  EXPECT_GT(refusedAsHeld, 0);
  EXPECT_GT(writerAppended, 0);
}

}  // namespace
}  // namespace blankfill::testing
