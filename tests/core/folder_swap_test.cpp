// A job's folder exchanged with another between any two of its steps: the
// job goes on in the folder it opened, and the folder that took its path
// is never touched. The exchange is made from the fault seam's observer,
// after each operation in turn, so that it does not depend on timing.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/batch_job.h"
#include "core/conversion_job.h"
#include "core/errors.h"
#include "platform/fault_injection.h"
#include "tests/support/places.h"
#include "tests/support/recording_progress.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

// Swaps two names at once, as another process could.
void Exchange(const std::string& a, const std::string& b) {
  ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << a << " <-> " << b;
}

// A batch report that only keeps what it is told.
class Told : public BatchReport {
 public:
  void Converted(std::size_t) override { ++converted; }
  void Unchanged(std::size_t) override {}
  void Failed(std::size_t, const std::string& reason) override { failures.push_back(reason); }
  void Notice(std::size_t, const std::string&, const ExpansionRule&, DataTabs) override {}
  ProgressDisplay& Progress(std::size_t) override { return progress; }
  bool ConvertBinary(std::size_t) override { return true; }

  int converted = 0;
  std::vector<std::string> failures;
  RecordingProgress progress;
};

enum class Road { Window, Alone, Batch, BatchNoBackup };
enum class Other { Folder, Link };

struct Case {
  Road road;
  Other other;
  const char* name;
};

// The files of the job's folder "d": two, so that the batch takes them
// through its stages together; one for the window and a single file.
std::vector<std::string> FilesOf(Road road) {
  if (road == Road::Window || road == Road::Alone) return {"f.txt"};
  return {"f.txt", "g.txt"};
}

// Runs the job on d's files, calling `step` after each operation that
// changes a file (the observer's), and gives how many there were.
int RunJob(const TempDir& dir, Road road, const std::function<void()>& step) {
  int count = 0;
  platform::SetOperationObserver([&](const platform::Operation&) {
    ++count;
    step();
  });
  std::vector<std::string> paths;
  for (const std::string& name : FilesOf(road)) paths.push_back(dir / ("d/" + name));
  try {
    if (road == Road::Window) {
      ConversionJob job;
      PrepareJob(job, paths[0]);
      RecordingProgress progress;
      RunPass(job, progress);
    } else {
      Told told;
      ConvertBatch(paths, told, {.keepBackups = road != Road::BatchNoBackup, .jobs = 2});
      EXPECT_TRUE(told.failures.empty()) << told.failures.front();
    }
  } catch (const EFileError& error) {
    ADD_FAILURE() << error.what();
  }
  platform::SetOperationObserver({});
  return count;
}

class FolderSwap : public ::testing::TestWithParam<Case> {};

TEST_P(FolderSwap, TheJobEndsInTheFolderItOpenedAndTouchesNoOther) {
  const Case c = GetParam();
  const auto lay = [&](const TempDir& dir) {
    MakeFolder(dir / "d");
    MakeFolder(dir / "outside");
    for (const std::string& name : FilesOf(c.road)) {
      WriteFile(dir / ("d/" + name), "in\t" + name + "\n");
      WriteFile(dir / ("outside/" + name), "out\t" + name + "\n");
    }
    // What takes d's name: the outside folder itself, or a link to it.
    if (c.other == Other::Link) {
      ASSERT_EQ(::symlink("outside", (dir / "other").c_str()), 0);
    }
  };
  const std::string otherName = c.other == Other::Link ? "other" : "outside";

  int steps = 0;
  {
    TempDir dir;
    lay(dir);
    steps = RunJob(dir, c.road, [] {});
  }
  ASSERT_GT(steps, 5);
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("d exchanged after operation " + std::to_string(n) + " of " +
                 std::to_string(steps));
    TempDir dir;
    lay(dir);
    int seen = 0;
    RunJob(dir, c.road, [&] {
      if (++seen == n) Exchange(dir / "d", dir / otherName);
    });
    // The job's own folder is now at `otherName` (through the link, when
    // the link took its place: at "d" there is the link, at "other" the
    // folder itself).
    const std::string mine = dir / otherName;
    const std::string outside = c.other == Other::Link ? dir / "outside" : dir / "d";
    std::set<std::string> expected;
    for (const std::string& name : FilesOf(c.road)) {
      expected.insert(name);
      EXPECT_EQ(ReadFile(mine + "/" + name), "in  " + name + "\n");
      if (c.road != Road::BatchNoBackup) {
        const std::string backup = name.substr(0, name.size() - 4) + ".bak";
        expected.insert(backup);
        EXPECT_EQ(ReadFile(mine + "/" + backup), "in\t" + name + "\n");
      }
      EXPECT_EQ(ReadFile(outside + "/" + name), "out\t" + name + "\n");
    }
    EXPECT_EQ(NamesIn(mine), expected) << "a record or a backup was left behind";
    std::set<std::string> untouched;
    for (const std::string& name : FilesOf(c.road)) untouched.insert(name);
    EXPECT_EQ(NamesIn(outside), untouched) << "something was made outside";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, FolderSwap,
    ::testing::Values(Case{Road::Window, Other::Folder, "WindowWithAFolder"},
                      Case{Road::Window, Other::Link, "WindowWithALink"},
                      Case{Road::Alone, Other::Link, "OneFileWithALink"},
                      Case{Road::Batch, Other::Folder, "BatchWithAFolder"},
                      Case{Road::Batch, Other::Link, "BatchWithALink"},
                      Case{Road::BatchNoBackup, Other::Link, "BatchNoBackupWithALink"},
                      Case{Road::BatchNoBackup, Other::Folder, "BatchNoBackupWithAFolder"}),
    [](const ::testing::TestParamInfo<Case>& tested) { return std::string(tested.param.name); });

// A file found in a folder that a link took the place of since is refused,
// and what the link leads to is left alone.
TEST(FolderSwap, AFileThatBecameALinkIsRefused) {
  TempDir dir;
  MakeFolder(dir / "d");
  WriteFile(dir / "outside.txt", "out\tside\n");
  ASSERT_EQ(::symlink("../outside.txt", (dir / "d/f.txt").c_str()), 0);
  const platform::FilePlace place = platform::PlaceIn(platform::FolderAt(dir / "d"), "f.txt",
                                                      dir / "d/f.txt", platform::LinkAtName::Refused);
  ConversionJob job;
  try {
    PrepareJob(job, place);
    ADD_FAILURE() << "a link was followed";
  } catch (const EFileError& error) {
    EXPECT_NE(std::string(error.what()).find("is a symbolic link now"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "out\tside\n");
  EXPECT_EQ(NamesIn(dir / "d"), std::set<std::string>{"f.txt"});
}

}  // namespace
}  // namespace blankfill::testing
