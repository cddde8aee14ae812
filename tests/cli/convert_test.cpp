// `blankfill --convert` as a user runs it: the program itself, started with
// no display, its exit status, what it says where, and its progress line on
// a terminal (a pseudo-terminal here) and not in a pipe.

#include <fcntl.h>
#include <signal.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

// Runs blankfill in `folder` with `arguments`, its output in pipes.
Outcome RunPiped(const std::string& folder, std::vector<std::string> arguments) {
  return RunProgram(folder, BLANKFILL_PROGRAM, std::move(arguments));
}

// Runs the program in `folder` on a pseudo-terminal (all three standard
// streams), and gives what the terminal received.
Outcome RunOnTerminal(const std::string& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), BLANKFILL_PROGRAM);
  std::vector<std::string> environment = NoDisplay();
  int master = -1;
  struct winsize size {};
  size.ws_col = 100;
  size.ws_row = 24;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execve(BLANKFILL_PROGRAM, Pointers(arguments).data(), Pointers(environment).data());
    ::_exit(127);
  }
  EXPECT_GT(pid, 0);
  Outcome outcome;
  char buffer[4096];
  for (;;) {  // until the slave side closes: EIO on Linux
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      outcome.err.append(buffer, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(master);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// An odd second and a fraction of it to the nanosecond, which the
// command line gives back exactly (the window keeps even seconds only).
const platform::FileTime kTime{1'702'203'337, 123'456'789};

// A record's line for the backup's time, as every blankfill writes it.
std::string RecordTimeLine(platform::FileTime time) {
  char line[64];
  std::snprintf(line, sizeof line, "backup-time: %lld.%09d\n", static_cast<long long>(time.seconds),
                static_cast<int>(time.nanoseconds));
  return line;
}

// The exit status and what is said, for each kind of batch: all done, some
// failed (each named with its reason, the others converted), misuse.
TEST(Convert, ExitStatusAndMessages) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* out;  // a regular expression for all of standard output
    const char* err;  // and for all of standard error
    std::vector<std::string> converted;
  } cases[] = {
      {"one file", {"--convert", "a.txt"}, 0, "", "", {"a.txt"}},
      {"several, quietly", {"-c", "a.txt", "b.txt", "-q"}, 0, "", "", {"a.txt", "b.txt"}},
      {"several, verbose", {"-cv", "a.txt", "b.txt"}, 0, "converted a\\.txt\nconverted b\\.txt\n", "",
       {"a.txt", "b.txt"}},
      {"a missing file among others",
       {"-c", "a.txt", "missing.txt", "b.txt"}, 1, "",
       "blankfill: Cannot make the backup \"missing\\.bak\" of \"missing\\.txt\": No such file or "
       "directory\n",
       {"a.txt", "b.txt"}},
      {"a read-only file",
       {"-c", "read-only.txt", "a.txt"}, 1, "",
       "blankfill: \"read-only\\.txt\" was not converted: its backup \"read-only\\.bak\" cannot be "
       "opened for update \\(it is read-only, as the backup of a read-only file is\\); the file was "
       "left as it is\n",
       {"a.txt"}},
      {"a binary file",
       {"-c", "binary.dat", "a.txt"}, 1, "",
       "blankfill: \"binary\\.dat\" looks binary .*; --binary converts it anyway\n", {"a.txt"}},
      {"a binary file, --binary", {"-c", "--binary", "binary.dat", "a.txt"}, 0, "", "",
       {"binary.dat", "a.txt"}},
      {"an empty folder, quietly", {"-cq", "folder", "a.txt"}, 0, "", "", {"a.txt"}},
      {"a FIFO", {"-c", "fifo", "a.txt"}, 1, "",
       "blankfill: \"fifo\" is not a regular file, so it cannot be converted\n", {"a.txt"}},
      {"its own backup", {"-c", "x.bak"}, 1, "", "its backup would be the file itself\n", {}},
      {"no file", {"--convert"}, 2, "", "^blankfill: --convert needs at least one file\nUsage: blankfill", {}},
      {"an unknown option", {"-c", "--bogus", "a.txt"}, 2, "", "unknown option '--bogus'\nUsage:", {}},
      {"a name that starts with -", {"-c", "--", "-dash.txt"}, 0, "", "", {"-dash.txt"}},
      {"such a name without --", {"-c", "-dash.txt"}, 2, "", "unknown option '-dash.txt'", {}},
      {"a file without a tab, verbose", {"-cv", "plain.txt", "a.txt"}, 0,
       "unchanged plain\\.txt \\(no tabs\\)\nconverted a\\.txt\n", "", {"a.txt"}},
      {"two files with one backup name",
       {"-c", "a.txt", "a.c", "b.txt"}, 1, "",
       "^blankfill: \"a\\.c\" was not converted: its backup would be \"a\\.bak\", which is the "
       "backup of \"a\\.txt\", named before it\\. Convert \"a\\.c\" on its own, or with "
       "--no-backup\\. Nothing was changed\n$",
       {"a.txt", "b.txt"}},
      {"two such files, no backup, on two threads", {"-c", "--no-backup", "-j2", "a.txt", "a.c"}, 0, "", "",
       {"a.txt", "a.c"}},
      {"--jobs without --convert", {"--jobs", "2", "a.txt"}, 2, "", "--jobs works only with --convert", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"a.txt", "a.c", "b.txt", "read-only.txt", "-dash.txt", "x.bak"}) {
      WriteFile(dir / name, "a\tb", std::string(name) == "read-only.txt" ? 0444 : 0644);
      SetMtime(dir / name, kTime);
    }
    WriteFile(dir / "binary.dat", std::string("\x7f" "ELF\0\t", 6));
    WriteFile(dir / "plain.txt", "no tab");
    MakeFolder(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const std::set<std::string> before = dir.Names();

    const Outcome outcome = RunPiped(dir.path(), c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex(std::string("^") + c.out + "$")) ||
                (*c.out != 0 && std::regex_search(outcome.out, std::regex(c.out))))
        << "standard output: " << outcome.out;
    if (*c.err == 0)
      EXPECT_EQ(outcome.err, "");
    else
      EXPECT_TRUE(std::regex_search(outcome.err, std::regex(c.err))) << "standard error: " << outcome.err;
    for (const std::string& name : c.converted) {
      const std::string expected = name == "binary.dat" ? std::string("\x7f" "ELF\0  ", 7) : "a  b";
      EXPECT_EQ(ReadFile(dir / name), expected) << name;
      if (name != "binary.dat") {
        EXPECT_EQ(Mtime(dir / name), kTime) << name;
      }
    }
    for (const char* name : {"a.txt", "a.c", "b.txt", "read-only.txt", "-dash.txt"})
      if (std::find(c.converted.begin(), c.converted.end(), name) == c.converted.end()) {
        EXPECT_EQ(ReadFile(dir / name), "a\tb") << name << " was changed";
      }
    // Without backups, nothing is left beside the files.
    if (std::find(c.arguments.begin(), c.arguments.end(), "--no-backup") != c.arguments.end()) {
      EXPECT_EQ(dir.Names(), before);
    }
  }
}

// Leaves `name` ("a.EXT") in `dir` as a pass of `original` cut short
// leaves it: half rewritten, its backup "a.bak", and the record, with
// `ruleLine` after the backup's time (what a pass writes before it changes
// the file).
void LeaveUnfinished(const TempDir& dir, const std::string& original, const std::string& ruleLine,
                     const std::string& name = "a.txt") {
  WriteFile(dir / name, "half done");
  WriteFile(dir / "a.bak", original);
  SetMtime(dir / "a.bak", kTime);
  WriteFile(dir / ".a.bak.blankfill-unfinished",
            "blankfill unfinished conversion\nfile: " + name + "\nbackup: a.bak\nbackup-size: " +
                std::to_string(original.size()) + "\n" + RecordTimeLine(kTime) + ruleLine);
}

