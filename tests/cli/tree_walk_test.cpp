// The walk of the names on the command line: which files of a folder are
// given, which are kept and which are passed over, on real folders and, on
// Linux, in a real git work tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/tree_walk.h"
#include "platform/fault_injection.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blankfill::cli {
namespace {

using testing::MakeFolder;
using testing::TempDir;
using testing::WriteFile;

// Each item of the walk as "KIND path", the path relative to `root` with
// "/" between names.
std::vector<std::string> Walked(const std::vector<std::string>& names, const std::string& root,
                                TreeWalk::Options options = {}) {
  TreeWalk walk(names, options);
  std::vector<std::string> items;
  for (WalkItem item; walk.Next(item);) {
    std::string path = item.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string base = root;
    std::replace(base.begin(), base.end(), '\\', '/');
    if (path.rfind(base + "/", 0) == 0) path = path.substr(base.size() + 1);
    const char* kind = item.kind == WalkItem::Kind::File      ? "file "
                       : item.kind == WalkItem::Kind::Kept    ? "kept "
                       : item.kind == WalkItem::Kind::Skipped ? "skipped "
                                                              : "failed ";
    items.push_back(kind + path + (item.named ? " (named)" : ""));
  }
  return items;
}

TEST(TreeWalk, NamesWhoseTabsAreSyntaxAndNamesOfBackups) {
  const struct {
    const char* name;
    bool syntax;
    bool backup;
  } cases[] = {
      {"Makefile", true, false},     {"makefile", true, false},   {"GNUmakefile", true, false},
      {"Makefile.in", true, false},  {"rules.mk", true, false},   {"NMAKE.MAK", true, false},
      {"table.tsv", true, false},    {"Makefile.c", false, false}, {"mk", false, false},
      {"notes.txt", false, false},   {"a.bak", false, true},      {"A.BAK", false, true},
      {".a.bak.blankfill-unfinished", false, true}, {".a~0123abcd.blankfill-unfinished.new", false, true},
      {".a.bak.x1Y2z3", false, true}, {".a.c.blankfill-backup", false, true}, {"bakery.c", false, false}, {".bashrc", false, false},
      // Makefiles by other names; a language after "Makefile." wins.
      {"Makefile.in.in", true, false}, {"Makefile.inc", true, false}, {"makefile.msc", true, false},
      {"GNUmakefile.local", true, false}, {"Makefile-libbz2_so", true, false}, {"Makefile.PL", false, false},
      {"Makefile.sh", false, false}, {"Makefile.", false, false}, {"Makefiles.txt", false, false},
      {"Rules-quot", false, false},
      // Automake's fragments, the kernel's Kbuild and makefiles by other extensions.
      {"tableopts.am", true, false}, {"Makefile.am", true, false}, {"LOCAL.AM", true, false},
      {"Kbuild", true, false},       {"kbuild.c", false, false},  {"Rules.make", true, false},
      {"CommonRules.gmk", true, false}, {"amazon.c", false, false}, {"page.ams", false, false},
      {"notes.mkd", false, false},   {"make", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!SyntaxTabs(c.name).empty(), c.syntax) << c.name;
    EXPECT_EQ(IsBackupOrRecord(c.name), c.backup) << c.name;
  }
}

// gettext's po folder: its Rules-* fragments and Makevars go into
// po/Makefile, so are make syntax there, and only there; --all-files takes them.
TEST(TreeWalk, KeptBecauseOfTheFolder) {
  const struct {
    const char* path;
    bool kept;
  } cases[] = {
      {"po/Rules-quot", true},       {"./pkg/po/Rules-quot", true}, {"po/Makevars", true},
      {"po/Makefile.in.in", true},   {"po/hello.pot", false},       {"doc/Rules-quot", false},
      {"Rules-quot", false},         {"po/rules-quot", false},      {"apo/Rules-x", false},
#ifdef _WIN32
      {"pkg\\po\\Rules-quot", true},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!KeptBecause(c.path, false).empty(), c.kept) << c.path;
    EXPECT_TRUE(KeptBecause(c.path, true).empty()) << c.path;
  }
}

