// The files a makefile includes, kept in a walk as makefiles are: the
// include lines read from a makefile's text, and real folders walked
// plainly and, on Linux, through git's list, in either order of the
// makefile and what it includes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli/make_includes.h"
#include "cli/tree_walk.h"
#include "tests/support/temp_dir.h"

namespace blankfill::cli {
namespace {

using testing::MakeFolder;
using testing::TempDir;
using testing::WriteFile;

TEST(MakeIncludes, ReadsTheNamesThatIncludeLinesPullIn) {
  const struct {
    const char* what;
    std::string makefile;
    std::vector<std::string> names;
  } cases[] = {
      {"GNU make's three", "include a.mk\n-include b\nsinclude c/d\n", {"a.mk", "b", "c/d"}},
      {"several on a line, a comment after", "include x y  z # not w\n", {"x", "y", "z"}},
      {"automake's, with $(srcdir)", "include $(srcdir)/tests/tableopts.am\ninclude ${srcdir}/e\n",
       {"tests/tableopts.am", "e"}},
      {"blanks before, CR LF", "  include f\r\n\tinclude recipe\r\n", {"f"}},
      {"a line continued", "include g \\\n  h\n", {"g", "h"}},
      {"./ and doubled slashes", "include ./i//j\n", {"i/j"}},
      {"what the walk cannot tell",
       "include $(top_srcdir)/k\ninclude $(DEPS)\ninclude *.d\ninclude /usr/share/l\n"
       "include ../m\ninclude n/../o\ninclude %.p\n",
       {}},
      {"not include lines", "included: x\ninclude\nincludes y\n# include z\nINCLUDE q\n", {}},
      {"a recipe line, continued or not", "all:\n\tinclude a \\\n\tinclude b\n", {}},
      {"BSD make", ".include \"bsd.local.mk\"\n.include <bsd.prog.mk>\n.-include \"opt\"\n",
       {"bsd.local.mk", "opt"}},
      {"NMAKE", "!include common.inc\n!INCLUDE \"quoted name.mak\"\n!include <win32.mak>\n",
       {"common.inc", "quoted name.mak"}},
      {"each once", "include r\ninclude r s\n", {"r", "s"}},
      {"no line feed at the end", "include last", {"last"}},
  };
  for (const auto& c : cases) EXPECT_EQ(IncludedFiles(c.makefile), c.names) << c.what;
}

// Each item of the walk, passed through MakeIncludes, as "KIND path
// (why)" for kept files, the path relative to `root` with "/".
// Taken one at a time, and, again, all in one round whose makefiles are
// read in the reverse order: the same items.
std::vector<std::string> WalkedAs(const std::string& root, const TreeWalk::Options& options, bool oneByOne) {
  TreeWalk walk({root}, options);
  MakeIncludes includes;
  std::vector<WalkItem> walked;
  for (WalkItem item; walk.Next(item);) {
    if (oneByOne) includes.Apply(item);
    walked.push_back(std::move(item));
  }
  if (!oneByOne)
    includes.Apply(walked, [](std::size_t count, const std::function<void(std::size_t)>& task) {
      for (std::size_t k = count; k-- > 0;) task(k);
    });
  std::vector<std::string> items;
  std::string base = root;
  std::replace(base.begin(), base.end(), '\\', '/');
  for (const WalkItem& item : walked) {
    std::string path = item.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.rfind(base + "/", 0) == 0) path = path.substr(base.size() + 1);
    std::string why = item.why;
    std::replace(why.begin(), why.end(), '\\', '/');
    const std::size_t at = why.find(base + "/");
    if (at != std::string::npos) why.erase(at, base.size() + 1);
    if (item.kind == WalkItem::Kind::File) items.push_back("file " + path);
    if (item.kind == WalkItem::Kind::Kept) items.push_back("kept " + path + " (" + why + ")");
  }
  std::sort(items.begin(), items.end());
  return items;
}

std::vector<std::string> Walked(const std::string& root, const TreeWalk::Options& options) {
  std::vector<std::string> items = WalkedAs(root, options, true);
  EXPECT_EQ(WalkedAs(root, options, false), items) << "taken in one round";
  return items;
}

// A project laid out as automake and hand-written makefiles lay it out:
// includes in the makefile's folder that sort before it and after it, in a
// folder below, one nested in another, and names the walk cannot tell or
// that lie above the makefile's folder, which are converted.
void LayOutProject(const std::string& root) {
  for (const char* folder : {"tests", "sub", "sub/deep", "lib"}) MakeFolder(root + "/" + folder);
  WriteFile(root + "/Makefile.am",
            "SUBDIRS = sub\ninclude $(srcdir)/tests/tableopts.am\ninclude Make.rules\n"
            "include $(top_srcdir)/lib/vars\n");
  WriteFile(root + "/tests/tableopts.am", "check-local:\n\t@echo table\n");
  WriteFile(root + "/tests/run.sh", "if true; then\n\techo run\nfi\n");
  WriteFile(root + "/Make.rules", "include nested.inc\nrule:\n\t@echo rule\n");
  WriteFile(root + "/nested.inc", "nested:\n\t@echo nested\n");
  WriteFile(root + "/lib/vars", "v:\n\t@echo v\n");
  WriteFile(root + "/zz-notes.txt", "a\tb\n");
  WriteFile(root + "/sub/makefile", "-include deep/after ../above\nall:\n\t@echo sub\n");
  // Before deep/ on git's list too, which is in the order of paths.
  WriteFile(root + "/sub/a.c", "int\ta;\n");
  WriteFile(root + "/sub/deep/after", "after:\n\t@echo after\n");
  WriteFile(root + "/sub/deep/plain.c", "int\tx;\n");
  WriteFile(root + "/above", "above:\n\t@echo above\n");
}

const std::vector<std::string> kExpected = {
    "file above",
    "file lib/vars",
    "file sub/a.c",
    "file sub/deep/plain.c",
    "file tests/run.sh",
    "file zz-notes.txt",
    "kept Make.rules (its tabs are make syntax, as Makefile.am includes it)",
    "kept Makefile.am (its tabs are make syntax)",
    "kept nested.inc (its tabs are make syntax, as Make.rules includes it)",
    "kept sub/deep/after (its tabs are make syntax, as sub/makefile includes it)",
    "kept sub/makefile (its tabs are make syntax)",
    "kept tests/tableopts.am (its tabs are make syntax)",
};

TEST(MakeIncludes, AFolderOutsideAWorkTree) {
  TempDir dir;
  const std::string root = dir / "project";
  MakeFolder(root);
  LayOutProject(root);
  EXPECT_EQ(Walked(root, {.git = "no-such-program-blankfill"}), kExpected);
}

// A makefile by another name is read too, with its folder's makefiles when
// the walk gives it first, and at once when it comes after a file of its
// folder (the files it includes that came before it are converted).
TEST(MakeIncludes, AMakefileByAnotherName) {
  TempDir dir;
  const std::string root = dir / "project";
  MakeFolder(root);
  WriteFile(root + "/A.mk", "include a-rules\n");
  WriteFile(root + "/a-rules", "a:\n\t@echo a\n");
  WriteFile(root + "/b.c", "int\tb;\n");
  WriteFile(root + "/c.mk", "include b.c d-rules\n");
  WriteFile(root + "/d-rules", "d:\n\t@echo d\n");
  EXPECT_EQ(Walked(root, {.git = "no-such-program-blankfill"}),
            (std::vector<std::string>{"file b.c", "kept A.mk (its tabs are make syntax)",
                                      "kept a-rules (its tabs are make syntax, as A.mk includes it)",
                                      "kept c.mk (its tabs are make syntax)",
                                      "kept d-rules (its tabs are make syntax, as c.mk includes it)"}));
}

// A folder that holds makefiles only: the walk gives its kept makefile with
// its place, through which it is read, and the files it includes from the
// folders below are kept.
TEST(MakeIncludes, AFolderOfMakefilesOnly) {
  TempDir dir;
  const std::string root = dir / "project";
  MakeFolder(root);
  MakeFolder(root + "/deep");
  WriteFile(root + "/Makefile", "include deep/rules\n");
  WriteFile(root + "/deep/rules", "r:\n\t@echo r\n");
  EXPECT_EQ(Walked(root, {.git = "no-such-program-blankfill"}),
            (std::vector<std::string>{"kept Makefile (its tabs are make syntax)",
                                      "kept deep/rules (its tabs are make syntax, as Makefile includes it)"}));

  // Paths spelt as the walk spells them, with the system's separator.
  const std::string sep = testing::kWindows ? "\\" : "/";
  const std::string deepPath = root + sep + "deep";
  platform::FolderRef top, deep;
  ASSERT_FALSE(platform::FolderHandle::Open(root, top));
  ASSERT_FALSE(platform::FolderHandle::OpenIn(top, "deep", deepPath, deep));
  MakeIncludes includes;
  WalkItem makefile{WalkItem::Kind::Kept, root + sep + "Makefile", false, std::string(kMakeSyntax),
                    platform::PlaceIn(top, "Makefile", root + sep + "Makefile")};
  includes.Apply(makefile);
  EXPECT_EQ(makefile.kind, WalkItem::Kind::Kept);
  WalkItem rules{WalkItem::Kind::File, deepPath + sep + "rules", false, {},
                 platform::PlaceIn(deep, "rules", deepPath + sep + "rules")};
  includes.Apply(rules);
  EXPECT_EQ(rules.kind, WalkItem::Kind::Kept);
  EXPECT_EQ(rules.why, "its tabs are make syntax, as " + root + sep + "Makefile includes it");
  // Named on the command line, as pre-commit names the files it checks: kept
  // all the same, as a makefile named is; a file nothing includes is not.
  MakeIncludes fresh;
  WalkItem named{WalkItem::Kind::File, root + sep + "here", true, {}, platform::PlaceIn(top, "here", root + sep + "here")};
  WriteFile(root + sep + "here", "h:\n\t@echo h\n");
  WriteFile(root + sep + "Makefile", "include deep/rules here\n");
  fresh.Apply(named);
  EXPECT_EQ(named.kind, WalkItem::Kind::Kept);
  EXPECT_EQ(named.why, "its tabs are make syntax, as " + root + sep + "Makefile includes it");
  WalkItem other{WalkItem::Kind::File, deepPath + sep + "other.c", true, {},
                 platform::PlaceIn(deep, "other.c", deepPath + sep + "other.c")};
  fresh.Apply(other);
  EXPECT_EQ(other.kind, WalkItem::Kind::File);
}

#ifndef _WIN32
TEST(MakeIncludes, AGitWorkTree) {
  TempDir dir;
  const std::string root = dir / "project";
  MakeFolder(root);
  LayOutProject(root);
  const std::string line = "cd '" + root +
                           "' && git init -q && git add . >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(Walked(root, {}), kExpected);
}
#endif

}  // namespace
}  // namespace blankfill::cli