// Each converted file gets back its own modification time to the
// nanosecond, and a kept backup has it too: files named and a tree, with
// and without backups, a file alone, small files (whose originals a batch
// record holds without backups) and a large one (with a backup of its own),
// and times that the packed format cannot hold (before 1980, after 2107).
TEST(Convert, GivesEachFileBackItsTimeToTheNanosecond) {
  const std::map<std::string, platform::FileTime> times = {
      {"a.c", kTime},
      {"b.txt", {1'613'555'605, 987'654'321}},    // 2021-02-17 09:53:25 UTC
      {"sub/c.py", {315'000'000, 1}},             // 1979
      {"sub/d.sh", {4'500'000'000, 999'999'999}},  // 2112
      {"big.txt", {1'613'555'605, 5}},
  };
  const std::map<std::string, std::string> originals = {
      {"a.c", "int\tx;\n"}, {"b.txt", "a\tb\n"}, {"sub/c.py", "if x:\n\tpass\n"},
      {"sub/d.sh", "f() {\n\ttrue\n}\n"}, {"big.txt", "\t" + std::string(400'000, 'x') + "\n"}};
  const std::vector<std::string> named{"a.c", "b.txt", "sub/c.py", "sub/d.sh", "big.txt"};
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> converted;
  } cases[] = {
      {"files named, backups kept", {"--convert"}, named},
      {"files named, no backup", {"--convert", "--no-backup"}, named},
      {"a tree, backups kept", {"--convert", "."}, named},
      {"a tree, no backup, two threads", {"--convert", "--no-backup", "-j2", "."}, named},
      {"a file alone", {"--convert"}, {"sub/d.sh"}},
      {"a large file alone, no backup", {"--convert", "--no-backup"}, {"big.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeFolder(dir / "sub");
    for (const auto& [name, content] : originals) {
      WriteFile(dir / name, content);
      SetMtime(dir / name, times.at(name));
    }
    const std::set<std::string> before = dir.Names();
    std::vector<std::string> arguments = c.arguments;
    const bool tree = arguments.back() == ".";
    const bool backups = std::find(arguments.begin(), arguments.end(), "--no-backup") == arguments.end();
    if (!tree) arguments.insert(arguments.end(), c.converted.begin(), c.converted.end());
    const Outcome outcome = RunPiped(dir.path(), arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const std::string& name : c.converted) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ReadFile(dir / name).find('\t'), std::string::npos);
      EXPECT_EQ(Mtime(dir / name), times.at(name));
      const std::string backup = name.substr(0, name.rfind('.')) + ".bak";
      if (backups) {
        EXPECT_TRUE(ReadFile(dir / backup) == originals.at(name));
        EXPECT_EQ(Mtime(dir / backup), times.at(name));
      } else {
        EXPECT_FALSE(Exists(dir / backup));
      }
    }
    if (!backups) {
      EXPECT_EQ(dir.Names(), before);
    }
  }
}

// make's order is kept: in a project built from its release tarball, where
// what is generated is as new as what it is made from to the nanosecond,
// the converted files stay so, and make finds nothing to remake (with
// times cut to even seconds, it ran aclocal and autoconf again).
TEST(Convert, MakeFindsNothingToRemakeAfterAConversion) {
  if (!Exists("/usr/bin/make")) GTEST_SKIP() << "no make";
  const platform::FileTime released{1'613'555'605, 123'456'789};
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "backups kept" : "no backup");
    TempDir dir;
    MakeFolder(dir / "m4");
    WriteFile(dir / "Makefile",
              "all: configure\n"
              "aclocal.m4: m4/macros.m4 configure.ac\n\t@echo aclocal again\n"
              "configure: aclocal.m4 configure.ac\n\t@echo autoconf again\n");
    WriteFile(dir / "m4/macros.m4", "AC_DEFUN([M], [x])\n");
    WriteFile(dir / "configure.ac", "AC_INIT([p], [1])\n\tM\n");
    WriteFile(dir / "aclocal.m4", "dnl generated\n\tm4_include([m4/macros.m4])\n");
    WriteFile(dir / "configure", "#!/bin/sh\nif true; then\n\texit 0\nfi\n");
    for (const char* name : {"Makefile", "m4/macros.m4", "configure.ac", "aclocal.m4", "configure"})
      SetMtime(dir / name, released);
    ASSERT_EQ(RunProgram(dir.path(), "make", {"-q"}).status, 0);
    std::vector<std::string> arguments{"--convert", "configure.ac", "aclocal.m4"};
    if (!backups) arguments.push_back("--no-backup");
    const Outcome convert = RunPiped(dir.path(), arguments);
    ASSERT_EQ(convert.status, 0) << convert.err;
    ASSERT_EQ(ReadFile(dir / "aclocal.m4").find('\t'), std::string::npos);
    const Outcome make = RunProgram(dir.path(), "make", {"-q"});
    EXPECT_EQ(make.status, 0) << "make would remake something";
    EXPECT_EQ(RunProgram(dir.path(), "make", {}).out.find("again"), std::string::npos);
  }
}

// A record of an unfinished conversion: finished from the kept backup, and
// said on standard error (but not with --quiet).
TEST(Convert, AnUnfinishedConversionIsFinishedAndTold) {
  for (const bool quiet : {false, true}) {
    TempDir dir;
    LeaveUnfinished(dir, "a\tb\toriginal", "");
    WriteFile(dir / "b.txt", "\t");
    const Outcome outcome = RunPiped(dir.path(), quiet ? std::vector<std::string>{"-cq", "a.txt", "b.txt"}
                                                  : std::vector<std::string>{"-c", "a.txt", "b.txt"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "a  b  original");
    // The record's time, as every blankfill has written it, to the nanosecond.
    EXPECT_EQ(Mtime(dir / "a.txt"), kTime);
    EXPECT_EQ(ReadFile(dir / "a.bak"), "a\tb\toriginal");
    EXPECT_EQ(ReadFile(dir / "b.txt"), "  ");
    EXPECT_FALSE(Exists(dir / ".a.bak.blankfill-unfinished"));
    if (quiet)
      EXPECT_EQ(outcome.err, "");
    else
      EXPECT_EQ(outcome.err,
                "blankfill: the last conversion of \"a.txt\" did not finish; finishing it from its "
                "backup \"a.bak\", which holds the original content\n");
  }
}

// The rules, on real files: by the width people see, in UTF-8 and UTF-16.
TEST(Convert, ConvertsByTheRuleItIsGiven) {
  const struct {
    std::vector<std::string> options;
    std::string in, out;
  } cases[] = {
      {{"--spaces", "4"}, "a\tb\n", "a    b\n"},
      {{"-t", "4"}, "ab\tc\n\xC3\xA9\tx\n\xE5\xAD\x97\tx\n", "ab  c\n\xC3\xA9   x\n\xE5\xAD\x97  x\n"},
      {{"-i", "-t", "4"}, "\tx\ty\n", "    x\ty\n"},
      {{"--tab-stops=8"}, std::string("\xFF\xFE" "a\0\t\0", 6),
       std::string("\xFF\xFE" "a\0 \0 \0 \0 \0 \0 \0 \0", 18)},
      // Tab lists: up to each stop by display width, then one space, every
      // multiple, or every N after the last stop.
      {{"-t", "4,8,12"}, "\t\t\t\tx\n\xE5\xAD\x97\tx\tabcdef\ty\n",
       "             x\n\xE5\xAD\x97  x   abcdef y\n"},
      {{"--tab-stops", "3 /5"}, "a\tb\tc\td\n", "a  b c    d\n"},
      {{"-t", "3,+5"}, "a\tb\tc\td\n", "a  b    c    d\n"},
      {{"-i", "-t", "2,6"}, "\t\t\tx\ty\n", "       x\ty\n"},
      {{"-t", "4,8"}, std::string("\xFE\xFF\0\t\0\t\0\t", 8),
       std::string("\xFE\xFF\0 \0 \0 \0 \0 \0 \0 \0 \0 ", 20)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "f.txt", c.in);
    std::vector<std::string> arguments{"--convert"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("f.txt");
    const Outcome outcome = RunPiped(dir.path(), arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(dir / "f.txt"), c.out) << c.options.front() << " " << c.options.back();
    EXPECT_EQ(ReadFile(dir / "f.bak"), c.in);
  }
  TempDir dir;
  WriteFile(dir / "f.txt", "a\tb");
  const Outcome both = RunPiped(dir.path(), {"-c", "--spaces", "4", "-t", "8", "f.txt"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("Try 'blankfill --help'"), std::string::npos) << both.err;
  EXPECT_EQ(ReadFile(dir / "f.txt"), "a\tb");
  EXPECT_FALSE(Exists(dir / "f.bak"));
  // The tab lists that expand refuses: a usage error, said as such, and
  // nothing touched.
  const struct {
    const char* list;
    const char* said;
  } refused[] = {
      {"0", "a tab stop cannot be 0"},
      {"4,4", "tab stops must ascend (4 after 4)"},
      {"8,4", "tab stops must ascend (4 after 8)"},
      {",", "no tab stop given"},
      {"4,/8,12", "'/' may come only before the last tab stop"},
      {"4x", "'x' is no part of a tab stop"},
      {"4,99999999999999999999", "tab stop 99999999999999999999 is beyond column 1024"},
  };
  for (const auto& r : refused)
    for (const char* action : {"--convert", "--check", "--diff"}) {
      const Outcome outcome = RunPiped(dir.path(), {action, "-t", r.list, "f.txt"});
      EXPECT_EQ(outcome.status, 2) << r.list;
      EXPECT_EQ(outcome.err.rfind("blankfill: --tab-stops: " + std::string(r.said) + "\nUsage: ", 0), 0u)
          << outcome.err;
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(ReadFile(dir / "f.txt"), "a\tb");
      EXPECT_FALSE(Exists(dir / "f.bak"));
    }
}

// A conversion cut short is finished by the rule its record names, and a
// command that asks for another is told so, even under --quiet.
TEST(Convert, AnUnfinishedConversionKeepsItsRuleAndSaysSo) {
  {
    // A list, as --tab-stops 4,8,+3 wrote it.
    TempDir dir;
    LeaveUnfinished(dir, "\t\t\ta\tb\tc", "rule: tab-stops 4,8,+3\n");
    const Outcome outcome = RunPiped(dir.path(), {"-c", "-t", "4", "a.txt"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), std::string(11, ' ') + "a  b  c");
    EXPECT_FALSE(Exists(dir / ".a.bak.blankfill-unfinished"));
    EXPECT_NE(outcome.err.find("by the rule it began with (--tab-stops 4,8,+3), not --tab-stops 4\n"),
              std::string::npos)
        << outcome.err;
  }
  for (const bool quiet : {false, true}) {
    TempDir dir;
    LeaveUnfinished(dir, "ab\tc\toriginal", "rule: tab-stops 4\n");
    const Outcome outcome =
        RunPiped(dir.path(), {quiet ? "-cq" : "-c", "--spaces", "1", "a.txt"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "ab  c   original");
    EXPECT_FALSE(Exists(dir / ".a.bak.blankfill-unfinished"));
    EXPECT_EQ(outcome.err,
              "blankfill: the last conversion of \"a.txt\" did not finish; finishing it from its "
              "backup \"a.bak\", which holds the original content, by the rule it began with "
              "(--tab-stops 4), not --spaces 1\n");
  }
}

// A conversion cut short keeps the tabs that are data, or converts every
// tab, as its record says it began (a record without a word of it, as
// every blankfill before the lexers wrote it, converts every tab), whether
// or not the command says --every-tab, and says so even under --quiet
// where the choice differs from the command's. For a file whose language
// has no lexer the choice makes no difference, and nothing is said.
TEST(Convert, AnUnfinishedConversionKeepsItsChoiceOfDataTabsAndSaysSo) {
  const std::string script = "#!/bin/sh\n\techo 'a\tb'\n";
  const std::string kept = "#!/bin/sh\n  echo 'a\tb'\n";
  const std::string every = "#!/bin/sh\n  echo 'a  b'\n";
  const std::string told =
      "blankfill: the last conversion of \"a.sh\" did not finish; finishing it from its backup "
      "\"a.bak\", which holds the original content";
  const struct {
    const char* tabsLine;
    std::vector<std::string> arguments;
    std::string out, err;
  } table[] = {
      {"data-tabs: kept\n", {"-c", "--every-tab", "a.sh"}, kept,
       told + "; it keeps the tabs that are data, as it began (without --every-tab)\n"},
      {"data-tabs: kept\n", {"-cq", "--every-tab", "a.sh"}, kept,
       told + "; it keeps the tabs that are data, as it began (without --every-tab)\n"},
      {"", {"-cq", "a.sh"}, every, told + "; it converts every tab, as it began (--every-tab)\n"},
      {"data-tabs: kept\n", {"-c", "a.sh"}, kept, told + "\n"},
      {"", {"-c", "--every-tab", "a.sh"}, every, told + "\n"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.tabsLine) + c.arguments[0] + " " + c.arguments[1]);
    TempDir dir;
    LeaveUnfinished(dir, script, c.tabsLine, "a.sh");
    const Outcome outcome = RunPiped(dir.path(), c.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "a.sh"), c.out);
    EXPECT_EQ(ReadFile(dir / "a.bak"), script);
    EXPECT_FALSE(Exists(dir / ".a.bak.blankfill-unfinished"));
    EXPECT_EQ(outcome.err, c.err);
  }
  // --verbose tells of the data tabs the file kept by its record's choice,
  // and of none where the record converted every tab.
  for (const char* line : {"data-tabs: kept\n", ""}) {
    TempDir dir;
    LeaveUnfinished(dir, script, line, "a.sh");
    const std::vector<std::string> arguments =
        *line ? std::vector<std::string>{"-cv", "--every-tab", "a.sh"}
              : std::vector<std::string>{"-cv", "a.sh"};
    const Outcome outcome = RunPiped(dir.path(), arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("kept 1 tab of a.sh that is data") != std::string::npos, *line != 0)
        << outcome.out;
    EXPECT_NE(outcome.out.find("converted a.sh\n"), std::string::npos) << outcome.out;
  }
  // With a rule too: the rule and the data tabs of the record.
  {
    TempDir dir;
    LeaveUnfinished(dir, script, "rule: tab-stops 8\ndata-tabs: kept\n", "a.sh");
    const Outcome outcome = RunPiped(dir.path(), {"-cq", "--every-tab", "a.sh"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "a.sh"), "#!/bin/sh\n" + std::string(8, ' ') + "echo 'a\tb'\n");
    EXPECT_EQ(outcome.err, told + ", by the rule it began with (--tab-stops 8), not --spaces 2; it "
                                  "keeps the tabs that are data, as it began (without --every-tab)\n");
  }
  // No lexer: the same either way, and nothing said of it.
  for (const char* line : {"", "data-tabs: kept\n"})
    for (const char* options : {"-cq", "-cq --every-tab"}) {
      SCOPED_TRACE(std::string(line) + options);
      TempDir dir;
      LeaveUnfinished(dir, "a\tb", line);
      std::vector<std::string> arguments{"-cq", "a.txt"};
      if (std::string(options).find("--every-tab") != std::string::npos)
        arguments.insert(arguments.begin() + 1, "--every-tab");
      const Outcome outcome = RunPiped(dir.path(), arguments);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(ReadFile(dir / "a.txt"), "a  b");
      EXPECT_EQ(outcome.err, "");
    }
}

// The program killed at moments spread over a batch of many files, then run
// again with the same command, with backups and without: every original
// kept at the kill (a file changed only with a record that keeps it),
// every file converted after, with its own time to the nanosecond, and
// nothing of the batch's left.
TEST(Convert, TheSameCommandFinishesABatchThatWasKilled) {
  constexpr int kFiles = 300;
  const std::string original = "\tone\n\t\ttwo\n" + std::string(3000, 'x') + "\t\n";
  const std::string converted = "  one\n    two\n" + std::string(3000, 'x') + "  \n";
  const auto nameOf = [](int i) { return "f" + std::to_string(i); };
  const auto timeOf = [](int i) {
    return platform::FileTime{kTime.seconds + i, (kTime.nanoseconds + 7919 * i) % 1'000'000'000};
  };
  const auto layOut = [&](const TempDir& dir) {
    for (int i = 0; i < kFiles; ++i) {
      WriteFile(dir / (nameOf(i) + ".txt"), original);
      SetMtime(dir / (nameOf(i) + ".txt"), timeOf(i));
    }
  };
  std::vector<std::string> environment = NoDisplay();
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "backups kept" : "no backup");
    std::vector<std::string> arguments{"--convert"};
    if (!backups) arguments.push_back("--no-backup");
    for (int i = 0; i < kFiles; ++i) arguments.push_back(nameOf(i) + ".txt");
    // The record that keeps a file's original while it is rewritten.
    const auto recordOf = [&](int i) {
      return backups ? "." + nameOf(i) + ".bak.blankfill-unfinished"
                     : ".." + nameOf(i) + ".txt.blankfill-backup.blankfill-unfinished";
    };
    // How long the whole batch takes here, so that the kills fall over all of it.
    double whole = 0;
    {
      TempDir dir;
      layOut(dir);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(RunPiped(dir.path(), arguments).status, 0);
      whole = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    for (const double share : {0.05, 0.25, 0.45, 0.65, 0.85, 0.95}) {
      const int delayMs = static_cast<int>(whole * share);
      SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
      TempDir dir;
      layOut(dir);
      std::set<std::string> names = dir.Names();
      std::vector<std::string> argv = arguments;
      argv.insert(argv.begin(), BLANKFILL_PROGRAM);
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::execve(BLANKFILL_PROGRAM, Pointers(argv).data(), Pointers(environment).data());
        ::_exit(127);
      }
      ::usleep(static_cast<useconds_t>(delayMs) * 1000);
      ::kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);

      int done = 0, recorded = 0;
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = nameOf(i);
        const std::string now = ReadFile(dir / (name + ".txt"));
        done += now == converted;
        recorded += Exists(dir / recordOf(i));
        if (now != original) {
          ASSERT_TRUE(now == converted || Exists(dir / recordOf(i)))
              << name << " changed with no record to keep its original";
          if (backups) {
            ASSERT_TRUE(ReadFile(dir / (name + ".bak")) == original) << name;
          }
        }
      }
      std::printf("killed after %d of %.0f ms (%s): %d of %d files rewritten, %d records\n", delayMs,
                  whole, backups ? "backups" : "no backup", done, kFiles, recorded);

      const Outcome again = RunPiped(dir.path(), arguments);
      EXPECT_EQ(again.status, 0) << again.err;
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = nameOf(i);
        ASSERT_TRUE(ReadFile(dir / (name + ".txt")) == converted) << name;
        ASSERT_EQ(Mtime(dir / (name + ".txt")), timeOf(i)) << name;
        ASSERT_FALSE(Exists(dir / recordOf(i))) << name;
        if (backups) names.insert(name + ".bak");
      }
      // A backup's copy cut short by the kill leaves its temporary file,
      // ".NAME.bak." and six characters, as the manual says.
      std::set<std::string> left = dir.Names();
      std::erase_if(left, [&](const std::string& name) {
        return backups && std::regex_match(name, std::regex("\\.f[0-9]+\\.bak\\.[A-Za-z0-9]{6}"));
      });
      EXPECT_EQ(left, names);
    }
  }
}

// On a terminal: one line, redrawn in place (carriage returns, no new
// lines), with the files and bytes done of all, and cleared at the end.
// Not in a pipe, nor with --quiet.
TEST(Convert, AProgressLineOnATerminalOnly) {
  TempDir dir;
  std::vector<std::string> arguments{"-c"};
  for (int i = 0; i < 3; ++i) {
    WriteFile(dir / ("f" + std::to_string(i) + ".txt"), std::string(1000, '\t'));
    arguments.push_back("f" + std::to_string(i) + ".txt");
  }
  const Outcome terminal = RunOnTerminal(dir.path(), arguments);
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.err.find("\r0/3 files  0 B/2.9 KiB  0%"), std::string::npos) << terminal.err;
  EXPECT_EQ(terminal.err.find('\n'), std::string::npos) << terminal.err;
  ASSERT_GE(terminal.err.size(), 2u);
  EXPECT_EQ(terminal.err.back(), '\r');
  const std::size_t clear = terminal.err.rfind('\r', terminal.err.size() - 2);
  ASSERT_NE(clear, std::string::npos);
  const std::string blanks = terminal.err.substr(clear + 1, terminal.err.size() - clear - 2);
  EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << "the line is not cleared: " << terminal.err;
  EXPECT_FALSE(blanks.empty());
  EXPECT_EQ(ReadFile(dir / "f2.txt"), std::string(2000, ' '));

  // The files of a folder are counted as the walk finds them.
  MakeFolder(dir / "tree");
  for (int i = 0; i < 3; ++i) WriteFile(dir / ("tree/g" + std::to_string(i) + ".txt"), std::string(1000, '\t'));
  const Outcome walked = RunOnTerminal(dir.path(), {"-c", "tree"});
  EXPECT_EQ(walked.status, 0);
  EXPECT_NE(walked.err.find("\r0/3 files  0 B/2.9 KiB  0%"), std::string::npos) << walked.err;

  // An error on a terminal takes the line's place, on a line of its own.
  const Outcome failed = RunOnTerminal(dir.path(), {"-c", "missing.txt", "f0.txt"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("\rblankfill: Cannot make the backup \"missing.bak\""), std::string::npos)
      << failed.err;

  const Outcome quiet = RunOnTerminal(dir.path(), {"-cq", "f0.txt"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");

  const Outcome piped = RunPiped(dir.path(), arguments);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "");
}

// Each name below `folder` with what a write would change: its inode, its
// modification and change times to the nanosecond, its content (or a
// link's target). Links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
    std::string facts = std::to_string(status.st_ino) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec) + " " + std::to_string(status.st_ctim.tv_sec) +
                        "." + std::to_string(status.st_ctim.tv_nsec) + " ";
    if (S_ISREG(status.st_mode)) facts += ReadFile(entry.path());
    if (S_ISLNK(status.st_mode)) facts += std::filesystem::read_symlink(entry.path()).string();
    state[entry.path().lexically_relative(folder).string()] = facts;
  }
  return state;
}

// A small tree of each kind of file the walk meets.
void LayOutTree(const std::string& root) {
  for (const char* folder : {"src", "src/deep", ".hidden"}) MakeFolder(root + "/" + folder);
  WriteFile(root + "/src/a.c", "int\tx;\n");
  WriteFile(root + "/src/deep/b.c", "\tb\n");
  WriteFile(root + "/src/clean.c", "no tabs\n");
  WriteFile(root + "/src/Makefile", "all:\n\techo\n");
  WriteFile(root + "/src/table.tsv", "a\tb\n");
  WriteFile(root + "/src/program.bin", std::string("\x7f" "ELF\0\t", 6));
  WriteFile(root + "/src/image.h", std::string("\x7f" "ELF\0\t", 6));
  WriteFile(root + "/.hidden/h.c", "\th\n");
  WriteFile(root + "/outside.c", "\to\n");
  EXPECT_EQ(::symlink("../outside.c", (root + "/src/link.c").c_str()), 0);
}

// --check and --diff: the exit status, what is said where, and nothing
// written, on named files and on a tree.
TEST(Check, ExitStatusAndWhatIsTold) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* out;  // all of standard output
    const char* err;  // a regular expression for standard error ("": nothing)
  } cases[] = {
      {"nothing would change", {"--check", "src/clean.c", "src/Makefile"}, 0, "", ""},
      {"named files", {"--check", "src/a.c", "src/clean.c", "outside.c"}, 1, "src/a.c\noutside.c\n", ""},
      {"a tree, in the walk's order", {"--check", "."}, 1, "outside.c\nsrc/a.c\nsrc/deep/b.c\n", ""},
      {"a folder below", {"--check", "src/deep"}, 1, "src/deep/b.c\n", ""},
      {"--all-files", {"--check", "--all-files", "src"}, 1,
       "src/Makefile\nsrc/a.c\nsrc/table.tsv\nsrc/deep/b.c\n", ""},
      {"verbose", {"--check", "-v", "src"}, 1, "src/a.c\nsrc/deep/b.c\n",
       "^blankfill: kept src/Makefile \\(its tabs are make syntax\\)\n"
       "blankfill: unchanged src/clean.c \\(no tabs\\)\n"
       "blankfill: kept src/image.h \\(it looks binary\\)\n"
       "blankfill: skipped src/link.c \\(a symbolic link, not followed\\)\n"
       "blankfill: kept src/program.bin \\(an extension of no format whose tabs blankfill knows\\)\n"
       "blankfill: kept src/table.tsv \\(its tabs separate values\\)\n$"},
      {"a named binary file", {"--check", "src/program.bin"}, 0, "",
       "^blankfill: \"src/program.bin\" looks binary .*--binary checks it too\n$"},
      {"a named binary file, --binary", {"--check", "--binary", "src/program.bin"}, 1,
       "src/program.bin\n", ""},
      {"a missing file", {"--check", "src/a.c", "missing.c"}, 2, "src/a.c\n",
       "^blankfill: cannot read \"missing.c\": No such file or directory\n$"},
      {"a FIFO", {"--check", "fifo"}, 2, "", "cannot read \"fifo\""},
      {"a diff", {"--diff", "src/deep"}, 1,
       "diff --git a/src/deep/b.c b/src/deep/b.c\n--- a/src/deep/b.c\n+++ b/src/deep/b.c\n"
       "@@ -1 +1 @@\n-\tb\n+  b\n", ""},
      {"no diff", {"--diff", "src/clean.c"}, 0, "", ""},
      {"--check with --convert", {"--check", "-c", "src/a.c"}, 2, "", "does not go with --convert"},
      {"--diff with no file", {"--diff"}, 2, "", "^blankfill: --diff needs at least one file\n"},
      {"--all-files alone", {"--all-files", "a"}, 2, "", "--all-files works only with"},
  };
  TempDir dir;
  LayOutTree(dir.path());
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const auto before = Snapshot(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = RunPiped(dir.path(), c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    if (*c.err == 0)
      EXPECT_EQ(outcome.err, "");
    else
      EXPECT_TRUE(std::regex_search(outcome.err, std::regex(c.err))) << "standard error: " << outcome.err;
    ASSERT_EQ(Snapshot(dir.path()), before) << "something was written";
  }
}

// What --diff prints, applied by git apply and by patch -p1, makes of each
// file just what --convert makes of it, by each rule: lines without an
// end, CR LF lines, changes near and far from each other, names with a
// space and a quote; and --check names just the files that change.
TEST(Diff, AppliedByGitAndByPatchItMakesWhatConvertMakes) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += (i % 9 == 0 ? "\tline " : "line\t") + std::to_string(i) + "\n";
  const std::map<std::string, std::string> files = {
      {"many.c", many},
      {"no-end.c", "first\n\tlast without an end"},
      {"only-end.c", "\t"},
      {"crlf.txt", "one\r\n\ttwo\r\nthree\r\n"},
      {"with space.c", "ab\tc\n"},
      {"quote\"d.c", "x\t\"\"\n"},
      {"sub/deep.c", "x\n\n\ty\n"},
      {"clean.c", "nothing\n"},
      {"Makefile", "all:\n\ttrue\n"},
  };
  const struct {
    const char* what;
    std::vector<std::string> rule;
    const char* checked;  // what --check prints
    const char* wide;     // what --diff says of the UTF-16 file
  } rules[] = {
      {"two spaces", {}, "crlf.txt\nmany.c\nno-end.c\nonly-end.c\n\"quote\\\"d.c\"\nwide.txt\nwith space.c\nsub/deep.c\n",
       "blankfill: \"wide.txt\" would change; it is UTF-16LE text, which a text diff cannot show\n"},
      {"tab stops", {"-t", "4"}, "crlf.txt\nmany.c\nno-end.c\nonly-end.c\n\"quote\\\"d.c\"\nwide.txt\nwith space.c\nsub/deep.c\n",
       "blankfill: \"wide.txt\" would change; it is UTF-16LE text, which a text diff cannot show\n"},
      {"a tab list", {"-t", "3,5,+4"}, "crlf.txt\nmany.c\nno-end.c\nonly-end.c\n\"quote\\\"d.c\"\nwide.txt\nwith space.c\nsub/deep.c\n",
       "blankfill: \"wide.txt\" would change; it is UTF-16LE text, which a text diff cannot show\n"},
      {"leading tabs only", {"--initial", "--spaces", "3"},
       "crlf.txt\nmany.c\nno-end.c\nonly-end.c\nsub/deep.c\n", ""},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    for (const char* copy : {"original", "by-git", "by-patch", "by-convert"}) {
      MakeFolder(dir / copy);
      MakeFolder(dir / copy + "/sub");
      for (const auto& [name, content] : files) WriteFile(dir / copy + "/" + name, content);
    }
    WriteFile(dir / "original/wide.txt", std::string("\xff\xfe" "a\0\t\0", 6));
    const auto with = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin() + 1, r.rule.begin(), r.rule.end());
      return arguments;
    };

    const Outcome diff = RunPiped(dir / "original", with({"--diff", "."}));
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(diff.err, r.wide);
    WriteFile(dir / "changes.patch", diff.out);
    const Outcome check = RunPiped(dir / "original", with({"--check", "."}));
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, r.checked);
    // The same names as they are, each ended by a zero byte.
    const Outcome listed = RunPiped(dir / "original", with({"--check", "-z", "."}));
    EXPECT_EQ(listed.status, 1);
    const std::string names = std::string(1, '\0') + listed.out;

    ASSERT_EQ(RunProgram(dir / "by-git", "git", {"init", "-q"}).status, 0);
    const Outcome git = RunProgram(dir / "by-git", "git", {"apply", "--whitespace=nowarn", dir / "changes.patch"});
    EXPECT_EQ(git.status, 0) << git.err;
    const Outcome patch = RunProgram(dir / "by-patch", "patch", {"-p1", "-s", "-i", dir / "changes.patch"});
    EXPECT_EQ(patch.status, 0) << patch.out << patch.err;
    const Outcome convert = RunPiped(dir / "by-convert", with({"--convert", "."}));
    EXPECT_EQ(convert.status, 0) << convert.err;
    for (const auto& [name, content] : files) {
      SCOPED_TRACE(name);
      const std::string converted = ReadFile(dir / "by-convert/" + name);
      EXPECT_EQ(ReadFile(dir / "by-git/" + name), converted);
      EXPECT_EQ(ReadFile(dir / "by-patch/" + name), converted);
      const bool changed = names.find('\0' + name + '\0') != std::string::npos;
      EXPECT_EQ(converted != content, changed);
    }
  }
}

