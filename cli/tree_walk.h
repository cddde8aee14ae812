#pragma once

// What the names on the command line stand for: a file as named, a folder
// as the files in it. Inside a git work tree those are the files git lists
// (`git ls-files -z --cached --others --exclude-standard`, run in that
// folder, so that .gitignore, .git/info/exclude and the global excludes
// hold); elsewhere, and in a folder that git ignores but that was named,
// every regular file below, names that begin with "."
// left out (files and folders, as ripgrep and fd do). A symbolic link (on
// Windows any reparse point) found in a folder is never followed or
// converted. Each folder is opened once, never through a link, from the
// handle of the folder above it, down from the folder named (git's list
// too, name by name from the work tree's folder); a file found is given as
// its place in that folder (folder_handle.h), through which all of its job
// happens. A folder that is a link, or another folder, by the time it is
// opened is refused (a Failed item), and nothing in it is given. The names
// come from a thread of their own through a bounded
// queue, so that memory stays flat on any tree and the work on the first
// files starts before the walk ends.
//
// Of the files a walk finds, only those whose format's tabs blankfill
// knows are given to work on (WalkVerdict); the others are Kept, and say
// why. In a work tree whose files have a .gitattributes above them that
// may concern blankfill (it names text, binary or blankfill, or a macro),
// git is asked for their attributes (`git check-attr --stdin -z`, one
// process for the whole list, fed the names as the list goes).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/path_glob.h"
#include "core/expansion_rule.h"
#include "platform/folder.h"
#include "platform/folder_handle.h"

