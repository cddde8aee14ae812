#include "cli/tree_walk.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/backup_path.h"
#include "core/rule/language.h"
#include "platform/file_status.h"
#include "platform/folder.h"
#include "platform/process.h"

namespace blankfill::cli {
namespace {

// Items handed over at once, and the most such batches waiting: the walk
// runs ahead of its reader by at most this much.
constexpr std::size_t kItemsPerBatch = 256;
constexpr std::size_t kBatchesAhead = 16;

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

}  // namespace

std::string_view SyntaxTabs(std::string_view fileName, std::string_view folderName) {
  constexpr std::string_view kMake = "its tabs are make syntax";
  for (const std::string_view make : {"Makefile", "makefile", "GNUmakefile", "Makefile.am", "Makefile.in"})
    if (fileName == make) return kMake;
  if (EndsWithNoCase(fileName, ".mk") || EndsWithNoCase(fileName, ".mak")) return kMake;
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
    : names_(std::move(names)), options_(std::move(options)), thread_([this] { Run(); }) {}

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
    taken_ = 0;
    changed_.notify_all();
  }
  item = std::move(taking_[taken_++]);
  return true;
}

void TreeWalk::Put(WalkItem item) {
  if (item.kind == WalkItem::Kind::File) found_.fetch_add(1, std::memory_order_relaxed);
  filling_.push_back(std::move(item));
  if (filling_.size() >= kItemsPerBatch) Flush();
}

void TreeWalk::Flush() {
  if (filling_.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kBatchesAhead || stopping_; });
  queue_.push_back(std::move(filling_));
  filling_.clear();
  changed_.notify_all();
}

void TreeWalk::Run() {
  for (const std::string& name : names_) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    platform::FileStatus status;
    if (!platform::GetFileStatus(name, status) && status.kind == platform::FileKind::Directory)
      Walk(name);
    else
      File(name, true);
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

void TreeWalk::File(std::string path, bool named) {
  const std::string_view syntax = KeptBecause(path, options_.allFiles);
  if (!syntax.empty()) {
    Put({WalkItem::Kind::Kept, std::move(path), named, std::string(syntax)});
    return;
  }
  Put({WalkItem::Kind::File, std::move(path), named, {}});
}

void TreeWalk::Walk(const std::string& root) {
  if (!WalkGit(root)) WalkPlain(root);
}

// The files git lists, when `root` is inside a work tree and git is on PATH.
// False when it is not, for the plain walk to take over.
bool TreeWalk::WalkGit(const std::string& root) {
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
    Put({WalkItem::Kind::Failed, root, true, "git ls-files could not be started: " + Reason(error)});
    return true;
  }
  std::vector<char> buffer(std::size_t{64} << 10);
  std::string pending, last;
  auto take = [&](std::string_view listed) {
    // A file in conflict is in the index once for each side of the merge,
    // one entry after the other: it is taken once.
    if (listed == last) return;
    last = listed;
    std::string path = Join(root, listed);
    const std::string_view name = FileNameOf(path);
    if (IsBackupOrRecord(name)) {
      // A backup is kept, and told; records and temporary copies, hidden
      // names, are passed over as the plain walk passes them over.
      if (EndsWithNoCase(name, ".bak"))
        Put({WalkItem::Kind::Kept, std::move(path), false, "a backup"});
      return;
    }
    platform::EntryKind kind = platform::EntryKind::Other;
    // A name listed but gone from the work tree is passed over, as is a
    // submodule (a folder), which is not entered.
    if (platform::EntryKindOf(path, kind)) return;
    if (kind == platform::EntryKind::Link)
      Put({WalkItem::Kind::Skipped, std::move(path), false, "a symbolic link, not followed"});
    else if (kind == platform::EntryKind::Regular)
      File(std::move(path), false);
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
               : "git ls-files failed (exit status " + std::to_string(status) + ")"});
  return true;
}

// Every regular file below `root`, depth first, each folder's files in the
// order of their names before its folders.
void TreeWalk::WalkPlain(const std::string& root) {
  std::vector<std::string> folders{root};
  std::vector<platform::FolderEntry> entries;
  bool first = true;
  while (!folders.empty()) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    // The folder named was followed; those found below it never are.
    const auto error = platform::ListFolder(
        folder, entries, first ? platform::FolderLink::Followed : platform::FolderLink::Refused);
    first = false;
    if (error) {
      Put({WalkItem::Kind::Failed, folder, folder == root, "cannot list the folder: " + Reason(error)});
      continue;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
    const std::size_t below = folders.size();
    for (platform::FolderEntry& entry : entries) {
      if (entry.name.front() == '.') continue;
      std::string path = Join(folder, entry.name);
      switch (entry.kind) {
        case platform::EntryKind::Regular:
          if (IsBackupOrRecord(entry.name))
            Put({WalkItem::Kind::Kept, std::move(path), false, "a backup"});
          else
            File(std::move(path), false);
          break;
        case platform::EntryKind::Folder:
          folders.push_back(std::move(path));
          break;
        case platform::EntryKind::Link:
          Put({WalkItem::Kind::Skipped, std::move(path), false, "a symbolic link, not followed"});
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
