// The walk of the names on the command line: which files of a folder are
// given, which are kept and which are passed over, on real folders and, on
// Linux, in a real git work tree.

#include <gtest/gtest.h>

#include <algorithm>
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
#endif

}  // namespace
}  // namespace blankfill::cli