// The one decision of what a walk gives to work on: the order of its
// rules, by a table of paths, attributes and options.
TEST(TreeWalk, WhichFilesAWalkGives) {
  using State = GitAttributes::State;
  WalkRules plain;
  WalkRules all;
  all.allFiles = true;
  WalkRules walkRules;
  walkRules.walkRules = true;
  WalkRules excluding;
  excluding.exclude.Add("vendor/");
  excluding.exclude.Add("*.gen.c");
  WalkRules including;
  including.include.Add("*.c");
  WalkRules allExcluding;
  allExcluding.allFiles = true;
  allExcluding.exclude.Add("*.xo");
  const GitAttributes none;
  const GitAttributes convert{.blankfill = State::Set};
  const GitAttributes keep{.blankfill = State::Unset};
  const GitAttributes binary{.binary = true, .textUnset = true};
  const GitAttributes notText{.textUnset = true};
  const GitAttributes convertBinary{.blankfill = State::Set, .binary = true, .textUnset = true};
  // "=": given; "?": told by its first line; else the start of the reason.
  const struct {
    const char* path;
    bool named;
    const GitAttributes& attributes;
    const WalkRules& rules;
    const char* verdict;
  } cases[] = {
      // Languages of the lexers, Markdown and reStructuredText.
      {"src/a.c", false, none, plain, "="},          {"x/lib.PY", false, none, plain, "="},
      {"doc/guide.md", false, none, plain, "="},     {"doc/index.rst", false, none, plain, "="},
      {"configure", false, none, plain, "="},        {"m4/ax.m4", false, none, plain, "="},
      {"lib/foo.sh.in", false, none, plain, "="},    {"Makefile.PL", false, none, plain, "="},
      // Prose, and plain text outside tests.
      {"README", false, none, plain, "="},           {"ChangeLog-2014", false, none, plain, "="},
      {"NEWS", false, none, plain, "="},             {"README.Debian", false, none, plain, "="},
      {"doc/notes.txt", false, none, plain, "="},    {"package.json", false, none, plain, "="},
      {"THANKS", false, none, plain, "="},           {"READMEs", false, none, plain, "?"},
      {"arch/arm/boot/dts/a.dts", false, none, plain, "="}, {"b.dtsi", false, none, plain, "="},
      {"src/CMakeLists.txt", false, none, plain, "="},  {"cmake/x.cmake", false, none, plain, "="},
      // HTML and XML, but not in a folder of tests, where a page is often
      // a test's expected output; Pascal; Kconfig.
      {"page.html", false, none, plain, "="},        {"icons/a.svg", false, none, plain, "="},
      {"doc/index.htm", false, none, plain, "="},    {"src/App.csproj", false, none, plain, "="},
      {"tests/page.html", false, none, plain, "a page in a folder of tests"},
      {"t/out.xml", false, none, plain, "a page in a folder of tests"},
      {"src/main.pas", false, none, plain, "="},     {"tests/prog.dpr", false, none, plain, "="},
      {"Kconfig", false, none, plain, "="},          {"lib/Kconfig.debug", false, none, plain, "="},
      {"arch/x86/entry/entry_64.S", false, none, plain, "="},  {"style.css", false, none, plain, "="},
      {"tools/sum.awk", false, none, plain, "="},   {"src/A.scala", false, none, plain, "="},
      // The formats new to the walk keep their tabs in a folder of tests,
      // where gawk's and scalac's own tests quote their lines; the older
      // languages do not.
      {"test/profile5.awk", false, none, plain, "a source in a folder of tests"},
      {"test/files/neg/t1.scala", false, none, plain, "a source in a folder of tests"},
      {"tests/dts/a.dts", false, none, plain, "a source in a folder of tests"},
      {"spec/x.css", false, none, plain, "a source in a folder of tests"},
      {"tests/a.c", false, none, plain, "="},
      // Assembly that the preprocessor does not read first, nor a #! line.
      {"boot/start.s", false, none, plain, "an extension of no format"},
      // Prose in a folder of tests is a test's, as a test's input may be.
      {"test/include_literal.txt", false, none, plain, "a plain text in a folder of tests"},
      {"tests/README", false, none, plain, "a plain text in a folder of tests"},
      {"t/data.json", false, none, plain, "a plain text in a folder of tests"},
      {"tests/pr.sh", false, none, plain, "="},      {"latest/notes.txt", false, none, plain, "="},
      // Test inputs and expected outputs, by extension and by folder.
      {"xargs.gnu/a.xo", false, none, plain, "an extension of no format"},
      {"inputs/a.xi", false, none, plain, "an extension of no format"},
      {"tests/a.out", false, none, plain, "an extension of no format"},
      {"x.exp", false, none, plain, "an extension of no format"},
      {"cases/a.text", false, none, plain, "an extension of no format"},
      {"latex/a.tex", false, none, plain, "an extension of no format"},
      {"schema/a.dtd", false, none, plain, "an extension of no format"},
      {"doc/blankfill.1", false, none, plain, "an extension of no format"},
      {"testdata/fixture.go", false, none, plain, "it lies in a folder of test data"},
      {"a/Fixtures/b/x.c", false, none, plain, "it lies in a folder of test data"},
      {"__snapshots__/a.js.snap", false, none, plain, "it lies in a folder of test data"},
      {"test/functional/expected/ui/slides.js", false, none, plain, "it lies in a folder of test data"},
      {"golden/x.py", false, none, plain, "it lies in a folder of test data"},
      {"testdata", false, none, plain, "?"},         {"src/expected.c", false, none, plain, "="},
      // No name or extension known: its first line tells.
      {"tests/pr/3a2l17-FF", false, none, plain, "?"}, {"tests/quoted-filenames", false, none, plain, "?"},
      {".gitignore", false, none, plain, "?"},
      {"name.", false, none, plain, "?"},
      // Syntax by name, before anything of the format.
      {"Makefile", false, none, plain, "its tabs are make syntax"},
      {"data.tsv", false, none, plain, "its tabs separate values"},
      {"fix.patch", false, convert, plain, "="},
      // .gitattributes: blankfill's own first, then binary and -text.
      {"tests/a.xo", false, convert, plain, "="},    {"testdata/a.c", false, convert, plain, "="},
      {"src/a.c", false, keep, plain, ".gitattributes: -blankfill"},
      {"src/a.c", false, binary, plain, ".gitattributes: binary"},
      {"src/a.c", false, notText, plain, ".gitattributes: -text"},
      {"src/a.c", false, convertBinary, plain, "="},
      // A file named is taken as asked, but for its syntax and the patterns.
      {"tests/pr/3a2l17-FF", true, none, plain, "="}, {"x.xo", true, none, plain, "="},
      {"testdata/a.c", true, none, plain, "="},      {"Makefile", true, none, plain, "its tabs are make syntax"},
      {"a.c", true, keep, plain, ".gitattributes: -blankfill"},
      // --walk-rules: a file named is taken as one found, its path whole.
      {"x.xo", true, none, walkRules, "an extension of no format"},
      {"tests/pr/3a2l17-FF", true, none, walkRules, "?"},
      {"testdata/a.c", true, none, walkRules, "it lies in a folder of test data"},
      {"src/a.c", true, none, walkRules, "="},
      // --all-files: everything but what --exclude holds back.
      {"x.xo", false, none, all, "="},               {"Makefile", false, none, all, "="},
      {"testdata/a", false, keep, all, "="},         {"a.xo", false, none, allExcluding, "it matches --exclude"},
      // --exclude and --include, found or named.
      {"vendor/lib/a.c", false, none, excluding, "it matches --exclude"},
      {"src/vendor/a.c", true, none, excluding, "it matches --exclude"},
      {"src/x.gen.c", false, convert, excluding, "it matches --exclude"},
      {"src/vendor.c", false, none, excluding, "="},
      {"src/a.h", false, none, including, "it matches no --include"},
      {"src/a.h", true, none, including, "it matches no --include"},
      {"src/a.c", false, none, including, "="},
      {"src/Makefile.c", false, none, including, "="},
      // Extensions that formats share: told by the file's start.
      {"src/scan.l", false, none, plain, "?"},
      {"rtl/linux/stat.inc", false, none, plain, "?"},
      {"manifests/init.pp", false, none, plain, "?"},
      {"tests/scan.l", false, none, plain, "a source in a folder of tests"},
  };
  for (const auto& c : cases) {
    // The folder named is the path's first folder: `below` is the rest.
    const std::string_view path = c.path;
    const WalkVerdict verdict = Verdict(path, c.named ? std::string_view{} : path, c.named, c.attributes, c.rules);
    const std::string what = std::string(c.path) + (c.named ? " (named)" : "");
    if (std::string_view(c.verdict) == "=") {
      EXPECT_TRUE(verdict.why.empty() && !verdict.byFirstLine) << what << ": " << verdict.why;
    } else if (std::string_view(c.verdict) == "?") {
      EXPECT_TRUE(verdict.why.empty() && verdict.byFirstLine) << what << ": " << verdict.why;
    } else {
      EXPECT_TRUE(verdict.why.starts_with(c.verdict)) << what << ": " << verdict.why;
      EXPECT_FALSE(verdict.byFirstLine) << what;
    }
  }
  // The patterns match the path as named or below the folder named.
  EXPECT_EQ(Verdict("/home/u/proj/src/gen/a.c", "src/gen/a.c", false, none, excluding).why, "");
  WalkRules anchored;
  anchored.exclude.Add("src/gen/");
  EXPECT_EQ(Verdict("/home/u/proj/src/gen/a.c", "src/gen/a.c", false, none, anchored).why,
            "it matches --exclude");
  EXPECT_EQ(Verdict("/home/u/proj/src/gen/a.c", {}, true, none, anchored).why, "");
  // Only the path below the folder named counts for the test folders: a
  // tree named by its own path in a folder "tests" is walked as any other.
  EXPECT_TRUE(Verdict("/home/u/tests/proj/NEWS", "NEWS", false, none, plain).why.empty());
  EXPECT_FALSE(Verdict("/home/u/proj/tests/NEWS", "tests/NEWS", false, none, plain).why.empty());
}