// A tree converted: the files with tabs, and nothing else: a makefile, a
// *.tsv file, a binary file, a file of no known format, a hidden folder and a link's target keep
// their inode, times and content, with -v telling of each.
TEST(Convert, ATreeIsWalked) {
  TempDir dir;
  LayOutTree(dir.path());
  const auto before = Snapshot(dir.path());
  const Outcome outcome = RunPiped(dir.path(), {"-cv", "src"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  for (const char* line : {"converted src/a.c\n", "converted src/deep/b.c\n",
                           "kept src/Makefile (its tabs are make syntax)\n",
                           "kept src/table.tsv (its tabs separate values)\n",
                           "kept src/image.h (it looks binary)\n",
                           "kept src/program.bin (an extension of no format whose tabs blankfill knows)\n",
                           "skipped src/link.c (a symbolic link, not followed)\n"})
    EXPECT_NE(outcome.out.find(line), std::string::npos) << line << " is not in:\n" << outcome.out;
  EXPECT_EQ(ReadFile(dir / "src/a.c"), "int  x;\n");
  EXPECT_EQ(ReadFile(dir / "src/deep/b.c"), "  b\n");
  const auto after = Snapshot(dir.path());
  for (const char* name : {"src/Makefile", "src/table.tsv", "src/program.bin", "src/image.h", "src/link.c",
                           "outside.c", ".hidden/h.c"})
    EXPECT_EQ(after.count(name) ? after.at(name) : "gone", before.at(name)) << name;
  for (const char* name : {"src/Makefile.bak", "src/table.bak", "src/program.bak", "src/link.bak"})
    EXPECT_EQ(after.count(name), 0u) << name;

  // A file named is taken as named: a hidden one is converted.
  EXPECT_EQ(RunPiped(dir.path(), {"-c", ".hidden/h.c"}).status, 0);
  EXPECT_EQ(ReadFile(dir / ".hidden/h.c"), "  h\n");
}

// The lines of `text`, each without its "\n".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The files of a walk whose tabs blankfill cannot read keep them, as the
// test suites of real projects need (pr's expected pages, xargs' inputs, a
// shell script sourced without a "#!" line, a processor's expected pages, a
// text that a test includes); the others are converted. -v names each kept
// file with its reason, --check and --diff say nothing of it; a file named
// is converted as asked, unless --walk-rules, and --all-files takes all.
TEST(Convert, AWalkConvertsOnlyTheFormatsItKnows) {
  const std::vector<std::pair<std::string, bool>> files = {  // path, converted by a walk
      {"src/a.c", true},          {"README", true},            {"doc/notes.txt", true},
      {"tests/run.sh", true},     {"script", true},            {"ChangeLog", true},
      {"tests/pr/3a2l17-FF", false}, {"tests/quoted-filenames", false}, {"inputs/a.xi", false},
      {"xargs.gnu/a.xo", false},  {"test/include_literal.txt", false}, {"expected/page.tex", false},
      {"cases/a.text", false},    {"tests/page.html", false},  {"testdata/fixture.go", false},
      {"tools/sum.el", false},    {"doc/page.html", true},
  };
  TempDir dir;
  for (const char* folder : {"src", "doc", "tests", "tests/pr", "inputs", "xargs.gnu", "test", "expected",
                             "cases", "testdata", "tools"})
    MakeFolder(dir / folder);
  const auto content = [](const std::string& path) {
    return path == "script" ? std::string("#!/bin/sh\n\techo\n") : std::string("x\ty\n");
  };
  for (const auto& [path, converted] : files) WriteFile(dir / path, content(path));
  std::string changed;
  for (const auto& [path, converted] : files)
    if (converted) changed += path + "\n";

  // --check names just those a walk converts (in any order: git or not).
  Outcome check = RunPiped(dir.path(), {"--check", "."});
  EXPECT_EQ(check.status, 1);
  std::vector<std::string> listed = SplitLines(check.out), expected = SplitLines(changed);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(check.err, "");
  // --diff shows nothing of the others either.
  const Outcome diff = RunPiped(dir.path(), {"--diff", "tests", "inputs", "expected"});
  EXPECT_EQ(diff.out.find("3a2l17"), std::string::npos);
  EXPECT_NE(diff.out.find("tests/run.sh"), std::string::npos);
  // --all-files: every one.
  check = RunPiped(dir.path(), {"--check", "--all-files", "."});
  EXPECT_EQ(SplitLines(check.out).size(), files.size());
  // Named: converted as asked; with --walk-rules, as the walk takes it.
  check = RunPiped(dir.path(), {"--check", "tests/pr/3a2l17-FF", "inputs/a.xi", "src/a.c"});
  EXPECT_EQ(check.out, "tests/pr/3a2l17-FF\ninputs/a.xi\nsrc/a.c\n");
  check = RunPiped(dir.path(), {"--check", "--walk-rules", "tests/pr/3a2l17-FF", "inputs/a.xi", "src/a.c",
                                "testdata/fixture.go", "script"});
  EXPECT_EQ(check.out, "src/a.c\nscript\n");

  const Outcome convert = RunPiped(dir.path(), {"-cv", "--no-backup", "."});
  EXPECT_EQ(convert.status, 0) << convert.err;
  for (const auto& [path, converted] : files) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadFile(dir / path) == content(path), !converted);
  }
  for (const char* line : {"kept tests/pr/3a2l17-FF (no name or extension of a known format, and no #! line)",
                           "kept inputs/a.xi (an extension of no format whose tabs blankfill knows)",
                           "kept test/include_literal.txt (a plain text in a folder of tests, likely a "
                           "test's data)",
                           "kept testdata/fixture.go (it lies in a folder of test data)",
                           "kept tools/sum.el (an extension of no format whose tabs blankfill knows)",
                           "converted README", "converted script"})
    EXPECT_NE(convert.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << convert.out;
}

// A project's own say, in a real work tree: .gitattributes (blankfill's
// attribute both ways, binary), --exclude and --include, on a walk and on
// the files pre-commit names (--walk-rules), from the work tree's top.
TEST(Convert, GitAttributesAndPatterns) {
  TempDir dir;
  ASSERT_EQ(RunProgram(dir.path(), "git", {"init", "-q"}).status, 0);
  for (const char* folder : {"src", "regression", "regression/standard", "vendor", "data"}) MakeFolder(dir / folder);
  WriteFile(dir / ".gitattributes", "regression/** -blankfill\ndata/*.xo blankfill\n*.bin binary\n");
  for (const char* file : {"src/a.c", "src/b.h", "regression/standard/c.c", "vendor/d.c", "data/e.xo",
                           "data/f.xo", "data/g.bin"})
    WriteFile(dir / file, "\tx\n");
  // pre-commit's hook: the files named, each as the walk would take it.
  Outcome check = RunPiped(dir.path(), {"--check", "--walk-rules", "src/a.c", "regression/standard/c.c",
                                        "data/e.xo", "data/g.bin", "./src/b.h"});
  EXPECT_EQ(check.out, "src/a.c\ndata/e.xo\n./src/b.h\n");
  EXPECT_EQ(check.status, 1);
  // Many named, more than are asked of git at a time, a folder among them.
  std::vector<std::string> many{"--check", "--walk-rules"};
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = (i % 3 ? "src/n" : "regression/n") + std::to_string(i) + ".c";
    WriteFile(dir / name, "\tx\n");
    many.push_back(name);
    if (i % 3) expected += name + "\n";
    if (i == 150) {
      many.push_back("data");
      expected += "data/e.xo\ndata/f.xo\n";
    }
  }
  check = RunPiped(dir.path(), many);
  EXPECT_EQ(check.out, expected);
  EXPECT_EQ(check.err, "");
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(RunProgram(dir.path(), "rm", {(i % 3 ? "src/n" : "regression/n") + std::to_string(i) + ".c"}).status, 0);
  // Without it, a file named is converted as asked.
  check = RunPiped(dir.path(), {"--check", "regression/standard/c.c"});
  EXPECT_EQ(check.out, "regression/standard/c.c\n");
  // --exclude holds for a walk and for the files named alike.
  check = RunPiped(dir.path(), {"--check", "--exclude", "vendor", "--exclude", "*.h", "."});
  std::vector<std::string> listed = SplitLines(check.out);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"data/e.xo", "data/f.xo", "src/a.c"}));
  check = RunPiped(dir.path(), {"--check", "-v", "--exclude", "src/", "src/a.c", "vendor/d.c"});
  EXPECT_EQ(check.out, "vendor/d.c\n");
  EXPECT_NE(check.err.find("kept src/a.c (it matches --exclude)"), std::string::npos) << check.err;
  check = RunPiped(dir.path(), {"--check", "--include", "src/**", "--include", "*.xo", "."});
  listed = SplitLines(check.out);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"data/e.xo", "data/f.xo", "src/a.c", "src/b.h"}));
  // The same outside a work tree: the patterns without git.
  ASSERT_EQ(RunProgram(dir.path(), "rm", {"-rf", ".git", ".gitattributes"}).status, 0);
  check = RunPiped(dir.path(), {"--check", "--exclude", "regression/", "--exclude", "vendor/*.c", "."});
  listed = SplitLines(check.out);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"src/a.c", "src/b.h"}));
  // Converted by the walk: the attributes' say kept the fixture.
  ASSERT_EQ(RunProgram(dir.path(), "git", {"init", "-q"}).status, 0);
  WriteFile(dir / ".gitattributes", "regression/** -blankfill\n");
  const Outcome convert = RunPiped(dir.path(), {"-cv", "--no-backup", "."});
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(ReadFile(dir / "regression/standard/c.c"), "\tx\n");
  EXPECT_EQ(ReadFile(dir / "src/a.c"), "  x\n");
  EXPECT_NE(convert.out.find("kept regression/standard/c.c (.gitattributes: -blankfill)\n"), std::string::npos)
      << convert.out;
}

