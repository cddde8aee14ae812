// --changed REV, --staged and --lines with a real git: only the lines a
// change touches are converted or reported, every other byte kept.

#include "cli/changed_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

using cli::AddedLines;
using cli::CarriedThrough;
using cli::FileDiff;
using cli::Hunk;
using cli::ParseZeroContextDiff;

// What git writes that a reader could take amiss: names quoted or ended by
// a tab, a line of content that looks like a header, the mark of a last
// line without a line feed, a file gone, a binary file, a rename.
TEST(ChangedLines, AZeroContextDiffAsGitWritesIt) {
  const std::string patch =
      "diff --git a/a.c b/a.c\n"
      "index 1..2 100644\n"
      "--- a/a.c\n"
      "+++ b/a.c\n"
      "@@ -2 +2,2 @@ int main\n"
      "-\told\n"
      "++++ b/not-a-header\n"
      "+\tnew\n"
      "@@ -9,0 +11 @@\n"
      "+last\n"
      "\\ No newline at end of file\n"
      "diff --git \"a/caf\\303\\251 \\\"q\\\"\" \"b/caf\\303\\251 \\\"q\\\"\"\n"
      "--- \"a/caf\\303\\251 \\\"q\\\"\"\n"
      "+++ \"b/caf\\303\\251 \\\"q\\\"\"\n"
      "@@ -1,3 +0,0 @@\n"
      "-x\n-y\n-z\n"
      "diff --git a/with space b/with space\n"
      "--- a/with space\t\n"
      "+++ b/with space\t\n"
      "@@ -0,0 +1,3 @@\n"
      "+a\n+b\n+c\n"
      "diff --git a/gone.c b/gone.c\n"
      "deleted file mode 100644\n"
      "--- a/gone.c\n"
      "+++ /dev/null\n"
      "@@ -1 +0,0 @@\n"
      "-x\n"
      "diff --git a/pic.png b/pic.png\n"
      "Binary files a/pic.png and b/pic.png differ\n"
      "diff --git a/old.c b/new.c\n"
      "similarity index 90%\n"
      "rename from old.c\n"
      "rename to new.c\n"
      "--- a/old.c\n"
      "+++ b/new.c\n"
      "@@ -5 +5 @@\n"
      "-a\n+b\n";
  bool complete = false;
  const std::vector<FileDiff> files = ParseZeroContextDiff(patch, complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].path, "a.c");
  EXPECT_EQ(files[0].hunks, (std::vector<Hunk>{{2, 1, 2, 2}, {9, 0, 11, 1}}));
  EXPECT_EQ(AddedLines(files[0].hunks), (std::vector<LineRange>{{2, 3}, {11, 11}}));
  EXPECT_EQ(files[1].path, "caf\xc3\xa9 \"q\"");
  EXPECT_TRUE(AddedLines(files[1].hunks).empty());  // lines removed only
  EXPECT_EQ(files[2].path, "with space");
  EXPECT_EQ(AddedLines(files[2].hunks), (std::vector<LineRange>{{1, 3}}));
  EXPECT_EQ(files[3].path, "new.c");

  // Cut short, or a hunk's counts not met: not complete, never more.
  for (const std::string& cut : {patch.substr(0, patch.find("+\tnew")), std::string("garbage\n"),
                                 std::string("diff --git a/x b/x\n+++ b/x\n@@ -1 +1 @@\n-a\n a\n"),
                                 // Hunks out of order, or not where the lines before put them.
                                 std::string("diff --git a/x b/x\n+++ b/x\n@@ -5 +5 @@\n-a\n+b\n@@ -2 +2 @@\n-a\n+b\n"),
                                 std::string("diff --git a/x b/x\n+++ b/x\n@@ -1 +3 @@\n-a\n+b\n"),
                                 std::string("diff --git a/x b/x\n+++ b/x\n@@ -0,0 +0,2 @@\n+a\n+b\n")}) {
    ParseZeroContextDiff(cut, complete);
    EXPECT_FALSE(complete) << cut;
  }
}

// The staged lines carried to where they lie in the working tree.
TEST(ChangedLines, StagedLinesCarriedThroughTheWorkingTreesChanges) {
  struct Row {
    std::vector<LineRange> staged;
    std::vector<Hunk> since;
    std::vector<LineRange> now;
  } rows[] = {
      {{{1, 4}}, {}, {{1, 4}}},
      {{{1, 4}}, {{0, 0, 1, 2}}, {{3, 6}}},            // two lines put at the top
      {{{1, 4}}, {{2, 1, 2, 1}}, {{1, 1}, {3, 4}}},    // line 2 altered since
      {{{3, 3}}, {{1, 2, 0, 0}}, {{1, 1}}},            // two lines above removed
      {{{2, 5}}, {{3, 0, 4, 3}}, {{2, 3}, {7, 8}}},    // three lines put after line 3
      {{{1, 1}, {9, 9}}, {{5, 1, 5, 4}}, {{1, 1}, {12, 12}}},
  };
  for (const Row& row : rows) EXPECT_EQ(CarriedThrough(row.staged, row.since), row.now) << LinesText(row.staged);
}