// A file whose name tells nothing: converted where its "#!" line names a
// language the lexers know.
TEST(TreeWalk, TheFirstLineOfAFileWithoutAKnownName) {
  const struct {
    const char* head;
    bool kept;
  } cases[] = {
      {"#!/bin/sh\necho\n", false},        {"#! /usr/bin/env python3\n", false},
      {"#!/usr/bin/perl -w\n", false},     {"#!/usr/bin/make -f\n", false},
      {"#!/usr/bin/awk -f\n", false},      {"#!/bin/sed -f\n", true},
      {"#!/usr/bin/env tclsh\n", true},    {"ncheck 'echo one'\n", true},
      {"", true},                          {"#", true},
      {"\t1\t2\n#!/bin/sh\n", true},       {"#!/bin/bash", false},
  };
  for (const auto& c : cases) {
    const std::string_view head = c.head;
    const auto bytes = std::as_bytes(std::span(head.data(), head.size()));
    EXPECT_EQ(!FirstLineKept("3b3f-0F", bytes).empty(), c.kept) << c.head;
  }
  TempDir dir;
  WriteFile(dir / "script", "#!/bin/sh\n\techo\n");
  WriteFile(dir / "3b3f-0F", "a\tb\n");
  EXPECT_TRUE(FirstLineKept(platform::At(dir / "script")).empty());
  EXPECT_EQ(FirstLineKept(platform::At(dir / "3b3f-0F")),
            "no name or extension of a known format, and no #! line");
  // A shared extension: given where the start is lex's or Pascal's, kept
  // where it is a manual page of section l or a Puppet manifest.
  WriteFile(dir / "scan.l", "%{\n#include <stdio.h>\n%}\n%%\n[ \t]+\t;\n");
  WriteFile(dir / "intro.l", ".TH INTRO l\n.TS\na\tb\n.TE\n");
  WriteFile(dir / "stat.inc", "{\n    This file is part of the Free Pascal run time library.\n}\n");
  WriteFile(dir / "init.pp", "# Class: apache\nclass apache {\n\tfile { 'x': }\n}\n");
  EXPECT_TRUE(FirstLineKept(platform::At(dir / "scan.l")).empty());
  EXPECT_TRUE(FirstLineKept(platform::At(dir / "stat.inc")).empty());
  EXPECT_FALSE(FirstLineKept(platform::At(dir / "intro.l")).empty());
  EXPECT_FALSE(FirstLineKept(platform::At(dir / "init.pp")).empty());
}