// Files whose backups would be one, with a whole folder between them: the
// later is refused, before anything of it changes, and the earlier's
// original stays in the backup.
TEST(Convert, ABackupTakenInAnEarlierBatchIsNotReplaced) {
  TempDir dir;
  MakeFolder(dir / "many");
  for (int i = 0; i < 2100; ++i) WriteFile(dir / ("many/f" + std::to_string(i) + ".txt"), "\t");
  WriteFile(dir / "a.c", "a.c\t");
  WriteFile(dir / "a.h", "a.h\t");
  const Outcome outcome = RunPiped(dir.path(), {"-c", "a.c", "many", "a.h"});
  EXPECT_EQ(outcome.status, 1);
  // Refused by the batch itself when both fall in one batch, else before it.
  EXPECT_TRUE(std::regex_search(outcome.err, std::regex("^blankfill: \"a\\.h\" was not converted: its "
                                                          "backup .*\"a\\.bak\".*--no-backup")))
      << outcome.err;
  EXPECT_EQ(ReadFile(dir / "a.bak"), "a.c\t");
  EXPECT_EQ(ReadFile(dir / "a.c"), "a.c  ");
  EXPECT_EQ(ReadFile(dir / "a.h"), "a.h\t");
  EXPECT_EQ(ReadFile(dir / "many/f2099.txt"), "  ");
}

