#include "cli/tree_walk.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "cli/changed_lines.h"
#include "core/backup_path.h"
#include "core/rule/language.h"
#include "platform/file_lock.h"
#include "platform/file_status.h"
#include "platform/folder.h"
#include "platform/process.h"

namespace blankfill::cli {
namespace {

// Items handed over at once, and the most such batches waiting: the walk
// runs ahead of its reader by at most this much.
constexpr std::size_t kItemsPerBatch = 256;
constexpr std::size_t kBatchesAhead = 16;
// The most folders that the items waiting may hold open: a twelfth of the
// descriptors a caller may hold (MaxHeldLocks; the batch takes the rest),
// within these bounds.
constexpr std::size_t kMostFoldersAhead = 512;
constexpr std::size_t kLeastFoldersAhead = 8;

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

// `name` in `folder` (a name of git's list may hold folders, with "/"),
// spelt with the system's separator, as its users read paths: on Windows
// "D:\src\tree\sub\a.c", not "D:\src\tree/sub/a.c". The files of "." are
// named without it, as a user would type them.
std::string Join(const std::string& folder, std::string_view name) {
  std::string joined(name);
#ifdef _WIN32
  std::replace(joined.begin(), joined.end(), '/', '\\');
  constexpr char kSeparator = '\\';
  if (folder == ".\\") return joined;
#else
  constexpr char kSeparator = '/';
#endif
  if (folder == "." || folder == "./") return joined;
  if (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos) return folder + joined;
  return folder + kSeparator + joined;
}

std::string Reason(const std::error_code& error) { return error.message(); }

// Why a folder found in the walk was not entered, when opening it failed.
std::string NotEntered(const std::error_code& error) {
  if (error == std::errc::too_many_symbolic_link_levels)
    return "it was a folder when listed and is a symbolic link now, so it was not followed and "
           "nothing in it was changed";
  if (error == platform::FolderError::Replaced || error == std::errc::not_a_directory)
    return "it is no longer the folder that was listed, so it was not entered and nothing in it "
           "was changed";
  return "cannot open the folder: " + Reason(error);
}

}  // namespace

std::string_view SyntaxTabs(std::string_view fileName, std::string_view folderName) {
  constexpr std::string_view kMake = kMakeSyntax;
  for (const std::string_view make : {"Makefile", "makefile", "GNUmakefile", "Makefile.in", "Kbuild"})
    if (fileName == make) return kMake;
  // Automake's *.am (Makefile.am and the fragments it includes, which hold
  // recipes too), and the usual extensions of makefiles that others include.
  for (const std::string_view extension : {".am", ".mk", ".mak", ".make", ".gmk"})
    if (EndsWithNoCase(fileName, extension)) return kMake;
  // Makefile.in.in, Makefile.inc, Makefile-libbz2_so...: a makefile by
  // another name, unless what follows names a language (Makefile.PL is Perl).
  for (const std::string_view make : {"Makefile.", "makefile.", "GNUmakefile.", "Makefile-", "makefile-"})
    if (fileName.size() > make.size() && fileName.starts_with(make) &&
        LanguageOf(fileName, {}) == Language::None)
      return kMake;
  // gettext's po folder: its Makefile is made of Makefile.in.in, Makevars
  // and the Rules-* fragments.
  if (folderName == "po" && (fileName.starts_with("Rules-") || fileName.starts_with("Makevars")))
    return kMake;
  if (EndsWithNoCase(fileName, ".tsv")) return "its tabs separate values";
  if (EndsWithNoCase(fileName, ".patch") || EndsWithNoCase(fileName, ".diff"))
    return "its tabs are the patched files' content";
  return {};
}

bool IsBackupOrRecord(std::string_view fileName) {
  if (EndsWithNoCase(fileName, ".bak")) return true;
  if (fileName.empty() || fileName.front() != '.') return false;
  if (fileName.find(".blankfill-unfinished") != std::string_view::npos) return true;
  // The transient backup of a conversion that keeps none (--no-backup).
  if (fileName.find(".blankfill-backup") != std::string_view::npos) return true;
  // The copy of a backup under its temporary name: ".NAME.bak.XXXXXX".
  return fileName.size() >= 12 && EndsWithNoCase(fileName.substr(0, fileName.size() - 6), ".bak.");
}

TreeWalk::TreeWalk(std::vector<std::string> names, Options options)
    : names_(std::move(names)),
      options_(std::move(options)),
      foldersAheadMost_(std::clamp(platform::MaxHeldLocks() / 12, kLeastFoldersAhead,
                                   kMostFoldersAhead)),
      thread_([this] { Run(); }) {}

TreeWalk::~TreeWalk() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool TreeWalk::Next(WalkItem& item) {
  std::unique_lock lock(mutex_);
  while (taken_ == taking_.size()) {
    changed_.wait(lock, [this] { return !queue_.empty() || done_; });
    if (queue_.empty()) return false;
    taking_ = std::move(queue_.front());
    queue_.pop_front();
    foldersAhead_ -= queueFolders_.front();
    queueFolders_.pop_front();
    taken_ = 0;
    changed_.notify_all();
  }
  item = std::move(taking_[taken_++]);
  return true;
}

void TreeWalk::Put(WalkItem item) {
  if (item.kind == WalkItem::Kind::File) found_.fetch_add(1, std::memory_order_relaxed);
  const platform::FolderHandle* folder = item.place.folder.get();
  if (folder != nullptr && folder != lastFolder_) {
    lastFolder_ = folder;
    ++fillingFolders_;
  }
  filling_.push_back(std::move(item));
  if (filling_.size() >= kItemsPerBatch || fillingFolders_ >= foldersAheadMost_ / 4) Flush();
}

void TreeWalk::Flush() {
  if (filling_.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] {
    return queue_.empty() ||
           (queue_.size() < kBatchesAhead &&
            foldersAhead_ + fillingFolders_ <= foldersAheadMost_) ||
           stopping_;
  });
  queue_.push_back(std::move(filling_));
  queueFolders_.push_back(fillingFolders_);
  foldersAhead_ += fillingFolders_;
  fillingFolders_ = 0;
  lastFolder_ = nullptr;
  filling_.clear();
  changed_.notify_all();
}