// A work tree with a first commit of `files` (name, content).
struct Repo {
  TempDir dir;
  explicit Repo(const std::vector<std::pair<std::string, std::string>>& files) {
    Git({"init", "-q"});
    Git({"config", "user.email", "dev@example.org"});
    Git({"config", "user.name", "dev"});
    Git({"config", "core.autocrlf", "false"});
    for (const auto& [name, content] : files) WriteFile(dir / name, content);
    Git({"add", "."});
    Git({"commit", "-q", "-m", "base"});
  }
  Outcome Git(std::vector<std::string> arguments) {
    Outcome outcome = RunProgram(dir.path(), "git", std::move(arguments));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome;
  }
  Outcome Blankfill(std::vector<std::string> arguments) {
    return RunProgram(dir.path(), BLANKFILL_PROGRAM, std::move(arguments));
  }
  std::string Read(const std::string& name) { return ReadFile(dir / name); }
};

// Lines changed at the start, in the middle and at the end, a file added,
// one deleted, one renamed and changed, one changed elsewhere than its
// tabs, a CR LF file, a binary one, a name that git quotes, changed lines
// inside a here-document and a string that began on a line not changed:
// --check names exactly the files whose
// changed lines hold tabs of layout, --diff shows only those lines, and
// --convert changes them and nothing else.
TEST(ChangedLines, OnlyTheLinesOfTheChangeAreConverted) {
  const std::string body = "\tone;\n\ttwo;\n\tthree;\n\tfour;\n\tfive;\n";
  Repo repo({{"edges.c", body},
             {"middle.c", body},
             {"elsewhere.c", "int x;\n\tint y;\n"},
             {"gone.c", "\tx;\n"},
             {"old.py", "def f():\n\treturn 1\n\n\n\n\n"},
             {"crlf.c", "\ta;\r\n\tb;\r\n"},
             {"here.sh", "cat <<EOF\n\tfirst\nEOF\n"},
             {"multi.py", "s = \"\"\"\n\tx\n\"\"\"\n"},
             {"blob.bin", std::string("\0\tx\n", 4)},
             {"tab\tname.c", "x;\n"},
             {"Makefile", "all:\n\techo\n"}});
  WriteFile(repo.dir / "edges.c", "\tONE;\n\ttwo;\n\tthree;\n\tfour;\n\tFIVE;\n");
  WriteFile(repo.dir / "middle.c", "\tone;\n\ttwo;\n\tTHREE;\n\tfour;\n\tfive;\n");
  WriteFile(repo.dir / "elsewhere.c", "int x, z;\n\tint y;\n");
  WriteFile(repo.dir / "added.c", "\tnew;\n\tfile;\n");
  repo.Git({"add", "added.c"});
  repo.Git({"rm", "-q", "gone.c"});
  repo.Git({"mv", "old.py", "new.py"});
  WriteFile(repo.dir / "new.py", "def f():\n\treturn 1\n\n\n\n\n\tpass\n");
  WriteFile(repo.dir / "crlf.c", "\ta;\r\n\tB;\r\n");
  WriteFile(repo.dir / "here.sh", "cat <<EOF\n\tfirst\n\tsecond\nEOF\n\techo\n");
  WriteFile(repo.dir / "Makefile", "all:\n\techo\n\techo more\n");
  WriteFile(repo.dir / "multi.py", "s = \"\"\"\n\tx\n\tinside\n\"\"\"\n\tif s: pass\n");
  WriteFile(repo.dir / "blob.bin", std::string("\0\tx\n\ty\n", 7));
  WriteFile(repo.dir / "tab\tname.c", "x;\n\ty;\n");

  const Outcome check = repo.Blankfill({"--check", "--changed", "HEAD"});
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.out, "added.c\ncrlf.c\nedges.c\nhere.sh\nmiddle.c\nmulti.py\nnew.py\n\"tab\\tname.c\"\n");

  const Outcome diff = repo.Blankfill({"--diff", "--changed", "HEAD", "middle.c"});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out,
            "diff --git a/middle.c b/middle.c\n--- a/middle.c\n+++ b/middle.c\n"
            "@@ -1,5 +1,5 @@\n \tone;\n \ttwo;\n-\tTHREE;\n+  THREE;\n \tfour;\n \tfive;\n");

  const Outcome convert = repo.Blankfill({"--convert", "--no-backup", "--changed", "HEAD"});
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(repo.Read("edges.c"), "  ONE;\n\ttwo;\n\tthree;\n\tfour;\n  FIVE;\n");
  EXPECT_EQ(repo.Read("middle.c"), "\tone;\n\ttwo;\n  THREE;\n\tfour;\n\tfive;\n");
  EXPECT_EQ(repo.Read("elsewhere.c"), "int x, z;\n\tint y;\n");
  EXPECT_EQ(repo.Read("added.c"), "  new;\n  file;\n");
  // Python by its own tab stops of 8.
  EXPECT_EQ(repo.Read("new.py"), "def f():\n\treturn 1\n\n\n\n\n        pass\n");
  EXPECT_EQ(repo.Read("crlf.c"), "\ta;\r\n  B;\r\n");
  EXPECT_EQ(repo.Read("here.sh"), "cat <<EOF\n\tfirst\n\tsecond\nEOF\n  echo\n");
  EXPECT_EQ(repo.Read("Makefile"), "all:\n\techo\n\techo more\n");
  EXPECT_EQ(repo.Read("multi.py"), "s = \"\"\"\n\tx\n\tinside\n\"\"\"\n        if s: pass\n");
  EXPECT_EQ(repo.Read("blob.bin"), std::string("\0\tx\n\ty\n", 7));
  EXPECT_EQ(repo.Read("tab\tname.c"), "x;\n  y;\n");
  EXPECT_FALSE(Exists(repo.dir / "gone.c"));
  // What is left of the change holds no tab of layout, and git's own
  // check agrees on the lines it adds.
  EXPECT_EQ(repo.Blankfill({"--check", "--changed", "HEAD"}).status, 0);
  const Outcome left = RunProgram(repo.dir.path(), "git",
                                  {"-c", "core.whitespace=tab-in-indent,cr-at-eol", "diff", "--check", "HEAD",
                                   "--", ".", ":!Makefile", ":!here.sh", ":!multi.py", ":!blob.bin"});
  EXPECT_EQ(left.status, 0) << left.out;
}