// A project's .editorconfig, on a real tree: each file by its section's
// tab stops, one whose section says indent_style = tab kept and told, the
// command line's own rule and --no-editorconfig above it; --diff, applied
// by git, makes what --convert makes, and --check names those files.
TEST(EditorConfig, EachFileOfATreeTakesItsSectionsRule) {
  const std::map<std::string, std::string> files = {
      {".editorconfig", "root = true\n[*.c]\ntab_width = 8\n[*.py]\nindent_size = 4\n"
                        "[scripts/**]\nindent_style = tab\n"},
      {"a.c", "ab\tc\n"},
      {"b.py", "\tx\n\t\ty\n"},
      {"notes.txt", "a\tb\n"},
      {"scripts/run.sh", "\techo\n"},
      {"Makefile", "all:\n\ttrue\n"},
  };
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::map<std::string, std::string> converted;  // the files that change, as they come out
  } ways[] = {
      {"its .editorconfig", {},
       {{"a.c", "ab      c\n"}, {"b.py", "    x\n        y\n"}, {"notes.txt", "a  b\n"}}},
      {"a rule given", {"--spaces", "1"},
       {{"a.c", "ab c\n"}, {"b.py", " x\n  y\n"}, {"notes.txt", "a b\n"}}},
      {"--no-editorconfig", {"--no-editorconfig"},
       // Python by its own tab stops of 8.
       {{"a.c", "ab  c\n"}, {"b.py", "        x\n                y\n"}, {"notes.txt", "a  b\n"},
        {"scripts/run.sh", "  echo\n"}}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    TempDir dir;
    for (const char* copy : {"original", "by-git", "by-convert"}) {
      MakeFolder(dir / copy);
      MakeFolder(dir / copy + "/scripts");
      for (const auto& [name, content] : files) WriteFile(dir / copy + "/" + name, content);
    }
    const auto with = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin() + 1, way.options.begin(), way.options.end());
      return arguments;
    };
    std::string checked;
    for (const char* name : {"a.c", "b.py", "notes.txt", "scripts/run.sh"})
      if (way.converted.count(name)) checked += std::string(name) + "\n";
    const Outcome check = RunPiped(dir / "original", with({"--check", "."}));
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(check.out, checked);
    const Outcome diff = RunPiped(dir / "original", with({"--diff", "."}));
    EXPECT_EQ(diff.status, 1) << diff.err;
    WriteFile(dir / "changes.patch", diff.out);
    ASSERT_EQ(RunProgram(dir / "by-git", "git", {"init", "-q"}).status, 0);
    const Outcome git = RunProgram(dir / "by-git", "git", {"apply", "--whitespace=nowarn", dir / "changes.patch"});
    EXPECT_EQ(git.status, 0) << git.err;

    const Outcome convert = RunPiped(dir / "by-convert", with({"-cv", "--no-backup", "."}));
    EXPECT_EQ(convert.status, 0) << convert.err;
    const bool styleKept = !way.converted.count("scripts/run.sh");
    EXPECT_EQ(convert.out.find("kept scripts/run.sh (.editorconfig: indent_style = tab)\n") !=
                  std::string::npos,
              styleKept)
        << convert.out;
    EXPECT_NE(convert.out.find("kept Makefile (its tabs are make syntax)\n"), std::string::npos);
    for (const auto& [name, content] : files) {
      SCOPED_TRACE(name);
      const auto changed = way.converted.find(name);
      const std::string expected = changed != way.converted.end() ? changed->second : content;
      EXPECT_EQ(ReadFile(dir / "by-convert/" + name), expected);
      EXPECT_EQ(ReadFile(dir / "by-git/" + name), expected);
    }
  }
  // A file named is kept as one found: its project says so.
  TempDir dir;
  MakeFolder(dir / "scripts");
  for (const auto& [name, content] : files) WriteFile(dir / name, content);
  const Outcome named = RunPiped(dir.path(), {"-cv", "scripts/run.sh", "a.c"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "kept scripts/run.sh (.editorconfig: indent_style = tab)\nconverted a.c\n");
  EXPECT_EQ(ReadFile(dir / "scripts/run.sh"), "\techo\n");
  EXPECT_FALSE(Exists(dir / "scripts/run.bak"));
}