// Outside git: every regular file below, each folder's files before its
// folders, names beginning with "." left out, backups and syntax files
// kept; what is named is taken as named, a hidden file too.
TEST(TreeWalk, AFolderOutsideAWorkTree) {
  TempDir dir;
  const std::string root = dir / "tree";
  MakeFolder(root);
  for (const char* folder : {"src", "src/deep", "src/deep/er", ".hidden", "src/.cache", "empty"})
    MakeFolder(root + "/" + folder);
  for (const char* file : {"b.c", "a.c", "src/x.c", "src/deep/er/y.c", ".hidden/h.c", "src/.cache/c.c",
                           "src/.dot.c", "Makefile", "src/rules.mk", "data.tsv", "a.bak",
                           ".a.bak.blankfill-unfinished"})
    WriteFile(root + "/" + file, "a\tb\n");
#ifndef _WIN32
  ASSERT_EQ(::symlink("a.c", (root + "/link.c").c_str()), 0);
  ASSERT_EQ(::symlink("src", (root + "/linked-folder").c_str()), 0);
#endif
  // No git: the plain walk, even should the temporary folder lie in a work tree.
  const TreeWalk::Options noGit{.git = "no-such-program-blankfill"};
  std::vector<std::string> expected = {
      "file a.c", "kept a.bak", "file b.c", "kept data.tsv", "kept Makefile",
      "file src/x.c", "kept src/rules.mk", "file src/deep/er/y.c"};
  if (!testing::kWindows) {
    expected.insert(expected.begin() + 4, {"skipped link.c", "skipped linked-folder"});
  }
  std::vector<std::string> got = Walked({root}, root, noGit);
  // Makefile sorts before the lower-case names byte by byte.
  std::vector<std::string> sortedGot = got, sortedExpected = expected;
  std::sort(sortedGot.begin(), sortedGot.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedGot, sortedExpected);
  // Depth first: a folder's files before those of its folders.
  const auto at = [&](const std::string& item) { return std::find(got.begin(), got.end(), item) - got.begin(); };
  EXPECT_LT(at("file b.c"), at("file src/x.c"));
  EXPECT_LT(at("file src/x.c"), at("file src/deep/er/y.c"));

  // Named: taken as named, hidden or not; a named makefile is kept, as
  // --all-files would not keep it.
  EXPECT_EQ(Walked({root + "/.hidden/h.c", root + "/Makefile", root + "/missing.c"}, root, noGit),
            (std::vector<std::string>{"file .hidden/h.c (named)", "kept Makefile (named)",
                                      "file missing.c (named)"}));
  EXPECT_EQ(Walked({root + "/Makefile"}, root, {.allFiles = true, .git = noGit.git}),
            (std::vector<std::string>{"file Makefile (named)"}));
}