namespace blankfill::cli {

struct Change;

// One thing the walk has to say, in the order of the walk.
struct WalkItem {
  enum class Kind {
    File,     // a file to work on
    Kept,     // a file left as it is; `why` says why ("its tabs are make syntax")
    Skipped,  // something found that is no file to work on (`why`: "a symbolic link")
    Failed,   // a folder that could not be listed, or git failing; `why` is the reason
  };
  Kind kind = Kind::File;
  std::string path;    // for messages
  bool named = false;  // given on the command line, not found in a folder
  std::string why;
  // A File's place: its folder, held open, and its name there. A file named
  // on the command line is found as named (a link followed) and its folder
  // opened then; a file found in a folder refuses a link in its place.
  platform::FilePlace place;
  // A File whose name tells nothing of its format: kept unless its first
  // line says (FirstLineKept), which the reader of the item looks at.
  bool byFirstLine = false;
  // A File of a change (Options::change): the lines of it that the change
  // touches, which alone are converted. Empty for any other.
  std::vector<LineRange> lines{};
  // A File that no .editorconfig can concern: the walk saw none in its
  // folder or in those between it and the folder named, and was told of
  // none above that (Options::editorConfigAbove). False where not known.
  bool noEditorConfig = false;
};

// What SyntaxTabs says of a makefile.
inline constexpr std::string_view kMakeSyntax = "its tabs are make syntax";

// Why the file named `fileName` (no folder), in the folder named
// `folderName` (its last name only), is kept by default, its tabs being
// syntax: "its tabs are make syntax" (kMakeSyntax) for Makefile, makefile,
// GNUmakefile, Kbuild (the Linux kernel's makefiles), automake's *.am (a
// Makefile.am and the fragments it includes), *.mk, *.mak, *.make and *.gmk,
// for a name that begins with "Makefile.", "makefile.", "GNUmakefile.",
// "Makefile-" or "makefile-" whose rest names no language (Makefile.in.in,
// Makefile.inc; not Makefile.PL), and for gettext's Rules-* and Makevars
// in a folder "po";
// "its tabs separate values" for *.tsv; "its tabs are the patched files'
// content" for *.patch and *.diff (extensions in any case). Empty for any
// other name. (A file whose "#!" line runs make keeps its tabs by its
// language, LanguageOf.)
std::string_view SyntaxTabs(std::string_view fileName, std::string_view folderName = {});

// Why the file at `path` keeps its tabs whatever the rule (SyntaxTabs of
// its last name and its folder's), or empty where it is converted: the one decision by name
// for the files of a walk and for the streams of --stdout, whose standard
// input takes the name of --stdin-filename. Always empty with `allFiles`.
std::string_view KeptBecause(std::string_view path, bool allFiles);

// Whether a file found in a folder is one of blankfill's own or a backup,
// which a walk never converts: a name ending in ".bak" (any case), a record
// of an unfinished pass (".NAME.blankfill-unfinished", ".new" too), the
// transient backup of --no-backup (".NAME.blankfill-backup") and the
// temporary copy of a backup (".NAME.bak." and six characters).
bool IsBackupOrRecord(std::string_view fileName);

// What .gitattributes say of a file, as far as blankfill heeds it.
struct GitAttributes {
  enum class State { Unspecified, Set, Unset };
  State blankfill = State::Unspecified;  // blankfill's own: converted, or -blankfill: kept
  bool binary = false;                   // "binary" set
  bool textUnset = false;                // "-text" (which "binary" implies)
};

// Which files a walk gives to work on, by the command line.
struct WalkRules {
  bool allFiles = false;   // --all-files: nothing kept by name, format or attribute
  bool walkRules = false;  // --walk-rules: files named are taken as files found
  PathPatterns include;    // --include: where given, only the files it matches
  PathPatterns exclude;    // --exclude: never the files it matches
};

// What a walk does with one file: given to work on (`why` empty), given to
// be told by its first line (`byFirstLine`), or kept (`why` says why).
struct WalkVerdict {
  std::string_view why;
  bool byFirstLine = false;
};

// The one decision of which files a walk gives to work on, in this order:
//  1. --exclude keeps a file it matches, and --include one it does not
//     (`path` as blankfill names it, or `below`), named or found, whatever
//     else holds.
//  2. --all-files gives every other file.
//  3. .gitattributes: "blankfill" set gives the file whatever its name;
//     "-blankfill", "-text" or "binary" keep it.
//  4. Its name: SyntaxTabs keeps a makefile, a patch or a *.tsv.
//  5. A file named on the command line is given as it is asked for (unless
//     --walk-rules): the rule of its format is for files found only.
//  6. Its folders below the folder named (`below`, "/" or the system's
//     separators between names): a file in a folder of test data by
//     convention (testdata, fixtures, __fixtures__, __snapshots__,
//     expected, golden) is kept, its tabs being a test's.
//  7. Its format: a name of a language whose tabs the lexers know
//     (LanguageOf), Markdown and reStructuredText among them, is given
//     (assembly's *.S, device trees, CSS, SCSS and Less, Scala, AWK and
//     yacc too, but not in a folder of tests: a compiler's or an
//     interpreter's own tests quote their sources' lines); so is plain text whose tabs are layout: a *.txt, *.json (JSON
//     holds no tab inside a string), and prose by the conventional names README,
//     NEWS, ChangeLog, AUTHORS, THANKS, TODO, HACKING, INSTALL, CHANGES,
//     NOTES, BUGS, CONTRIBUTING, COPYING, LICENSE (with anything after
//     "README", "ChangeLog", "NEWS" or "CHANGES" in "-" or "."), but not
//     in a folder of tests (test, tests, testsuite, t, spec), where prose
//     is often what a test reads (CMakeLists.txt is CMake's, and kept).
//     HTML and XML (.html, .htm, .xml, .svg, .xsl...) are given but not in
//     a folder of tests, where a page is often a test's expected output.
//     Kconfig files are given; Pascal by .pas, .dpr, .lpr and .dpk, while
//     a .pp or .inc, which name other formats too, is kept, its name
//     telling nothing (LanguageOf tells it by its start where it is named).
//     A name with an extension of no known
//     format is kept (.xi, .xo, .out, .exp, .ok, .golden, .text, .tex,
//     .texi, .el, .dtd, .s, .1...); a name without one, and none of
//     those known, is told by its first line (FirstLineKept).
WalkVerdict Verdict(std::string_view path, std::string_view below, bool named,
                    const GitAttributes& attributes, const WalkRules& rules);

// For a file that Verdict leaves to its first line: why it is kept, by its
// first bytes `head` (kLanguageHeadBytes are enough), or empty where it is
// given: a "#!" line that names a language the lexers know (LanguageOf).
// A file without one, or whose "#!" names another program (sed, tclsh),
// keeps its tabs. A `name` whose extension formats share (LanguageByHead:
// .pp, .inc, .l...) is given where its start is of a format the lexers
// know.
std::string_view FirstLineKept(std::string_view name, std::span<const std::byte> head);

// FirstLineKept of the file at `place`, its first bytes read through its
// folder's handle; empty where they cannot be read (the work on the file
// tells that).
std::string_view FirstLineKept(const platform::FilePlace& place);

class TreeWalk {
 public:
  struct Options {
    bool allFiles = false;  // --all-files: no file is kept for SyntaxTabs
    std::string git = "git";  // the program asked for a work tree's files
    // The rest of what decides which files are given (Verdict); its
    // `allFiles` is the one above.
    WalkRules rules{};
    // A change (changed_lines.h), whose files, named from the work tree's
    // top and read from git as the walk goes, are walked in place of the
    // names: each File item gets its lines. Not owned; it outlives the walk.
    const Change* change = nullptr;
    // Whether a .editorconfig lies in the folder at the path given or above
    // it; where given, a folder walk asks it once for each folder named,
    // and tells each File that none can concern (WalkItem::noEditorConfig).
    // Called on the walk's thread.
    std::function<bool(const std::string& folder)> editorConfigAbove{};
    // Threads that list the folders of a plain walk ahead of its order (at
    // most six); 0 lists them on the walk's own thread, when its turn comes.
    unsigned listers = 0;
  };