// --staged: the lines staged, where they now lie in the working tree; a
// line altered since it was staged, and the unstaged changes beside, keep
// their tabs.
TEST(ChangedLines, StagedLinesWithUnstagedChangesBeside) {
  Repo repo({{"a.c", "x;\n"}, {"b.c", "\tb;\n"}});
  WriteFile(repo.dir / "a.c", "x;\n\tone;\n\ttwo;\n\tthree;\n");
  repo.Git({"add", "a.c"});
  WriteFile(repo.dir / "a.c", "\ttop;\nx;\n\tone;\n\tTWO;\n\tthree;\n");
  WriteFile(repo.dir / "b.c", "\tb;\n\tunstaged;\n");
  const Outcome check = repo.Blankfill({"--check", "--staged"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "a.c\n");
  EXPECT_EQ(repo.Blankfill({"--convert", "--no-backup", "--staged"}).status, 0);
  EXPECT_EQ(repo.Read("a.c"), "\ttop;\nx;\n  one;\n\tTWO;\n  three;\n");
  EXPECT_EQ(repo.Read("b.c"), "\tb;\n\tunstaged;\n");
}

// pre-commit itself, with the hook as the project offers it: the first run
// converts the lines staged and fails, as a formatter's hook does; once
// they are staged, the second changes nothing and passes.
TEST(ChangedLines, PreCommitRunTwice) {
  if (RunProgram(".", "pre-commit", {"--version"}).status != 0) GTEST_SKIP() << "pre-commit is not installed";
  TempDir hooks;
  WriteFile(hooks / ".pre-commit-hooks.yaml", ReadFile(BLANKFILL_SOURCE_DIR "/.pre-commit-hooks.yaml"));
  for (std::vector<std::string> git : std::vector<std::vector<std::string>>{
           {"init", "-q"}, {"add", "."}, {"-c", "user.name=d", "-c", "user.email=d@e", "commit", "-qm", "hooks"}})
    ASSERT_EQ(RunProgram(hooks.path(), "git", git).status, 0);
  TempDir bin;
  ASSERT_EQ(RunProgram(bin.path(), "ln", {"-s", BLANKFILL_PROGRAM, bin / "blankfill"}).status, 0);
  Repo repo({{"a.c", "\told;\n"}, {"README.md", "x\n"}});
  WriteFile(repo.dir / "a.c", "\told;\n\tnew;\n");
  repo.Git({"add", "a.c"});
  const auto run = [&] {
    return RunProgram(repo.dir.path(), "env",
                      {"PATH=" + bin.path() + ":" + std::string(::getenv("PATH")),
                       "PRE_COMMIT_HOME=" + (repo.dir / ".cache"), "pre-commit", "try-repo",
                       hooks.path(), "blankfill-changed"});
  };
  const Outcome first = run();
  EXPECT_EQ(first.status, 1) << first.out << first.err;
  EXPECT_EQ(repo.Read("a.c"), "\told;\n  new;\n");
  repo.Git({"add", "a.c"});
  const Outcome second = run();
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(repo.Read("a.c"), "\told;\n  new;\n");
}

// A change of more separate runs of lines than a record holds: the file is
// refused and left as it is, the others converted.
TEST(ChangedLines, MoreRunsOfLinesThanARecordHoldsAreRefused) {
  std::string before, many;
  for (std::size_t i = 0; i <= 2 * kMaxLineRanges; ++i) {
    before += "x" + std::to_string(i) + ";\n";
    many += (i % 2 == 0 ? "\ty" : "x") + std::to_string(i) + ";\n";
  }
  Repo repo({{"many.c", before}, {"few.c", "x;\n"}});
  WriteFile(repo.dir / "many.c", many);
  WriteFile(repo.dir / "few.c", "\tx;\n");
  const Outcome convert = repo.Blankfill({"--convert", "--changed", "HEAD"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("many.c"), std::string::npos) << convert.err;
  EXPECT_TRUE(repo.Read("many.c") == many);
  EXPECT_EQ(repo.Read("few.c"), "  x;\n");
}

// --lines as an editor's "format selection" gives it: the whole buffer
// through the filter, only the lines named converted, the lexer reading
// from the start (line 3 lies inside a string begun on line 2).
TEST(ChangedLines, TheLinesOfAFilteredBuffer) {
  TempDir dir;
  WriteFile(dir / "in.py", "a\tb\ns = '''x\n\ty'''\n\tz\n\tw\n");
  const Outcome filtered =
      RunProgram(dir.path(), "sh", {"-c", std::string(BLANKFILL_PROGRAM) +
                                              " --stdout --stdin-filename in.py --lines 3:4 < in.py"});
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  // Python by its tab stops of 8.
  EXPECT_EQ(filtered.out, "a\tb\ns = '''x\n\ty'''\n        z\n\tw\n");
  const Outcome converted = RunProgram(dir.path(), BLANKFILL_PROGRAM, {"--convert", "--lines", "1:1", "in.py"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(ReadFile(dir / "in.py"), "a       b\ns = '''x\n\ty'''\n\tz\n\tw\n");
}

// What cannot be asked: exit 2 and a message, nothing touched.
TEST(ChangedLines, ARevisionGitDoesNotKnowOrNoWorkTreeOrNoGit) {
  Repo repo({{"a.c", "x;\n"}, {"b.c", "y;\n"}});
  WriteFile(repo.dir / "a.c", "x;\n\ty;\n");
  TempDir outside;
  WriteFile(outside / "a.c", "\tz;\n");
  TempDir noGit;
  struct Row {
    std::string folder;
    std::vector<std::string> arguments;
    std::string says;
  } rows[] = {
      {repo.dir.path(), {"--check", "--changed", "no-such-rev"}, "git knows no commit 'no-such-rev'"},
      {repo.dir.path(), {"--convert", "--changed", "--output=x"}, "git knows no commit '--output=x'"},
      {outside.path(), {"--check", "--changed", "HEAD"}, "works inside a git work tree only"},
      {outside.path(), {"--check", "--staged"}, "works inside a git work tree only"},
      {repo.dir.path(), {"--convert", "--lines", "1:2", "."}, "is a folder"},
  };
  for (const Row& row : rows) {
    const Outcome outcome = RunProgram(row.folder, BLANKFILL_PROGRAM, row.arguments);
    EXPECT_EQ(outcome.status, 2) << row.arguments.back();
    EXPECT_NE(outcome.err.find(row.says), std::string::npos) << outcome.err;
  }
  const Outcome noPath = RunProgram(repo.dir.path(), "env",
                                    {"PATH=" + noGit.path(), BLANKFILL_PROGRAM, "--check", "--changed", "HEAD"});
  EXPECT_EQ(noPath.status, 2);
  EXPECT_NE(noPath.err.find("git is not on PATH"), std::string::npos) << noPath.err;
  EXPECT_EQ(repo.Read("a.c"), "x;\n\ty;\n");
  EXPECT_FALSE(Exists(repo.dir / "x"));
}

}  // namespace
}  // namespace blankfill::testing