// A path with "/" between its names, as the walk's paths are on Windows
// with "\\", for comparing with names written here.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Folders listed on threads ahead of the walk give the same walk as one
// thread, item for item, on a tree of many folders (more than are listed
// ahead at once) whose names sort in the ways a walk must keep: "a-c" after
// "a"'s own folders, hidden names, backups, links, makefiles, a folder
// that --exclude keeps; and each file is told whether a .editorconfig may
// concern it, as the folders between it and the folder named hold one.
TEST(TreeWalk, FoldersListedAheadGiveTheSameWalk) {
  TempDir dir;
  const std::string root = dir / "tree";
  MakeFolder(root);
  std::vector<std::string> folders;
  for (int top = 0; top < 12; ++top) {
    const std::string a = "d" + std::to_string(top);
    folders.push_back(a);
    for (int mid = 0; mid < 8; ++mid) {
      const std::string b = a + "/" + (mid % 2 ? "m-" : "m") + std::to_string(mid);
      folders.push_back(b);
      for (int low = 0; low < 4; ++low) folders.push_back(b + "/l" + std::to_string(low));
    }
  }
  for (const char* extra : {"a", "a/b", "a-c", "a.d", "skip", "skip/in", ".hidden", "conf", "conf/deep"})
    folders.emplace_back(extra);
  for (const std::string& folder : folders) {
    MakeFolder(root + "/" + folder);
    for (const char* file : {"x.c", "Makefile", "y.h", "z.bak", "notes", ".dot.c"})
      WriteFile(root + "/" + folder + "/" + file, "a\tb\n");
  }
  WriteFile(root + "/conf/.editorconfig", "root = true\n");
#ifndef _WIN32
  ASSERT_EQ(::symlink("x.c", (root + "/d3/link.c").c_str()), 0);
  ASSERT_EQ(::symlink("m0", (root + "/d3/linked").c_str()), 0);
#endif
  const auto walk = [&](unsigned listers) {
    TreeWalk::Options options{.git = "no-such-program-blankfill"};
    options.rules.exclude.Add("skip/");
    options.listers = listers;
    // None above the folder named.
    options.editorConfigAbove = [](const std::string&) { return false; };
    TreeWalk walker({root}, options);
    std::vector<std::string> items;
    for (WalkItem item; walker.Next(item);)
      items.push_back(std::to_string(static_cast<int>(item.kind)) + " " + Slashed(item.path) + " " + item.why +
                      (item.noEditorConfig ? " (no .editorconfig)" : ""));
    return items;
  };
  const std::vector<std::string> alone = walk(0);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(walk(6), alone);
  const std::string top = Slashed(root);
  const auto has = [&](const std::string& item) { return std::find(alone.begin(), alone.end(), item) != alone.end(); };
  const std::string file = std::to_string(static_cast<int>(WalkItem::Kind::File)) + " ";
  EXPECT_TRUE(has(file + top + "/a/b/x.c  (no .editorconfig)"));
  EXPECT_TRUE(has(file + top + "/conf/x.c "));
  EXPECT_TRUE(has(file + top + "/conf/deep/y.h "));
  // "a"'s own folder before "a-c", as the names compare one by one.
  const auto at = [&](const std::string& path) {
    return std::find(alone.begin(), alone.end(), file + top + path + "  (no .editorconfig)") - alone.begin();
  };
  EXPECT_LT(at("/a/b/x.c"), at("/a-c/x.c"));
  EXPECT_LT(at("/a-c/x.c"), at("/a.d/x.c"));
  EXPECT_LT(at("/d1/m-1/l3/y.h"), at("/d10/x.c"));
  EXPECT_FALSE(has(file + top + "/skip/in/x.c  (no .editorconfig)"));
}

