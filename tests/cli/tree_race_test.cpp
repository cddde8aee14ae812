// The program on a tree whose folder another process keeps exchanging with
// a link to a folder outside the tree (renameat2, RENAME_EXCHANGE, in a
// loop), as a user who shares a folder could: nothing outside the tree is
// converted, made, or read into a diff, and every file inside is its
// original or its conversion, with its backup where one is kept.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

constexpr int kFiles = 600;
constexpr int kRounds = 3;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `all` (a program's path and its arguments) in `folder`, its output
// and errors into files there.
Outcome RunCommand(const TempDir& dir, std::vector<std::string> all) {
  const std::string out = dir / "out.txt", err = dir / "err.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.path().c_str()) != 0)
      ::_exit(127);
    ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  RemovePath(out);
  RemovePath(err);
  return outcome;
}

Outcome RunBlankfill(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{BLANKFILL_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunCommand(dir, std::move(all));
}

// Exchanges tree/sub and tree/lnk every 100 µs until it is killed, or for
// at most a minute.
pid_t StartSwapper(const TempDir& dir) {
  const std::string sub = dir / "tree/sub", lnk = dir / "tree/lnk";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    const timespec pause{0, 100'000};
    for (;;) {
      ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, lnk.c_str(), RENAME_EXCHANGE);
      ::nanosleep(&pause, nullptr);
    }
  }
  return pid;
}

void StopSwapper(const TempDir& dir, pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The folder back at its name.
  struct stat st;
  if (::lstat((dir / "tree/sub").c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "tree/sub").c_str(), AT_FDCWD,
                          (dir / "tree/lnk").c_str(), RENAME_EXCHANGE),
              0);
  }
}

std::string Original(int i) { return "in\tfile " + std::to_string(i) + "\n"; }
std::string Converted(int i) { return "in  file " + std::to_string(i) + "\n"; }
std::string Outside(int i) { return "VICTIM\tfile " + std::to_string(i) + "\n"; }
std::string Name(int i) { return "f" + std::to_string(i) + ".c"; }

// tree/sub with kFiles files with tabs, tree/lnk -> ../victim, and victim
// with as many of its own.
void Lay(const TempDir& dir) {
  MakeFolder(dir / "tree");
  MakeFolder(dir / "tree/sub");
  MakeFolder(dir / "victim");
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(dir / ("tree/sub/" + Name(i)), Original(i));
    WriteFile(dir / ("victim/" + Name(i)), Outside(i));
  }
  ASSERT_EQ(::symlink("../victim", (dir / "tree/lnk").c_str()), 0);
}

void ExpectVictimUntouched(const TempDir& dir) {
  std::set<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.insert(Name(i));
    ASSERT_EQ(ReadFile(dir / ("victim/" + Name(i))), Outside(i)) << Name(i) << " was changed";
  }
  EXPECT_EQ(NamesIn(dir / "victim"), names) << "something was made outside the tree";
}

struct Mode {
  std::vector<std::string> arguments;
  bool converts = false;
  bool backups = false;
  const char* name;
};

class TreeRace : public ::testing::TestWithParam<Mode> {};

TEST_P(TreeRace, NothingOutsideTheTreeIsTouchedOrRead) {
  const Mode& mode = GetParam();
  // The walk finds the folder, or the link, at its name: it is entered in
  // about half the rounds, and the rounds go on until it has been entered
  // in kRounds of them (at most five times as many), so that the swaps
  // meet the files' jobs, not only the walk.
  int converted = 0;
  int entered = 0;
  for (int round = 0; entered < kRounds && round < 5 * kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    Lay(dir);
    const pid_t swapper = StartSwapper(dir);
    const Outcome outcome = RunBlankfill(dir, mode.arguments);
    StopSwapper(dir, swapper);
    // --convert: 0, or 1 for the files refused (said so); --check and
    // --diff: 1 for the files that would change, 2 for a folder refused, as
    // for one that cannot be read. Never a crash.
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 1 ||
                (!mode.converts && outcome.status == 2))
        << outcome.status << outcome.err;
    ExpectVictimUntouched(dir);
    EXPECT_EQ(outcome.out.find("VICTIM"), std::string::npos) << "read from outside the tree";
    EXPECT_EQ(outcome.out.find("victim"), std::string::npos);
    EXPECT_EQ(NamesIn(dir / "tree"), (std::set<std::string>{"sub", "lnk"}));
    const int convertedBefore = converted;
    std::set<std::string> allowed;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = Name(i);
      const std::string backup = "f" + std::to_string(i) + ".bak";
      allowed.insert(name);
      const std::string now = ReadFile(dir / ("tree/sub/" + name));
      if (!mode.converts) {
        EXPECT_EQ(now, Original(i)) << name;
        continue;
      }
      ASSERT_TRUE(now == Original(i) || now == Converted(i)) << name << ": " << now;
      if (now == Converted(i)) ++converted;
      if (mode.backups && now == Converted(i)) {
        allowed.insert(backup);
        EXPECT_EQ(ReadFile(dir / ("tree/sub/" + backup)), Original(i)) << backup;
      }
    }
    // No record, transient backup or temporary copy left: each file's job
    // ended, in its folder.
    for (const std::string& name : NamesIn(dir / "tree/sub")) {
      EXPECT_TRUE(allowed.contains(name)) << name << " was left in the tree";
    }
    if (mode.converts ? converted > convertedBefore : outcome.out.find("f") != std::string::npos)
      ++entered;
  }
  EXPECT_GT(entered, 0) << "the folder was never entered";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TreeRace,
    ::testing::Values(Mode{{"--convert", "tree"}, true, true, "Convert"},
                      Mode{{"--convert", "--no-backup", "tree"}, true, false, "ConvertNoBackup"},
                      Mode{{"--check", "tree"}, false, false, "Check"},
                      Mode{{"--diff", "tree"}, false, false, "Diff"}),
    [](const ::testing::TestParamInfo<Mode>& tested) { return std::string(tested.param.name); });

// Every folder's files hold it open until their jobs end: a tree of many
// folders of one file each still fits in few descriptors (the shell's
// ulimit lowers both limits, so the program cannot raise its own).
TEST(TreeRace, ManyFoldersFitInFewDescriptors) {
  constexpr int kFolders = 400;
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "backups kept" : "--no-backup");
    TempDir dir;
    MakeFolder(dir / "tree");
    for (int i = 0; i < kFolders; ++i) {
      MakeFolder(dir / ("tree/d" + std::to_string(i)));
      WriteFile(dir / ("tree/d" + std::to_string(i) + "/" + Name(i)), Original(i));
    }
    const Outcome outcome =
        RunCommand(dir, {"/bin/sh", "-c",
                  std::string("ulimit -n 200 && exec ") + BLANKFILL_PROGRAM + " --convert " +
                      (keep ? "" : "--no-backup ") + "tree"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (int i = 0; i < kFolders; ++i)
      EXPECT_EQ(ReadFile(dir / ("tree/d" + std::to_string(i) + "/" + Name(i))), Converted(i));
  }
}

}  // namespace
}  // namespace blankfill::testing