  // Starts walking `names` in order. A name that is a folder (following a
  // link, since it was named) is walked; any other is given as a named
  // File (or Kept), whatever it is, for the caller to refuse what it cannot
  // take.
  TreeWalk(std::vector<std::string> names, Options options);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next item, waiting for the walk; false at its end. May be called
  // from several threads at once.
  bool Next(WalkItem& item);

  // Appends the next items to `items` until it holds `most`, waiting for
  // the walk; false once the walk has ended (the items before its end
  // appended).
  bool Take(std::vector<WalkItem>& items, std::size_t most);

  // How many files have been found so far (File items, given or not yet).
  std::int64_t FilesFound() const { return found_.load(std::memory_order_relaxed); }

 private:
  // Moves the next listing the walk has handed on into taking_, waiting
  // for it; false where the walk has ended. `lock` holds mutex_.
  bool NextListing(std::unique_lock<std::mutex>& lock);
  void Run();
  void Walk(const platform::FolderRef& folder, const std::string& root);
  bool WalkGit(const platform::FolderRef& folder, const std::string& root);
  void WalkPlain(const platform::FolderRef& folder, const std::string& root);
  // One folder of the plain walk, and what listing it gives.
  struct Listing;
  void List(Listing& listing, const platform::FolderRef& top,
            std::vector<platform::FolderEntry>& entries) const;
  WalkItem FileItem(platform::FilePlace place, bool named, std::string_view below,
                    const GitAttributes& attributes = {}, std::vector<LineRange> lines = {}) const;
  void File(platform::FilePlace place, bool named, std::string_view below,
            const GitAttributes& attributes = {}, std::vector<LineRange> lines = {});
  void Put(WalkItem item);
  void Flush();
  // The files and names of git's list whose attributes git is asked for,
  // in order, and their answers.
  class Attributes;
  struct Asked {
    std::string name;            // the name git is asked for; empty: none
    platform::FilePlace place;   // where the file is found already; else a name of git's list
    bool named = false;
    std::string below;           // below the folder named
    std::vector<LineRange> lines{};  // of a file of a change
  };
  void Ask(Asked asked, Attributes& attributes);
  void Answered(Attributes& attributes);
  void AnswerAll(Attributes& attributes, bool end);
  std::deque<Asked> asked_;
  // How a name of git's list is taken once its answer has come.
  const std::function<void(std::string_view, const GitAttributes*, std::vector<LineRange>)>* listed_ =
      nullptr;

  std::vector<std::string> names_;
  Options options_;
  std::size_t foldersAheadMost_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<WalkItem>> queue_;  // whole batches of items
  // The folders the items waiting hold open, for each batch, and in all:
  // the walk waits for its reader when they are many, so that it never
  // holds more descriptors than it can spare.
  std::deque<std::size_t> queueFolders_;
  std::size_t foldersAhead_ = 0;
  std::size_t fillingFolders_ = 0;
  const platform::FolderHandle* lastFolder_ = nullptr;
  std::vector<WalkItem> filling_;            // the batch being filled by the walk
  std::vector<WalkItem> taking_;             // the batch being taken from
  std::size_t taken_ = 0;
  bool done_ = false;
  bool stopping_ = false;
  std::atomic<std::int64_t> found_{0};
  std::thread thread_;
};

// The walk's options that `commandLine` gives (--all-files, --walk-rules,
// --include, --exclude).
struct CommandLine;
TreeWalk::Options WalkOptionsOf(const CommandLine& commandLine);

}  // namespace blankfill::cli