// A folder below that cannot be listed is told as a failure, and the walk
// goes on.
TEST(TreeWalk, AFolderThatCannotBeListedIsAFailure) {
  TempDir dir;
  MakeFolder(dir / "closed");
  WriteFile(dir / "closed/a.c", "\t");
  WriteFile(dir / "open.c", "\t");
  // The folder named is listed first, "closed" second.
  platform::FailAt(2, testing::kWindows ? "FindFirstFileExW" : "opendir");
  const auto items = Walked({dir.path()}, dir.path(), {.git = "no-such-program-blankfill"});
  platform::FailAt(0);
  EXPECT_EQ(items, (std::vector<std::string>{"file open.c", "failed closed"}));
}

#ifdef _WIN32
// A reparse point (a symbolic link to a folder or to a file) found in a
// folder is never followed or converted.
TEST(TreeWalk, AReparsePointIsNotFollowed) {
  TempDir dir;
  MakeFolder(dir / "tree");
  MakeFolder(dir / "elsewhere");
  WriteFile(dir / "elsewhere\\far.c", "\t");
  WriteFile(dir / "tree\\near.c", "\t");
  const auto wide = [](const std::string& utf8) {
    return std::wstring(utf8.begin(), utf8.end());  // the test's names are ASCII
  };
  const bool folderLink = ::CreateSymbolicLinkW(wide(dir / "tree\\to-folder").c_str(),
                                                wide(dir / "elsewhere").c_str(),
                                                SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  const bool fileLink = ::CreateSymbolicLinkW(wide(dir / "tree\\to-file.c").c_str(),
                                              wide(dir / "elsewhere\\far.c").c_str(), 0) != 0;
  // Wine answers that it made them, and makes none.
  const bool made = ::GetFileAttributesW(wide(dir / "tree\\to-file.c").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!folderLink || !fileLink || !made) GTEST_SKIP() << "this system makes no symbolic links for this user";
  std::vector<std::string> got = Walked({dir / "tree"}, dir / "tree", {.git = "no-such-program-blankfill"});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"file near.c", "skipped to-file.c", "skipped to-folder"}));
}

// Inside a work tree, git.exe from PATH (here a stand-in beside the tests,
// since Wine has no git) is asked for the files, its arguments quoted so
// that a folder with spaces and letters beyond the code page reaches it
// whole; what it lists and is there is given, what is gone is not.
TEST(TreeWalk, GitExeOnPathListsTheFiles) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::wstring folder(self, length);
  folder.resize(folder.find_last_of(L'\\') + 1);
  TempDir dir;
  MakeFolder(dir / "bin");
  const auto wide = [](const std::string& utf8) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size - 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
    return out;
  };
  ASSERT_TRUE(::CopyFileW((folder + L"fake_git.exe").c_str(), wide(dir / "bin\\git.exe").c_str(), FALSE));
  const std::string root = dir / "my tree \u00e9\u6587";
  MakeFolder(root);
  MakeFolder(root + "\\sub");
  WriteFile(root + "\\a.c", "\t");
  WriteFile(root + "\\sub\\b.c", "\t");
  WriteFile(root + "\\.hidden.c", "\t");
  WriteFile(root + "\\listed.txt", "a.c\nsub/b.c\ngone.c\n.hidden.c\nMakefile.mk\n");
  WriteFile(root + "\\Makefile.mk", "\t");

  wchar_t saved[32768];
  const DWORD savedLength = ::GetEnvironmentVariableW(L"PATH", saved, 32768);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (wide(dir / "bin") + L";" + std::wstring(saved, savedLength)).c_str()));
  std::vector<std::string> got = Walked({root}, root);
  // git's "/" between names is Windows' "\" in the names the walk gives.
  std::vector<std::string> paths;
  TreeWalk walk({root}, {});
  for (WalkItem item; walk.Next(item);) paths.push_back(item.path);
  ::SetEnvironmentVariableW(L"PATH", std::wstring(saved, savedLength).c_str());
  EXPECT_EQ(paths, (std::vector<std::string>{root + "\\a.c", root + "\\sub\\b.c", root + "\\.hidden.c",
                                             root + "\\Makefile.mk"}));
  EXPECT_EQ(got, (std::vector<std::string>{"file a.c", "file sub/b.c", "file .hidden.c", "kept Makefile.mk"}));
  EXPECT_EQ(testing::ReadFile(root + "\\arguments.txt"),
            "-C\n" + root + "\n-c\ncore.fsmonitor=false\nls-files\n-z\n--cached\n--others\n"
            "--exclude-standard\n");
}
#else
// A named link to a folder is followed, as the user named it; links below
// it are not.
TEST(TreeWalk, ANamedLinkToAFolderIsWalked) {
  TempDir dir;
  MakeFolder(dir / "real");
  WriteFile(dir / "real/a.c", "\t");
  ASSERT_EQ(::symlink("real", (dir / "named").c_str()), 0);
  EXPECT_EQ(Walked({dir / "named"}, dir.path(), {.git = "no-such-program-blankfill"}),
            (std::vector<std::string>{"file named/a.c"}));
}