void TreeWalk::Run() {
  if (options_.change != nullptr) {
    WalkChanged();
    names_.clear();
  }
  platform::FolderRef lastNamed;  // the folder of the file named last
  for (const std::string& name : names_) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    // A name is a folder when it opens as one (a link followed: it was
    // named); anything else is a file, found as named, its folder opened
    // now, for the caller to refuse what it cannot take.
    platform::FolderRef folder;
    if (!platform::FolderHandle::Open(name, folder)) {
      Walk(folder, name);
      continue;
    }
    // Files named one after another in one folder (a shell's glob, xargs)
    // share the handle opened for the first: a folder is held once, not
    // once for each of its files, however long the list.
    platform::FilePlace place;
    if (auto error = platform::PlaceOf(name, place, &lastNamed)) {
      Put({WalkItem::Kind::Failed, name, true, "cannot open its folder: " + Reason(error), {}});
      continue;
    }
    lastNamed = place.folder;
    File(std::move(place), true);
  }
  Flush();
  std::lock_guard lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

std::string_view KeptBecause(std::string_view path, bool allFiles) {
  if (allFiles) return {};
  const std::string_view name = FileNameOf(path);
  std::string_view folder = path.substr(0, path.size() - name.size());
  while (!folder.empty() && kSeparators.find(folder.back()) != std::string_view::npos) folder.remove_suffix(1);
  return SyntaxTabs(name, folder.empty() ? std::string_view{} : FileNameOf(folder));
}

void TreeWalk::File(platform::FilePlace place, bool named, std::vector<LineRange> lines) {
  const std::string_view syntax = KeptBecause(place.shown, options_.allFiles);
  if (!syntax.empty()) {
    Put({WalkItem::Kind::Kept, place.shown, named, std::string(syntax), {}});
    return;
  }
  std::string path = place.shown;
  Put({WalkItem::Kind::File, std::move(path), named, {}, std::move(place), std::move(lines)});
}

void TreeWalk::Walk(const platform::FolderRef& folder, const std::string& root) {
  if (!WalkGit(folder, root)) WalkPlain(folder, root);
}

// The folders of names listed from a folder `root` ("sub/a.c"), each opened
// from the one above, from `root`'s own down: a list gives a folder's files
// together, so each is opened once, and no more are held than the list is
// deep.
class TreeWalk::Listed {
 public:
  Listed(platform::FolderRef top, std::string root) : root_(std::move(root)), open_{std::move(top)} {}
  const std::string& root() const { return root_; }