// A conversion cut short is finished by the rule its record holds, not by
// the one its .editorconfig gives now (told even under --quiet), and
// silently where the two agree.
TEST(EditorConfig, AnUnfinishedConversionIsFinishedByItsRecordsRule) {
  for (const char* width : {"8", "4"}) {
    SCOPED_TRACE(std::string("tab_width = ") + width);
    TempDir dir;
    WriteFile(dir / ".editorconfig", std::string("root = true\n[*.txt]\ntab_width = ") + width + "\n");
    LeaveUnfinished(dir, "ab\tc\toriginal", "rule: tab-stops 4\n");
    const Outcome outcome = RunPiped(dir.path(), {"-cq", "a.txt"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "ab  c   original");
    EXPECT_FALSE(Exists(dir / ".a.bak.blankfill-unfinished"));
    EXPECT_EQ(outcome.err,
              std::string(width) == "4"
                  ? ""
                  : "blankfill: the last conversion of \"a.txt\" did not finish; finishing it from "
                    "its backup \"a.bak\", which holds the original content, by the rule it began "
                    "with (--tab-stops 4), not --tab-stops 8\n");
  }
}

// Names that could split a list or drive a terminal, through each output:
// --check's list (quoted as git quotes a path; with -z as they are, ended by
// a zero byte), in a plain folder and in a git work tree, -v of --check and
// of --convert, the messages of the command line and of the core, and
// --diff's headers, which are git's own (git diff as the oracle).
TEST(Names, PrintedSoThatTheyCannotSplitAListOrDriveATerminal) {
  const struct {
    std::string name;
    std::string listed;  // as --check lists it
    bool gitQuotesAll;   // bytes beyond ASCII that git prints raw with core.quotePath=false
  } cases[] = {
      {"plain.txt", "plain.txt", false},
      {"\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt", false},
      {"x\ny.txt", "\"x\\ny.txt\"", false},
      {"esc\x1b[31mred.txt", "\"esc\\033[31mred.txt\"", false},
      {"say \"hi\".txt", "\"say \\\"hi\\\".txt\"", false},
      {"back\\slash.txt", "\"back\\\\slash.txt\"", false},
      {"tab\there.txt", "\"tab\\there.txt\"", false},
      {"\xff.txt", "\"\\377.txt\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name [" + c.name + "]");
    // In a message a name is always between quotes.
    const std::string quoted = c.listed == c.name ? "\"" + c.name + "\"" : c.listed;
    TempDir dir;
    for (const char* folder : {"plain", "repo", "clean", "binary"}) MakeFolder(dir / folder);
    WriteFile(dir / "plain/" + c.name, "a\tb\n");
    WriteFile(dir / "repo/" + c.name, "a\tb\n");
    WriteFile(dir / "clean/" + c.name, "no tabs\n");
    WriteFile(dir / "binary/" + c.name, std::string("a\0\tb", 4));
    ASSERT_EQ(RunProgram(dir / "repo", "git", {"init", "-q"}).status, 0);

    for (const char* folder : {"plain", "repo"}) {
      SCOPED_TRACE(folder);
      const Outcome check = RunPiped(dir / folder, {"--check", "."});
      EXPECT_EQ(check.status, 1) << check.err;
      EXPECT_EQ(check.out, c.listed + "\n");
      EXPECT_EQ(check.err, "");
      const Outcome nul = RunPiped(dir / folder, {"--check", "-z", "."});
      EXPECT_EQ(nul.status, 1) << nul.err;
      EXPECT_EQ(nul.out, c.name + '\0');
    }
    const Outcome verbose = RunPiped(dir / "clean", {"--check", "-v", "."});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.err, "blankfill: unchanged " + c.listed + " (no tabs)\n");

    // Named, a binary file is refused with a message that names it.
    const Outcome binaryCheck = RunPiped(dir / "binary", {"--check", c.name});
    EXPECT_EQ(binaryCheck.err, "blankfill: " + quoted +
                                   " looks binary (a zero byte near its start, and no byte-order "
                                   "mark); --binary checks it too\n");
    const Outcome binaryConvert = RunPiped(dir / "binary", {"--convert", c.name});
    EXPECT_EQ(binaryConvert.status, 1);
    EXPECT_EQ(binaryConvert.err, "blankfill: " + quoted +
                                     " looks binary (a zero byte near its start, and no byte-order "
                                     "mark) and was left as it is; --binary converts it anyway\n");
    // A message of the core's: a file that is no regular file.
    ASSERT_EQ(::mkfifo((dir / "fifo-" + c.name).c_str(), 0644), 0);
    const Outcome fifo = RunPiped(dir.path(), {"--convert", "fifo-" + c.name});
    EXPECT_EQ(fifo.status, 1);
    const std::string fifoQuoted = "\"fifo-" + quoted.substr(1);
    EXPECT_EQ(fifo.err, "blankfill: " + fifoQuoted + " is not a regular file, so it cannot be converted\n");

    // --diff names the file as git diff does, a/ and b/ within the quotes.
    const Outcome diff = RunPiped(dir / "repo", {"--diff", "."});
    EXPECT_EQ(diff.status, 1) << diff.err;
    ASSERT_EQ(RunProgram(dir / "repo", "git", {"add", "."}).status, 0);
    ASSERT_EQ(RunProgram(dir / "repo", "git",
                         {"-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "-qm", "tabs"})
                  .status,
              0);
    WriteFile(dir / "repo/" + c.name, "a  b\n");
    const Outcome git = RunProgram(dir / "repo", "git",
                                   {"-c", c.gitQuotesAll ? "core.quotePath=true" : "core.quotePath=false",
                                    "diff", "--no-color"});
    ASSERT_EQ(git.status, 0) << git.err;
    const auto headers = [](const std::string& patch) {
      std::string kept;
      for (std::size_t at = 0, end; (end = patch.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = patch.substr(at, end - at);
        if (line.rfind("diff --git ", 0) == 0 || line.rfind("--- ", 0) == 0 || line.rfind("+++ ", 0) == 0)
          kept += line + "\n";
      }
      return kept;
    };
    EXPECT_EQ(headers(diff.out), headers(git.out)) << git.out;
    EXPECT_NE(headers(diff.out), "");

    const Outcome convert = RunPiped(dir / "plain", {"--convert", "-v", "."});
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(convert.out, "converted " + c.listed + "\n");
    EXPECT_EQ(ReadFile(dir / "plain/" + c.name), "a  b\n");
  }
}

}  // namespace
}  // namespace blankfill::testing

namespace blankfill::testing {
namespace {

// The lines of `text`.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// clang's tokens of a file: each kind and spelling, without its place.
std::vector<std::string> ClangTokens(const std::string& folder, const std::string& compiler,
                                     const std::string& name) {
  // The dump goes to standard error, large: through standard output, which
  // is read whole first.
  const Outcome dump = RunProgram(
      folder, "sh", {"-c", compiler + " -fsyntax-only -Xclang -dump-tokens " + name + " 2>&1"});
  EXPECT_EQ(dump.status, 0) << dump.out;
  std::vector<std::string> tokens;
  for (std::string line : LinesOf(dump.out)) {
    const std::size_t place = line.rfind("\tLoc=<");
    if (place == std::string::npos) continue;
    line.resize(place);
    line.resize(line.rfind('\t'));  // the flags; a spelling keeps its own tabs
    tokens.push_back(line);
  }
  EXPECT_GT(tokens.size(), 5u);
  return tokens;
}

// Python's tokens of a file, each type and string without its place; the
// whitespace of indentation and the text of comments, which are layout, left out.
std::vector<std::string> PythonTokens(const std::string& folder, const std::string& name) {
  const Outcome dump = RunProgram(folder, "python3", {"-m", "tokenize", name});
  EXPECT_EQ(dump.status, 0) << dump.err;
  std::vector<std::string> tokens;
  const std::regex token(R"(^\d+,\d+-\d+,\d+:\s+(\S+)\s+(.*?)\s*$)");
  for (const std::string& line : LinesOf(dump.out)) {
    std::smatch match;
    if (!std::regex_match(line, match, token)) continue;
    const std::string type = match[1];
    tokens.push_back(type == "INDENT" || type == "COMMENT" ? type : type + " " + match[2].str());
  }
  EXPECT_GT(tokens.size(), 5u);
  return tokens;
}

// Real sources with tabs that are data (in strings, characters, raw
// strings, here-documents, quotes, after a backslash) and tabs of layout:
// the compilers and shells read the converted file as they read the original.
TEST(Languages, CompilersAndShellsReadTheConvertedFileAsTheOriginal) {
  if (!Exists("/usr/bin/clang") || !Exists("/usr/bin/dash")) GTEST_SKIP() << "no clang or dash";
  TempDir dir;
  WriteFile(dir / "a.c",
            "#include <stdio.h>\n"
            "/* a comment\twith a tab */\n"
            "static const char\t*s = \"col1\tcol2\\\"\t\";\n"
            "int\tmain(void) {\n"
            "\tchar\tc = '\t';\t// a tab\tcharacter\n"
            "\tprintf(\"%s%c\\n\",\ts, c);\n"
            "\treturn 0;\n"
            "}\n");
  WriteFile(dir / "b.cpp",
            "#include <string>\n"
            "int\tf() {\n"
            "\tstd::string r = R\"x(raw\t)\" still\t)x\";\n"
            "\tlong n = 1'000'000;\tchar c = '\t';\n"
            "\treturn\tstatic_cast<int>(r.size() + n + c);\n"
            "}\n");
  WriteFile(dir / "c.py",
            "def f():\n"
            "\ts = '''one\ttwo\n"
            "\tthree'''\t# a\tcomment\n"
            "\tif s:\n"
            "\t\treturn \"a\\tb\tc\" + r'\\'\t'\n"
            "\treturn f'{s}\t'\n");
  // Blocks indented by tabs here and by spaces there, as Python 2 allowed:
  // Python counts a tab to the next multiple of 8, and so must the
  // conversion for the blocks to keep their depth.
  WriteFile(dir / "e.py",
            "def f(a):\n"
            "\tif a:\n"
            "\t\tx = 1\n"
            "        else:\n"
            "\t\tx = 2\n"
            "\treturn x\n");
  WriteFile(dir / "d.sh",
            "#!/bin/sh\n"
            "x=a\n"
            "case $x in\n"
            "\t*[\\\\\\\"\\#\\$\\&\\'\\`\\ \\\t]*) echo bad;;\n"
            "\t*)\techo 'ok\there' \"and\tthis\" $(printf 'sub\\tst\t')\n"
            "\t\tcat <<-EOF\n"
            "\t\tstripped\tbody\n"
            "\t\tEOF\n"
            "\t\tcat <<'END'\n"
            "\tkept\tbody\n"
            "END\n"
            "\t\t;;\n"
            "esac\n");
  const std::vector<std::string> c = ClangTokens(dir.path(), "clang", "a.c");
  const std::vector<std::string> cpp = ClangTokens(dir.path(), "clang++", "b.cpp");
  const std::vector<std::string> py = PythonTokens(dir.path(), "c.py");
  const std::vector<std::string> mixed = PythonTokens(dir.path(), "e.py");
  const Outcome shell = RunProgram(dir.path(), "sh", {"d.sh"});
  ASSERT_EQ(shell.status, 0) << shell.err;
  std::map<std::string, std::string> before;
  for (const char* name : {"a.c", "b.cpp", "c.py", "d.sh", "e.py"}) before[name] = ReadFile(dir / name);

  const Outcome convert = RunPiped(dir.path(), {"--convert", "--no-backup", "."});
  ASSERT_EQ(convert.status, 0) << convert.err;
  for (const auto& [name, content] : before) EXPECT_NE(ReadFile(dir / name), content) << name;
  EXPECT_EQ(ClangTokens(dir.path(), "clang", "a.c"), c);
  EXPECT_EQ(ClangTokens(dir.path(), "clang++", "b.cpp"), cpp);
  EXPECT_EQ(PythonTokens(dir.path(), "c.py"), py);
  EXPECT_EQ(PythonTokens(dir.path(), "e.py"), mixed);
  for (const char* parser : {"bash", "dash"}) {
    const Outcome parsed = RunProgram(dir.path(), parser, {"-n", "d.sh"});
    EXPECT_EQ(parsed.status, 0) << parser << ": " << parsed.err;
  }
  const Outcome after = RunProgram(dir.path(), "sh", {"d.sh"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, shell.out);
  // And --every-tab converts the data too, as before.
  for (const auto& [name, content] : before) WriteFile(dir / name, content);
  ASSERT_EQ(RunPiped(dir.path(), {"--convert", "--no-backup", "--every-tab", "."}).status, 0);
  EXPECT_EQ(ReadFile(dir / "d.sh").find('\t'), std::string::npos);
  EXPECT_NE(RunProgram(dir.path(), "sh", {"d.sh"}).out, shell.out);
}

// Each language's own tools as oracles on snippets of the constructs whose
// tabs are data: the shell's parameter expansions, $((...)) and case inside
// $(...); Perl's quote-like operators, format, POD and __DATA__; Ruby's
// here-documents and % literals; a regular expression after a comment and
// a template's hole holding a division; PHP's <pre>; Markdown's code after
// list and block quote markers. Each runs, tokenizes (PPI, Ripper) or
// renders (cmark) the converted file as the original, which did change;
// each is skipped where its tool is missing.
TEST(Languages, EachLanguagesOwnToolsReadTheConvertedFileAsTheOriginal) {
  struct Snippet {
    const char* name;
    const char* text;
    const char* tool;
    std::vector<std::vector<std::string>> commands;
  };
  const std::string ppi =
      // A qw list as its words: its blanks only part them.
      "use PPI; print map { ref($_) . ' ' . ($_->isa('PPI::Token::QuoteLike::Words') ? join(qq{\\x01}, $_->literal) : "
      "$_->content) . ($_->isa('PPI::Token::HereDoc') ? join('', $_->heredoc) : '')"
      " . qq{\\n} } grep { !$_->isa('PPI::Token::Whitespace') && !$_->isa('PPI::Token::Comment') && "
      "!$_->isa('PPI::Token::Pod') } @{ PPI::Document->new($ARGV[0])->find('PPI::Token') }";
  const std::string ripper =
      "require 'ripper'; Ripper.lex(File.read(ARGV[0])).each { |(_, t, s)| puts \"#{t} #{s.inspect}\" unless "
      "%i[on_sp on_comment on_ignored_nl].include?(t) }";
  const Snippet snippets[] = {
      {"e.sh",
       "line=\"a\tb  c\"\n"
       "if true; then\n"
       "\techo ${line%%\t*} \"${line#*\t}\"\n"
       "\tIFS=\"${IFS= \t}\"; printf '[%s]\\n' \"$IFS\"\n"
       "\tv=${u:-\tx}; echo \"[$v]\"\n"
       "\tx=\"a\tb\tc\"; echo \"${x//\t/,}\"\n"
       "\ty=\"$(case $line in a*) echo \"q\tr\";; esac)\"; echo \"$y\"\n"
       "\tz=\"$(echo $(( (1+2) * 3 )) \"s\tt\")\"; echo \"$z\"\n"
       "fi\n",
       "/usr/bin/bash",
       {{"bash", "e.sh"}}},
      {"f.pl",
       "use strict;\n"
       "use Getopt::Long qw(GetOptions);\n"
       "my %o = (q => 1, y => 2);\n"
       "if (1) {\n"
       "\tmy $s = q[a\tb] . qq{c\t{d}\t} . join(',', qw/e\tf/);\n"
       "\t(my $t = \"x\ty\") =~ s{\t}\n"
       "\t\t{<\t>}g;\n"
       "\t(my $u = \"m\tn\") =~ tr[\t][!];\n"
       "\tprint \"$s|$t|$u|\", (\"p\tq\" =~ m!\t!) ? \"m\" : \"-\", \"|$o{q}\\n\";\n"
       "\tprintf \"%d\\n\", (10 + $o{y}) / 2;\n"
       "\tprint <DATA>;\n"
       "}\n"
       "format STDOUT =\n"
       "@<<<<\t@>>>>\n"
       "\"a\", \"b\"\n"
       ".\n"
       "write;\n"
       "\n"
       "=pod\n"
       "\n"
       "Text\there.\n"
       "\n"
       "\tverbatim\tline\n"
       "\n"
       "=cut\n"
       "\n"
       "__DATA__\n"
       "data\tline\n",
       "/usr/bin/perl",
       {{"perl", "f.pl"}, {"perl", "-e", ppi, "f.pl"}, {"pod2text", "f.pl"}}},
      {"g.rb",
       "x = <<eos\n"
       "a\tb\n"
       "eos\n"
       "y = <<-eos\n"
       "\tc\td\n"
       "\teos\n"
       "z = <<~'e o s'\n"
       "\t\te\tf\n"
       "\te o s\n"
       "if true\n"
       "\tputs x, y, z\n"
       "\tputs %q(g\t(h\t)), %w[i\tj].join(\",\"), %r{k\tl}.source, %(m\tn)\n"
       "\tputs 7 % (3)\n"
       "end\n",
       "/usr/bin/ruby",
       {{"ruby", "g.rb"}, {"ruby", "-e", ripper, "g.rb"}}},
      {"h.js",
       "const x = /*c*/ /a\tb/;\n"
       "function f(a) {\n"
       "\tconst s = `${(a) / 2}\tt`;\n"
       "\treturn [x.source, s, a /*c*/ / 2].join(\"|\");\n"
       "}\n"
       "console.log(f(4));\n",
       "/usr/bin/node",
       {{"node", "h.js"}}},
      {"i.php",
       "<?php $x = 1; ?>\n"
       "<pre>\n"
       "\tcol1\tcol2\n"
       "</pre>\n"
       "<?php\n"
       "if ($x) {\n"
       "\techo \"a\tb\\n\";\n"
       "}\n"
       "?>\n"
       "<p>text</p>\n",
       "/usr/bin/php",
       {{"php", "i.php"}}},
      {"j.md",
       "*\t  \tsome text\n"
       "\n"
       ">\t\t\tfoo\n"
       "\n"
       "1.\t\t\tx\ty\n"
       "\n"
       "para\n"
       "\n"
       "\tcode\tblock\n"
       "\n"
       "* `register_all(fields)`\n"
       "\tRegisters a stair.\n"
       "\t```lua\n"
       "\tregister_all({\n"
       "\t\ta = 1,\n"
       "\t})\n"
       "\t```\n"
       "\n"
       "> ```\n"
       ">\tfoo\n"
       ">\t\tbar\n"
       "> ```\n"
       "\n"
       "- ```\n"
       "  \tbaz\n"
       "  ```\n",
       "/usr/bin/cmark",
       {{"cmark", "j.md"}}},
      // Raw HTML's <pre> and tags, as a page shows them (the layout of an
      // HTML block, whose blanks a browser makes one, is in the lexer's table).
      {"l.md",
       "<pre lang=\"php\">\n"
       "$x = [\n"
       "\t'a' => 1,\n"
       "];\n"
       "</pre>\n"
       "\n"
       "<table>\n"
       "<tr><td\ttitle=\"x\">a</td></tr>\n"
       "</table>\n"
       "\n"
       "\tcode\tblock\n",
       "/usr/bin/cmark",
       {{"cmark", "--unsafe", "l.md"}}},
      {"k.cmake",
       "cmake_minimum_required(VERSION 3.10)\n"
       "if(TRUE)\n"
       "\tset(q\t\"a\tb\\\"\tc\")\n"
       "\tset(b\t[[d\te]]\t[=[f\t]]\tg]=])\n"
       "\tset(u a\\\th)\n"
       "\tset(l a\"i\tj\"k)\n"
       "\t#[[ a\tcomment\t\"\n"
       "\t]]\n"
       "\tmessage(STATUS\t\"[${q}]\"\t\"[${b}]\"\t\"[${u}]\" \"[${l}]\")\t# c\t\"\n"
       "\tmessage(STATUS \"line1\n"
       "\tline2\")\n"
       "endif()\n",
       "/usr/bin/cmake",
       {{"cmake", "-P", "k.cmake"}}},
  };
  TempDir dir;
  for (const Snippet& snippet : snippets) {
    if (!Exists(snippet.tool)) {
      std::printf("skipped %s: no %s\n", snippet.name, snippet.tool);
      continue;
    }
    WriteFile(dir / snippet.name, snippet.text);
    std::vector<Outcome> before;
    for (const std::vector<std::string>& command : snippet.commands) {
      before.push_back(RunProgram(dir.path(), command[0], {command.begin() + 1, command.end()}));
      EXPECT_EQ(before.back().status, 0) << snippet.name << ": " << before.back().err;
      EXPECT_FALSE(before.back().out.empty()) << snippet.name;
    }
    const Outcome convert = RunPiped(dir.path(), {"--convert", "--no-backup", snippet.name});
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(ReadFile(dir / snippet.name), snippet.text) << snippet.name;
    for (std::size_t i = 0; i < snippet.commands.size(); ++i) {
      const std::vector<std::string>& command = snippet.commands[i];
      const Outcome after = RunProgram(dir.path(), command[0], {command.begin() + 1, command.end()});
      EXPECT_EQ(after.out, before[i].out) << snippet.name << " by " << command[0];
    }
  }
  // Where the lexer cannot read on, -v says so, and not that the tabs are data.
  WriteFile(dir / "b.pl", "my $x = $h{a} /2/ 3;\n\tprint 1;\n\tprint 2;\n");
  const Outcome check = RunPiped(dir.path(), {"--check", "-v", "b.pl"});
  EXPECT_EQ(check.out, "");
  EXPECT_NE(check.err.find("kept 2 tabs of b.pl: after what the lexer cannot read at line 2"), std::string::npos)
      << check.err;
}

// A file whose only tabs are data is not touched at all: no backup, no
// write, not reported by --check or --diff; -v says what stayed and why.
TEST(Languages, AFileWhoseOnlyTabsAreDataIsLeftAlone) {
  TempDir dir;
  const std::string script = "#!/bin/sh\necho 'a\tb'\ncat <<EOF\n\tx\nEOF\n";
  WriteFile(dir / "run", script);
  SetMtime(dir / "run", kTime);
  WriteFile(dir / "b.patch", "--- a\n+++ b\n@@ -1 +1 @@\n-\tx\n+\ty\n");
  WriteFile(dir / "c.md", "para\n\n\tcode\tblock\n");
  const Outcome check = RunPiped(dir.path(), {"--check", "-v", "."});
  EXPECT_EQ(check.out, "c.md\n");
  EXPECT_NE(check.err.find("kept 2 tabs of run that are data (first at line 2: inside a quote)"),
            std::string::npos)
      << check.err;
  EXPECT_NE(check.err.find("kept b.patch (its tabs are the patched files' content)"), std::string::npos);
  const Outcome convert = RunPiped(dir.path(), {"--convert", "-v", "."});
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(ReadFile(dir / "run"), script);
  EXPECT_EQ(Mtime(dir / "run"), kTime);
  EXPECT_FALSE(Exists(dir / "run.bak"));
  // Markdown by tab stops of 4: the indented code block stays one, its inner tab kept.
  EXPECT_EQ(ReadFile(dir / "c.md"), "para\n\n    code\tblock\n");
  EXPECT_EQ(RunPiped(dir.path(), {"--check", "."}).out, "");
  // An explicit rule is followed as given.
  WriteFile(dir / "c.md", "x\ty\n");
  ASSERT_EQ(RunPiped(dir.path(), {"--convert", "--no-backup", "--spaces", "3", "c.md"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "c.md"), "x   y\n");
}

// The rule a format fixes (Markdown by tab stops of 4, reStructuredText by
// 8, Kconfig by 8: a help text whose lines are indented by a tab and by
// spaces stays one text, its tab after a word kept) holds whether or not
// the project's .editorconfig files are read: it is the format's, not the
// project's.
TEST(Languages, AFormatsOwnRuleHoldsWithoutEditorConfig) {
  TempDir dir;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--convert", "--no-backup"}, "convert"},
      {{"--convert", "--no-backup", "--no-editorconfig"}, "convert without .editorconfig"},
  };
  for (const auto& [arguments, what] : cases) {
    WriteFile(dir / "a.md", "x\ty\n");
    WriteFile(dir / "b.rst", "x\ty\n");
    WriteFile(dir / "c.txt", "x\ty\n");
    WriteFile(dir / "Kconfig", "config A\n\tbool\n\thelp\n\t  x\ty\n          z\n");
    std::vector<std::string> command = arguments;
    command.insert(command.end(), {"a.md", "b.rst", "c.txt", "Kconfig"});
    const Outcome run = RunPiped(dir.path(), command);
    ASSERT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_EQ(ReadFile(dir / "a.md"), "x   y\n") << what;
    EXPECT_EQ(ReadFile(dir / "b.rst"), "x       y\n") << what;
    EXPECT_EQ(ReadFile(dir / "c.txt"), "x  y\n") << what;
    EXPECT_EQ(ReadFile(dir / "Kconfig"), "config A\n        bool\n        help\n          x\ty\n          z\n") << what;
  }
}

// reStructuredText's tabs go to the stops that docutils gives them:
// Python's str.expandtabs, which docutils applies to each line, counts a
// wide character, an emoji and a combining mark as one column each. Each
// converted line is what it makes of the original line; the same file by
// --tab-stops 8, which goes by the widths an editor shows, is not.
TEST(Languages, ReStructuredTextGoesByTheColumnsDocutilsCounts) {
  if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  TempDir dir;
  const std::string text =
      "=======\t===================\n"
      "\u6a21\u5f0f\t=static\t\t\u76f8\u5f53\u4e8e\tMPOL_F_STATIC_NODES\n"
      "e\u0301\u0301\tcombining\tmarks\n"
      "\U0001F600\tx\u200b\ty\n"
      "\uff21\uff22\uff23\uff24\uff25\uff26\uff27\uff28\tpast one stop\n"
      "  \t\u4e2d\t\t\u6587\tz\n"
      "\n"
      "::\n"
      "\n"
      "\t\u8868\t\u683c\n";
  WriteFile(dir / "a.rst", text);
  WriteFile(dir / "b.rst", text);
  const std::string expand =
      "import sys\n"
      "text = open(sys.argv[1], encoding='utf-8').read()\n"
      "sys.stdout.write('\\n'.join(line.expandtabs(8) for line in text.split('\\n')))\n";
  WriteFile(dir / "expand.py", expand);
  const Outcome expected = RunProgram(dir.path(), "python3", {"expand.py", "a.rst"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_EQ(expected.out.find('\t'), std::string::npos);
  const Outcome run = RunPiped(dir.path(), {"--convert", "--no-backup", "a.rst"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "a.rst"), expected.out);
  const Outcome byWidths = RunPiped(dir.path(), {"--convert", "--no-backup", "--tab-stops", "8", "b.rst"});
  ASSERT_EQ(byWidths.status, 0) << byWidths.err;
  EXPECT_NE(ReadFile(dir / "b.rst"), expected.out);
  EXPECT_NE(ReadFile(dir / "b.rst").find("\u6a21\u5f0f    =static"), std::string::npos);
}

// Makefiles by other names, as gettext and Debian lay them out: the po
// folder's Makefile is made of Makefile.in.in and its Rules-* fragments,
// debian/rules is run by make through its "#!" line. make reads them after
// the conversion as before, and -v says why each stayed.
TEST(Languages, MakefilesByOtherNamesStillRun) {
  if (!Exists("/usr/bin/make")) GTEST_SKIP() << "no make";
  TempDir dir;
  MakeFolder(dir / "po");
  MakeFolder(dir / "debian");
  WriteFile(dir / "po/Makefile.in.in", "all: first\nfirst:\n\t@echo template\n");
  WriteFile(dir / "po/Rules-quot", "all: quot\nquot:\n\t@echo fragment\n");
  WriteFile(dir / "debian/rules", "#!/usr/bin/make -f\nall:\n\t@echo rules\n");
  WriteFile(dir / "Makefile.inc", "inc:\n\t@echo inc\n");
  WriteFile(dir / "notes.txt", "a\tb\n");
  const auto build = [&dir] {
    WriteFile(dir / "po/Makefile", ReadFile(dir / "po/Makefile.in.in") + ReadFile(dir / "po/Rules-quot"));
    std::string out;
    for (const std::vector<std::string>& make :
         {std::vector<std::string>{"--no-print-directory", "-C", "po"}, {"-f", "debian/rules"}, {"-f", "Makefile.inc"}}) {
      const Outcome run = RunProgram(dir.path(), "make", make);
      EXPECT_EQ(run.status, 0) << run.err;
      out += run.out;
    }
    return out;
  };
  const std::string before = build();
  ASSERT_EQ(before, "template\nfragment\nrules\ninc\n");
  const Outcome convert = RunPiped(dir.path(), {"--convert", "--no-backup", "-v", "."});
  ASSERT_EQ(convert.status, 0) << convert.err;
  for (const char* kept : {"kept po/Makefile.in.in (its tabs are make syntax)\n",
                           "kept po/Rules-quot (its tabs are make syntax)\n",
                           "kept debian/rules (its tabs are make syntax)\n",
                           "kept Makefile.inc (its tabs are make syntax)\n", "converted notes.txt\n"})
    EXPECT_NE(convert.out.find(kept), std::string::npos) << kept << convert.out;
  EXPECT_EQ(build(), before);
  EXPECT_EQ(ReadFile(dir / "debian/rules"), "#!/usr/bin/make -f\nall:\n\t@echo rules\n");
  EXPECT_EQ(RunPiped(dir.path(), {"--check", "."}).out, "");
}

// Makefile syntax wherever make reads it: automake's fragments (a
// Makefile.am includes tests/tableopts.am, which holds recipes), *.mk,
// *.make, Makefile.* and files that a makefile includes by names of no
// such kind. GNU make is the oracle: `make -n` on the converted tree says
// what it said before, and never "missing separator"; -v tells why each
// stayed; the other files are converted.
TEST(Languages, IncludedMakefilesStillParse) {
  if (!Exists("/usr/bin/make")) GTEST_SKIP() << "no make";
  TempDir dir;
  for (const char* folder : {"tests", "build", "src"}) MakeFolder(dir / folder);
  WriteFile(dir / "GNUmakefile",
            "all: table common rules local inner\n"
            "include tests/tableopts.am\ninclude build/common.make\n-include Make.rules\n"
            "include $(srcdir)/src/local.mk\nsinclude config/missing.mk\n");
  WriteFile(dir / "tests/tableopts.am", "table:\n\t@echo table\n");
  WriteFile(dir / "build/common.make", "common:\n\t@echo common\n");
  WriteFile(dir / "Make.rules", "include inner.rules\nrules:\n\t@echo rules\n");
  WriteFile(dir / "inner.rules", "inner:\n\t@echo inner\n");
  WriteFile(dir / "src/local.mk", "local:\n\t@echo local\n");
  WriteFile(dir / "src/main.c", "int\tmain;\n");
  WriteFile(dir / "AUTHORS", "a\tb\n");
  const std::vector<std::string> dryRun{"-n", "srcdir=."};
  const Outcome before = RunProgram(dir.path(), "make", dryRun);
  ASSERT_EQ(before.status, 0) << before.err;
  ASSERT_NE(before.out.find("echo inner"), std::string::npos) << before.out;

  const Outcome convert = RunPiped(dir.path(), {"--convert", "--no-backup", "-v", "."});
  ASSERT_EQ(convert.status, 0) << convert.err;
  for (const char* kept :
       {"kept GNUmakefile (its tabs are make syntax)\n", "kept tests/tableopts.am (its tabs are make syntax)\n",
        "kept build/common.make (its tabs are make syntax)\n", "kept src/local.mk (its tabs are make syntax)\n",
        "kept Make.rules (its tabs are make syntax, as GNUmakefile includes it)\n",
        "kept inner.rules (its tabs are make syntax, as Make.rules includes it)\n"})
    EXPECT_NE(convert.out.find(kept), std::string::npos) << kept << convert.out;
  EXPECT_EQ(ReadFile(dir / "src/main.c"), "int  main;\n");
  EXPECT_EQ(ReadFile(dir / "AUTHORS"), "a  b\n");
  const Outcome after = RunProgram(dir.path(), "make", dryRun);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.err.find("missing separator"), std::string::npos) << after.err;
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(RunPiped(dir.path(), {"--check", "."}).out, "");
  // Named, as pre-commit names the files it checks: kept all the same.
  const Outcome named = RunPiped(dir.path(), {"--convert", "-v", "inner.rules", "tests/tableopts.am"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out,
            "kept inner.rules (its tabs are make syntax, as Make.rules includes it)\n"
            "kept tests/tableopts.am (its tabs are make syntax)\n");
  // --all-files converts them all, and make then stops where it read them.
  ASSERT_EQ(RunPiped(dir.path(), {"--convert", "--no-backup", "--all-files", "."}).status, 0);
  EXPECT_NE(RunProgram(dir.path(), "make", dryRun).err.find("missing separator"), std::string::npos);
}

// Go's tests compare an example's printed output with its "// Output:"
// comment byte for byte: go test passes after the conversion as before,
// the tabs of layout around it converted.
TEST(Languages, GoExamplesStillPass) {
  if (!Exists("/usr/bin/go")) GTEST_SKIP() << "no go (Debian's golang-go)";
  TempDir dir;
  MakeFolder(dir / "pkg");
  WriteFile(dir / "pkg/go.mod", "module example.com/pkg\n\ngo 1.18\n");
  WriteFile(dir / "pkg/pkg.go", "package pkg\n\n// Show prints a table.\nfunc Show() string {\n\treturn \"a\\tb\"\n}\n");
  WriteFile(dir / "pkg/example_test.go",
            "package pkg\n\nimport \"fmt\"\n\n"
            "func ExampleShow() {\n"
            "\tfmt.Println(Show())\n"
            "\tfmt.Println(\"\\tindented\")\n"
            "\tfmt.Println(\"x\")\n"
            "\t// Output:\n"
            "\t// a\tb\n"
            "\t//\tindented\n"
            "\t// x\n"
            "}\n\n"
            "func ExampleUnordered() {\n"
            "\tfmt.Println(\"k\\t1\")\n"
            "\tfmt.Println(\"j\\t2\")\n"
            "\t// Unordered output:\n"
            "\t// j\t2\n"
            "\t// k\t1\n"
            "}\n");
  const std::vector<std::string> test = {"GOCACHE=" + (dir / "cache"), "GOPATH=" + (dir / "gopath"),
                                         "GOPROXY=off", "GOTOOLCHAIN=local", "GOFLAGS=-mod=mod",
                                         "go", "test", "-count=1", "."};
  const Outcome before = RunProgram(dir / "pkg", "env", test);
  ASSERT_EQ(before.status, 0) << before.out << before.err;
  const std::string original = ReadFile(dir / "pkg/example_test.go");
  const Outcome convert = RunPiped(dir / "pkg", {"--convert", "--no-backup", "-v", "example_test.go"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_NE(convert.out.find("kept 4 tabs of example_test.go that are data (first at line 10: in an example's expected output)"),
            std::string::npos)
      << convert.out;
  EXPECT_NE(ReadFile(dir / "pkg/example_test.go"), original);
  const Outcome after = RunProgram(dir / "pkg", "env", test);
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  // The oracle tells: converting those tabs too (--every-tab) fails the examples.
  WriteFile(dir / "pkg/example_test.go", original);
  ASSERT_EQ(RunPiped(dir / "pkg", {"--convert", "--no-backup", "--every-tab", "example_test.go"}).status, 0);
  EXPECT_NE(RunProgram(dir / "pkg", "env", test).status, 0);
}

}  // namespace
}  // namespace blankfill::testing