// Runs `command` (a fixed text of the test's own) in `folder` through the
// shell; the folder is quoted.
void Shell(const std::string& folder, const std::string& command) {
  const std::string line = "cd '" + folder + "' && " + command + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// Inside a work tree: what git lists, ignored files left out, tracked and
// untracked files in, hidden ones too; a file listed but deleted, a nested
// repository and a link passed over; a named ignored file or folder taken.
TEST(TreeWalk, AGitWorkTree) {
  TempDir dir;
  const std::string root = dir / "repo";
  MakeFolder(root);
  Shell(root, "git init -q && git config user.email t@example.org && git config user.name t");
  for (const char* folder : {"src", "build", "nested", ".github"}) MakeFolder(root + "/" + folder);
  WriteFile(root + "/.gitignore", "build/\n*.log\n");
  for (const char* file : {"src/tracked.c", "src/untracked.c", "build/out.c", "run.log", "gone.c",
                           ".github/ci.yml", "Makefile", "src/a.bak"})
    WriteFile(root + "/" + file, "a\tb\n");
  ASSERT_EQ(::symlink("src/tracked.c", (root + "/link.c").c_str()), 0);
  Shell(root + "/nested", "git init -q && touch inner.c");
  Shell(root, "git add .gitignore src/tracked.c gone.c link.c && git commit -qm start && rm gone.c");

  std::vector<std::string> got = Walked({root}, root);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"file .github/ci.yml", "file .gitignore", "file src/tracked.c",
                                           "file src/untracked.c", "kept Makefile", "kept src/a.bak",
                                           "skipped link.c"}));
  // A file in conflict, in the index for each side of a merge, is given once.
  Shell(root, "git checkout -qb side && echo side > src/tracked.c && git commit -qam side && "
              "git checkout -q - && echo main > src/tracked.c && git commit -qam main && "
              "(git merge -q side || true)");
  got = Walked({root}, root);
  EXPECT_EQ(std::count(got.begin(), got.end(), "file src/tracked.c"), 1) << ::testing::PrintToString(got);

  // From a folder inside the tree, its own files only.
  got = Walked({root + "/src"}, root);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"file src/tracked.c", "file src/untracked.c", "kept src/a.bak"}));
  // Named, an ignored file and an ignored folder are taken all the same.
  EXPECT_EQ(Walked({root + "/run.log", root + "/build"}, root),
            (std::vector<std::string>{"file run.log (named)", "file build/out.c"}));
}

// A stand-in for git that runs the real one and keeps each command line,
// one a line, in `log`.
std::string LoggedGit(const TempDir& dir, const std::string& log) {
  const std::string program = dir / "logged-git";
  WriteFile(program, "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec git \"$@\"\n");
  EXPECT_EQ(::chmod(program.c_str(), 0755), 0);
  return program;
}

std::size_t CheckAttrRuns(const std::string& log) {
  std::size_t runs = 0;
  const std::string lines = testing::ReadFile(log);
  for (std::size_t at = lines.find(" check-attr "); at != std::string::npos; at = lines.find(" check-attr ", at + 1))
    ++runs;
  return runs;
}