  // The folder of `listed`, and its last name. False where a folder on the
  // way cannot be opened: `failed` is then the reason (empty for one gone
  // since it was listed, which is passed over as a file gone is), `shown`
  // that folder; the names below a folder refused are passed over too.
  bool FolderOf(std::string_view listed, platform::FolderRef& folder, std::string_view& name,
                std::string& shown, std::error_code& failed) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
      const std::size_t slash = listed.find('/', from);
      if (slash == std::string_view::npos) {
        name = listed.substr(from);
        break;
      }
      parts.push_back(listed.substr(from, slash - from));
      from = slash + 1;
    }
    std::size_t same = 0;
    while (same < parts.size() && same < names_.size() && names_[same] == parts[same]) ++same;
    names_.resize(same);
    open_.resize(same + 1);
    for (std::size_t k = same; k < parts.size(); ++k) {
      shown = Join(root_, listed.substr(0, static_cast<std::size_t>(parts[k].data() + parts[k].size() -
                                                                    listed.data())));
      // A list names folders below its own: never one above, or itself again.
      if (parts[k].empty() || parts[k] == "." || parts[k] == "..") {
        failed = std::make_error_code(std::errc::invalid_argument);
        return false;
      }
      if (!refusedBelow_.empty() && shown == refusedBelow_) return false;
      platform::FolderRef next;
      if (auto error = platform::FolderHandle::OpenIn(open_.back(), std::string(parts[k]), shown, next)) {
        failed = error == std::errc::no_such_file_or_directory ? std::error_code() : error;
        if (failed) refusedBelow_ = shown;
        return false;
      }
      names_.emplace_back(parts[k]);
      open_.push_back(std::move(next));
    }
    folder = open_.back();
    return true;
  }

 private:
  std::string root_;
  std::vector<std::string> names_;         // the folders of the name listed last,
  std::vector<platform::FolderRef> open_;  // and theirs opened: open_[k] of names_[0..k)
  std::string refusedBelow_;  // a folder refused: the names below it are passed over
};

void TreeWalk::TakeListed(Listed& listed, std::string_view name, std::vector<LineRange> lines) {
  std::string path = Join(listed.root(), name);
  const std::string_view leafName = FileNameOf(path);
  if (IsBackupOrRecord(leafName)) {
    // A backup is kept, and told; records and temporary copies, hidden
    // names, are passed over as the plain walk passes them over.
    if (EndsWithNoCase(leafName, ".bak"))
      Put({WalkItem::Kind::Kept, std::move(path), false, "a backup", {}});
    return;
  }
  platform::FolderRef folder;
  std::string_view leaf;
  std::string shown;
  std::error_code failed;
  if (!listed.FolderOf(name, folder, leaf, shown, failed)) {
    if (failed) Put({WalkItem::Kind::Failed, std::move(shown), false, NotEntered(failed), {}});
    return;
  }
  platform::FilePlace place = platform::PlaceIn(folder, std::string(leaf), path);
  platform::EntryKind kind = platform::EntryKind::Other;
  // A name listed but gone from the work tree is passed over, as is a
  // submodule (a folder), which is not entered.
  if (platform::EntryKindOf(place, kind)) return;
  if (kind == platform::EntryKind::Link)
    Put({WalkItem::Kind::Skipped, std::move(path), false, "a symbolic link, not followed", {}});
  else if (kind == platform::EntryKind::Regular)
    File(std::move(place), false, std::move(lines));
}

// The files git lists, when `root` is inside a work tree and git is on PATH.
// False when it is not, for the plain walk to take over.
bool TreeWalk::WalkGit(const platform::FolderRef& top, const std::string& root) {
  // A short answer of git's: its exit status (-1 when it could not be run)
  // and the beginning of its output.
  auto ask = [this, &root](std::vector<std::string> question, std::string& answer) {
    question.insert(question.begin(), {"-C", root});
    platform::ChildOutput git;
    if (git.Start(options_.git, question)) return -1;
    std::array<char, 64> buffer;
    for (std::size_t count = 0; !git.Read(buffer, count) && count > 0;)
      if (answer.size() < 4096) answer.append(buffer.data(), count);
    int status = -1;
    return git.Wait(status) ? -1 : status;
  };
  std::string answer;
  if (ask({"rev-parse", "--is-inside-work-tree"}, answer) != 0 || answer.rfind("true", 0) != 0)
    return false;
  // A folder that git ignores, named all the same, is taken as named: every
  // file below it, as outside a work tree.
  answer.clear();
  if (ask({"check-ignore", "-q", "."}, answer) == 0) return false;

  platform::ChildOutput git;
  // The list only: no fsmonitor program that a repository's configuration
  // may name is run for it.
  if (auto error = git.Start(options_.git, {"-C", root, "-c", "core.fsmonitor=false", "ls-files", "-z",
                                            "--cached", "--others", "--exclude-standard"})) {
    Put({WalkItem::Kind::Failed, root, true, "git ls-files could not be started: " + Reason(error), {}});
    return true;
  }
  std::vector<char> buffer(std::size_t{64} << 10);
  std::string pending, last;
  Listed listed(top, root);
  auto take = [&](std::string_view name) {
    // A file in conflict is in the index once for each side of the merge,
    // one entry after the other: it is taken once.
    if (name == last) return;
    last = name;
    TakeListed(listed, name);
  };
  std::error_code error;
  for (;;) {
    std::size_t count = 0;
    if ((error = git.Read(buffer, count)) || count == 0) break;
    std::string_view block(buffer.data(), count);
    for (auto nul = block.find('\0'); nul != std::string_view::npos; nul = block.find('\0')) {
      pending.append(block.substr(0, nul));
      if (!pending.empty()) take(pending);
      pending.clear();
      block.remove_prefix(nul + 1);
    }
    pending.append(block);
    std::lock_guard lock(mutex_);
    if (stopping_) return true;
  }
  int status = 0;
  if (!error) error = git.Wait(status);
  if (error || status != 0 || !pending.empty())
    Put({WalkItem::Kind::Failed, root, true,
         error ? "git ls-files failed: " + Reason(error)
               : "git ls-files failed (exit status " + std::to_string(status) + ")", {}});
  return true;
}

// The files of a change, each from the work tree's top down, as git's list
// is walked.
void TreeWalk::WalkChanged() {
  const Change& change = *options_.change;
  platform::FolderRef top;
  if (auto error = platform::FolderHandle::Open(change.top, top)) {
    Put({WalkItem::Kind::Failed, change.top, true, NotEntered(error), {}});
    return;
  }
  Listed listed(top, change.top);
  std::string problem;
  const bool read = ReadChange(
      change,
      [&](ChangedFile file) {
        {
          std::lock_guard lock(mutex_);
          if (stopping_) return false;
        }
        // More runs of lines than a record holds: the file is not
        // converted, rather than converted past what a crash could finish.
        if (file.lines.size() > kMaxLineRanges)
          Put({WalkItem::Kind::Failed, Join(change.top, file.path), false,
               "its change touches more than " + std::to_string(kMaxLineRanges) +
                   " separate runs of lines; convert it in parts with --lines, or whole",
               {}});
        else
          TakeListed(listed, file.path, std::move(file.lines));
        return true;
      },
      problem);
  if (!read) Put({WalkItem::Kind::Failed, change.top, true, problem, {}});
}

// Every regular file below `root`, depth first, each folder's files in the
// order of their names before its folders. A folder is opened when its turn
// comes, from the handle of the folder that listed it, so that no more are
// held open than the tree is deep.
void TreeWalk::WalkPlain(const platform::FolderRef& top, const std::string& root) {
  struct Pending {
    platform::FolderRef parent;  // null for the folder named, opened already
    std::string name;
    std::string path;
  };
  std::vector<Pending> folders{{nullptr, {}, root}};
  std::vector<platform::FolderEntry> entries;
  while (!folders.empty()) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    Pending pending = std::move(folders.back());
    folders.pop_back();
    const std::string& folderPath = pending.path;
    // The folder named was followed; those found below it never are.
    platform::FolderRef folder = top;
    if (pending.parent) {
      if (auto error = platform::FolderHandle::OpenIn(pending.parent, pending.name, folderPath,
                                                      folder)) {
        Put({WalkItem::Kind::Failed, folderPath, false, NotEntered(error), {}});
        continue;
      }
      pending.parent.reset();
    }
    if (auto error = platform::ListFolder(*folder, entries)) {
      Put({WalkItem::Kind::Failed, folderPath, folderPath == root,
           "cannot list the folder: " + Reason(error), {}});
      continue;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
    const std::size_t below = folders.size();
    for (platform::FolderEntry& entry : entries) {
      if (entry.name.front() == '.') continue;
      std::string path = Join(folderPath, entry.name);
      switch (entry.kind) {
        case platform::EntryKind::Regular:
          if (IsBackupOrRecord(entry.name))
            Put({WalkItem::Kind::Kept, std::move(path), false, "a backup", {}});
          else
            File(platform::PlaceIn(folder, std::move(entry.name), std::move(path)), false);
          break;
        case platform::EntryKind::Folder:
          folders.push_back({folder, std::move(entry.name), std::move(path)});
          break;
        case platform::EntryKind::Link:
          Put({WalkItem::Kind::Skipped, std::move(path), false, "a symbolic link, not followed", {}});
          break;
        case platform::EntryKind::Other:
          break;
      }
    }
    // Taken from the back: the first folder by name goes first.
    std::reverse(folders.begin() + static_cast<std::ptrdiff_t>(below), folders.end());
  }
}

}  // namespace blankfill::cli