// .gitattributes, read through one git check-attr for the whole list: the
// project's own attribute converts or keeps a file whatever its name,
// binary and -text keep it, a .gitattributes of a folder below holds for
// its files only, and one above the folder named holds too. A tree with no
// file of attributes runs no check-attr at all; info/attributes counts.
TEST(TreeWalk, GitAttributesThroughOneCheckAttr) {
  TempDir dir;
  const std::string root = dir / "repo";
  MakeFolder(root);
  Shell(root, "git init -q");
  for (const char* folder : {"data", "src", "sub", "sub/inner", "many"}) MakeFolder(root + "/" + folder);
  WriteFile(root + "/.gitattributes", "data/*.xo blankfill\ndata/b.c -blankfill\nbin.c binary\nsrc/d.c -text\n");
  WriteFile(root + "/sub/.gitattributes", "inner/* -blankfill\n");
  for (const char* file : {"data/a.xo", "data/b.c", "src/c.c", "src/d.c", "bin.c", "sub/e.c", "sub/inner/f.c",
                           "plain.xo"})
    WriteFile(root + "/" + file, "a\tb\n");
  // Enough files for many batches of names, and more than the walk takes
  // behind git's answers, every other one kept.
  WriteFile(root + "/many/.gitattributes", "odd-* -blankfill\n");
  for (int i = 0; i < 5000; ++i)
    WriteFile(root + "/many/" + (i % 2 ? "odd-" : "even-") + std::string(i % 7 * 20, 'n') +
                  std::to_string(i) + ".c",
              "\t\n");
  Shell(root, "git add data src && git commit -qm start");  // tracked and untracked alike
  const std::string log = dir / "git.log";
  const std::string git = LoggedGit(dir, log);
  // git answers each name at once even where the user's environment says
  // otherwise: the walk asks with GIT_FLUSH=1.
  ::setenv("GIT_FLUSH", "0", 1);
  std::vector<std::string> got = Walked({root}, root, {.git = git});
  ::unsetenv("GIT_FLUSH");
  std::vector<std::string> few;
  std::size_t kept = 0, given = 0;
  for (const std::string& item : got) {
    if (item.find(" many/") == std::string::npos) {
      few.push_back(item);
    } else {
      kept += item.starts_with("kept many/odd-");
      given += item.starts_with("file many/even-");
    }
  }
  std::sort(few.begin(), few.end());
  EXPECT_EQ(few, (std::vector<std::string>{"file .gitattributes", "file data/a.xo", "file src/c.c",
                                           "file sub/.gitattributes", "file sub/e.c", "kept bin.c",
                                           "kept data/b.c", "kept plain.xo", "kept src/d.c",
                                           "kept sub/inner/f.c"}));
  EXPECT_EQ(kept, 2500u);
  EXPECT_EQ(given, 2500u);
  EXPECT_EQ(CheckAttrRuns(log), 1u);

  // A folder below, with the file of attributes above it.
  got = Walked({root + "/src"}, root, {.git = git});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"file src/c.c", "kept src/d.c"}));
  // --all-files asks nothing.
  WriteFile(log, "");
  got = Walked({root + "/data"}, root, {.allFiles = true, .git = git});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"file data/a.xo", "file data/b.c"}));
  EXPECT_EQ(CheckAttrRuns(log), 0u);

  // No file of attributes anywhere: no check-attr.
  const std::string bare = dir / "bare";
  MakeFolder(bare);
  MakeFolder(bare + "/src");
  Shell(bare, "git init -q");
  WriteFile(bare + "/src/a.c", "\t\n");
  WriteFile(bare + "/src/b.xo", "\t\n");
  WriteFile(log, "");
  EXPECT_EQ(Walked({bare}, bare, {.git = git}),
            (std::vector<std::string>{"file src/a.c", "kept src/b.xo"}));
  EXPECT_EQ(CheckAttrRuns(log), 0u);
  // Nor where the files of attributes say nothing that blankfill heeds.
  WriteFile(bare + "/src/.gitattributes", "*.c diff=cpp\n*.xo linguist-generated\n");
  EXPECT_EQ(Walked({bare}, bare, {.git = git}),
            (std::vector<std::string>{"file src/.gitattributes", "file src/a.c", "kept src/b.xo"}));
  EXPECT_EQ(CheckAttrRuns(log), 0u);
  // A macro may stand for what blankfill heeds: git is asked.
  WriteFile(bare + "/.gitattributes", "[attr]fixture -diff -text\n");
  WriteFile(bare + "/src/.gitattributes", "a.c fixture\n");
  EXPECT_EQ(Walked({bare}, bare, {.git = git}),
            (std::vector<std::string>{"file .gitattributes", "file src/.gitattributes", "kept src/a.c",
                                      "kept src/b.xo"}));
  EXPECT_EQ(CheckAttrRuns(log), 1u);
  ASSERT_EQ(std::remove((bare + "/.gitattributes").c_str()), 0);
  ASSERT_EQ(std::remove((bare + "/src/.gitattributes").c_str()), 0);
  // The repository's own info/attributes counts.
  WriteFile(log, "");
  WriteFile(bare + "/.git/info/attributes", "*.c -blankfill\n");
  EXPECT_EQ(Walked({bare}, bare, {.git = git}),
            (std::vector<std::string>{"kept src/a.c", "kept src/b.xo"}));
  EXPECT_EQ(CheckAttrRuns(log), 1u);
}
#endif

}  // namespace
}  // namespace blankfill::cli
