#include "cli/tree_walk.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

#include "cli/changed_lines.h"
#include "cli/command_line.h"
#include "core/backup_path.h"
#include "core/rule/language.h"
#include "platform/byte_file.h"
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

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && EndsWithNoCase(a, b);
}

// The names of `path`'s folders, from the outermost, and its last name.
std::vector<std::string_view> NamesOf(std::string_view path) {
  std::vector<std::string_view> names;
  for (std::size_t from = 0; from <= path.size();) {
    // Byte by byte: find_first_of looks each byte up in the set of
    // separators with a call of its own, a cost the walk feels.
    std::size_t end = from;
    while (end < path.size() && path[end] != '/' && (kSeparators.size() == 1 || path[end] != '\\')) ++end;
    if (end > from) names.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  return names;
}

// Folders whose files are a test's data by convention: Go's tools pass
// over testdata, and the others hold inputs and expected outputs in the
// test frameworks that name them so.
constexpr std::string_view kTestDataFolders[] = {"testdata", "fixtures", "__fixtures__", "__snapshots__",
                                                 "expected", "golden"};
// Folders of tests, where a plain text is as often a test's input as prose.
constexpr std::string_view kTestFolders[] = {"test", "tests", "testsuite", "t", "spec"};
// Plain prose by name, whose tabs are layout.
constexpr std::string_view kProseNames[] = {"README", "NEWS", "ChangeLog", "AUTHORS", "THANKS", "TODO",
                                            "HACKING", "INSTALL", "CHANGES", "NOTES", "BUGS",
                                            "CONTRIBUTING", "COPYING", "LICENSE"};
// Of those, the names that often come with more after a "-" or "."
// (ChangeLog-2014, ChangeLog.1, README.Debian, NEWS.old).
constexpr std::string_view kProseStems[] = {"README", "NEWS", "ChangeLog", "CHANGES"};
// Extensions of plain text whose tabs are layout: prose; JSON, which holds
// no tab inside a string. (Device trees are a language of the lexers.)
constexpr std::string_view kLayoutExtensions[] = {"txt", "json"};

// Languages whose files in a folder of tests keep their tabs, as they did
// before the walk knew them: a compiler's or an interpreter's own tests
// compare what it says of a source with the source's lines in it (gawk's
// and scalac's messages quote the line, gawk's profile its comments).
constexpr Language kKeptInTests[] = {Language::Assembly, Language::DeviceTree, Language::Css,
                                     Language::Scss,     Language::Scala,      Language::Awk,
                                     Language::Yacc,     Language::Toml,       Language::Lex,
                                     Language::Kotlin,     Language::Swift,  Language::Dockerfile};

bool IsProse(std::string_view name) {
  for (const std::string_view prose : kProseNames)
    if (name == prose) return true;
  for (const std::string_view stem : kProseStems)
    if (name.size() > stem.size() + 1 && name.starts_with(stem) &&
        (name[stem.size()] == '-' || name[stem.size()] == '.'))
      return true;
  for (const std::string_view extension : kLayoutExtensions) {
    if (name.size() > extension.size() + 1 && name[name.size() - extension.size() - 1] == '.' &&
        EndsWithNoCase(name, extension))
      return true;
  }
  return false;
}

}  // namespace

WalkVerdict Verdict(std::string_view path, std::string_view below, bool named,
                    const GitAttributes& attributes, const WalkRules& rules) {
  // The path as named, or below the folder named.
  const auto matches = [&](const PathPatterns& patterns) {
    return patterns.Matches(path) || (!below.empty() && patterns.Matches(below));
  };
  if (matches(rules.exclude)) return {"it matches --exclude"};
  if (!rules.include.empty() && !matches(rules.include)) return {"it matches no --include"};
  if (rules.allFiles) return {};
  if (attributes.blankfill == GitAttributes::State::Set) return {};
  if (attributes.blankfill == GitAttributes::State::Unset) return {".gitattributes: -blankfill"};
  if (attributes.binary) return {".gitattributes: binary"};
  if (attributes.textUnset) return {".gitattributes: -text"};
  if (const std::string_view syntax = KeptBecause(path, false); !syntax.empty()) return {syntax};
  if (named && !rules.walkRules) return {};
  const std::vector<std::string_view> names = NamesOf(named ? path : below);
  if (names.empty()) return {};
  bool inTests = false;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    for (const std::string_view folder : kTestDataFolders)
      if (EqualsNoCase(names[i], folder)) return {"it lies in a folder of test data"};
    for (const std::string_view folder : kTestFolders)
      if (names[i] == folder) inTests = true;
  }
  const std::string_view name = names.back();
  if (const Language language = LanguageOf(name, {}); language != Language::None) {
    // A page or an XML file is as often what a test compares its output with.
    if (inTests && (language == Language::Html || language == Language::Xml))
      return {"a page in a folder of tests, likely a test's expected output"};
    if (inTests && std::find(std::begin(kKeptInTests), std::end(kKeptInTests), language) != std::end(kKeptInTests))
      return {"a source in a folder of tests, whose lines a test's expected output may quote"};
    return {};  // CMakeLists.txt among them
  }
  if (IsProse(name)) {
    if (inTests) return {"a plain text in a folder of tests, likely a test's data"};
    return {};
  }
  // A .pp, .inc, .l...: Pascal's and lex's where the file begins as theirs.
  if (LanguageByHead(name)) {
    if (inTests) return {"a source in a folder of tests, whose lines a test's expected output may quote"};
    return {{}, true};
  }
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && dot + 1 < name.size())
    return {"an extension of no format whose tabs blankfill knows"};
  return {{}, true};
}

std::string_view FirstLineKept(std::string_view name, std::span<const std::byte> head) {
  if (LanguageByHead(name)) {
    if (LanguageOf(name, head) != Language::None) return {};
    return "an extension that formats share, and a start of none whose tabs blankfill knows";
  }
  if (head.size() < 2 || head[0] != std::byte{'#'} || head[1] != std::byte{'!'})
    return "no name or extension of a known format, and no #! line";
  // Its name tells nothing, so the language is its #! line's.
  if (LanguageOf({}, head) == Language::None) return "its #! line runs a program whose tabs blankfill does not know";
  return {};
}

std::string_view FirstLineKept(const platform::FilePlace& place) {
  platform::ByteFile file;
  file.Bind(place);
  if (file.OpenForReading()) return {};
  std::array<std::byte, kLanguageHeadBytes> head;
  std::size_t have = 0;
  while (have < head.size()) {
    std::size_t count = 0;
    if (file.Read(std::span(head).subspan(have), count)) return {};
    if (count == 0) break;
    have += count;
  }
  return FirstLineKept(place.name, std::span<const std::byte>(head.data(), have));
}

TreeWalk::TreeWalk(std::vector<std::string> names, Options options)
    : names_(std::move(names)),
      options_(std::move(options)),
      foldersAheadMost_(std::clamp(platform::MaxHeldLocks() / 12, kLeastFoldersAhead,
                                   kMostFoldersAhead)),
      thread_([this] {
        options_.rules.allFiles = options_.allFiles;
        Run();
      }) {}

TreeWalk::~TreeWalk() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool TreeWalk::NextListing(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !queue_.empty() || done_; });
  if (queue_.empty()) return false;
  taking_ = std::move(queue_.front());
  queue_.pop_front();
  foldersAhead_ -= queueFolders_.front();
  queueFolders_.pop_front();
  taken_ = 0;
  changed_.notify_all();
  return true;
}

bool TreeWalk::Next(WalkItem& item) {
  std::unique_lock lock(mutex_);
  while (taken_ == taking_.size())
    if (!NextListing(lock)) return false;
  item = std::move(taking_[taken_++]);
  return true;
}

bool TreeWalk::Take(std::vector<WalkItem>& items, std::size_t most) {
  std::unique_lock lock(mutex_);
  while (items.size() < most) {
    if (taken_ == taking_.size() && !NextListing(lock)) return false;
    const std::size_t count = std::min(most - items.size(), taking_.size() - taken_);
    const auto from = taking_.begin() + static_cast<std::ptrdiff_t>(taken_);
    items.insert(items.end(), std::make_move_iterator(from),
                 std::make_move_iterator(from + static_cast<std::ptrdiff_t>(count)));
    taken_ += count;
  }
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

// git check-attr, asked for the attributes of many files through one
// process (`git check-attr --stdin -z`): the names go in as the walk has
// them, a few kilobytes at a time, and a thread of its own reads the
// answers as git writes them, so that neither pipe ever holds up the
// other side. Where git is to answer each name at once (`flushEach`,
// GIT_FLUSH=1), an answer can be waited for as soon as its name is sent;
// otherwise git writes its answers a buffer at a time (GIT_FLUSH=0, far
// cheaper: one write for dozens of names, not one for each), and an
// answer is waited for only once kAnswersBehind more names have followed
// its own, which fill any buffer of git's many times over, or once the
// names have ended.
class TreeWalk::Attributes {
 public:
  Attributes(std::string git, std::string root, bool flushEach)
      : git_(std::move(git)), root_(std::move(root)), flushEach_(flushEach) {}
  ~Attributes() { End(); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  const std::string& root() const { return root_; }
  bool flushEach() const { return flushEach_; }

  // Asks for `name` (its answer is taken by Next, in the order asked).
  void Send(std::string_view name) {
    if (failed_) return;
    request_.append(name).push_back('\0');
    if (request_.size() >= kRequestBytes) Push();
  }

  // The answer for the name asked first of those not answered yet, which
  // must be `name`, waiting for it; false where git could not answer, and
  // from then on (Problem says why).
  bool Next(std::string_view name, GitAttributes& answer) {
    if (failed_) return false;
    if (taken_.empty()) {
      // All that the reader has: its lock taken once for many names.
      std::unique_lock lock(mutex_);
      if (answers_.empty() && !readerDone_) {
        // Not come yet: the names gathered go to git now, so that it has
        // what it needs to answer.
        lock.unlock();
        Push();
        if (failed_) return false;
        lock.lock();
      }
      answered_.wait(lock, [this] { return !answers_.empty() || readerDone_; });
      taken_.swap(answers_);
      if (taken_.empty()) {
        lock.unlock();
        return Fail(readerProblem_.empty() ? "git check-attr ended before it answered" : readerProblem_);
      }
    }
    Answer& front = taken_.front();
    if (front.name != name) return Fail("git check-attr answered for another file than asked");
    answer = front.attributes;
    taken_.pop_front();
    return true;
  }

  // Starts git, where it has not started yet: before the first names, so
  // that it reads what it needs while the list is made.
  void Start() {
    if (started_ || failed_) return;
    started_ = true;
    if (auto error = child_.Start(git_, {"-C", root_, "check-attr", "--stdin", "-z", "binary", "text",
                                         "blankfill"},
                                  true, {flushEach_ ? "GIT_FLUSH=1" : "GIT_FLUSH=0"})) {
      Fail("git check-attr could not be started: " + error.message());
      return;
    }
    reader_ = std::thread([this] { Read(); });
  }

  // No more names: git answers the last ones and ends.
  void EndInput() {
    Push();
    child_.CloseInput();
  }

  // Why git could not answer, once: empty after it was said.
  std::string Problem() { return std::exchange(problem_, {}); }

 private:
  struct Answer {
    std::string name;
    GitAttributes attributes;
  };
  static constexpr std::size_t kRequestBytes = 4096;

  void Push() {
    if (failed_ || request_.empty()) return;
    Start();
    if (failed_) return;
    if (auto error = child_.Write(request_)) Fail("git check-attr failed: " + error.message());
    request_.clear();
  }

  // The reader's thread: git's answers, three fields for each attribute of
  // each name (its path, the attribute, and "set", "unset", "unspecified"
  // or a value), gathered for each name in the order they come.
  void Read() {
    std::array<char, 16384> buffer;
    std::string field, attribute;
    Answer answer;
    std::size_t fields = 0;
    std::string problem;
    for (;;) {
      std::size_t count = 0;
      if (auto error = child_.Read(buffer, count)) {
        problem = "git check-attr failed: " + error.message();
        break;
      }
      if (count == 0) break;
      std::vector<Answer> done;
      for (std::size_t i = 0; i < count;) {
        const char* end = static_cast<const char*>(std::memchr(buffer.data() + i, '\0', count - i));
        if (end == nullptr) {
          field.append(buffer.data() + i, count - i);
          break;
        }
        const std::size_t length = static_cast<std::size_t>(end - (buffer.data() + i));
        field.append(buffer.data() + i, length);
        i += length + 1;
        switch (fields++ % 3) {
          case 0:
            answer.name = std::move(field);
            break;
          case 1:
            attribute = std::move(field);
            break;
          default:
            if (attribute == "binary")
              answer.attributes.binary = field == "set";
            else if (attribute == "text")
              answer.attributes.textUnset = field == "unset";
            else if (attribute == "blankfill") {
              answer.attributes.blankfill = field == "set"     ? GitAttributes::State::Set
                                            : field == "unset" ? GitAttributes::State::Unset
                                                               : GitAttributes::State::Unspecified;
              done.push_back(std::move(answer));
              answer = {};
            }
            break;
        }
        field.clear();
      }
      if (!done.empty()) {
        std::lock_guard lock(mutex_);
        for (Answer& one : done) answers_.push_back(std::move(one));
        answered_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    readerDone_ = true;
    readerProblem_ = std::move(problem);
    answered_.notify_all();
  }

  bool Fail(std::string why) {
    if (!failed_) problem_ = std::move(why);
    failed_ = true;
    return false;
  }

  void End() {
    if (!started_) return;
    child_.CloseInput();
    if (reader_.joinable()) reader_.join();
    int status = 0;
    (void)child_.Wait(status);
    started_ = false;
  }

  std::string git_, root_;
  bool flushEach_;
  platform::ChildOutput child_;
  bool started_ = false;
  bool failed_ = false;
  std::string problem_;
  std::string request_;  // names not yet written
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<Answer> answers_;  // read, not yet taken
  std::deque<Answer> taken_;    // taken from the reader, not yet given (the walk's own)
  bool readerDone_ = false;
  std::string readerProblem_;
};

// Whether `root` lies in a git work tree (and git runs): the question
// that decides between git's list and the plain walk.
namespace {
int AskGit(const std::string& git, const std::string& root, std::vector<std::string> question,
           std::string& answer) {
  question.insert(question.begin(), {"-C", root});
  platform::ChildOutput child;
  if (child.Start(git, question)) return -1;
  std::array<char, 64> buffer;
  for (std::size_t count = 0; !child.Read(buffer, count) && count > 0;)
    if (answer.size() < 4096) answer.append(buffer.data(), count);
  int status = -1;
  return child.Wait(status) ? -1 : status;
}

// Whether the file of attributes at `place` may set anything that blankfill
// heeds: it names "text", "binary" or "blankfill" somewhere, or defines a
// macro ("[attr]"), which may stand for them. One that cannot be read may.
// (The kernel's says only "diff=cpp" and "diff=dts": git is not asked.)
bool MayConcernBlankfill(const platform::FilePlace& place) {
  platform::ByteFile file;
  file.Bind(place);
  if (file.OpenForReading()) return true;
  std::string content;
  std::array<std::byte, 16384> block;
  for (;;) {
    std::size_t count = 0;
    if (file.Read(block, count)) return true;
    if (count == 0) break;
    content.append(reinterpret_cast<const char*>(block.data()), count);
    if (content.size() > (std::size_t{1} << 20)) return true;
  }
  for (const std::string_view word : {"text", "binary", "blankfill", "[attr]"})
    if (content.find(word) != std::string::npos) return true;
  return false;
}

// The name git is asked about for a file named on the command line, run
// in the current folder: the name as given, where it is one below that
// folder (git refuses a path outside its work tree, and ends).
std::string AskedForNamed(const std::string& name) {
  if (name.empty() || kSeparators.find(name.front()) != std::string_view::npos) return {};
#ifdef _WIN32
  if (name.size() > 1 && name[1] == ':') return {};
#endif
  // Its names joined by "/", "." left out, as git answers for them.
  std::string asked;
  for (const std::string_view part : NamesOf(name)) {
    if (part == "..") return {};
    if (part == ".") continue;
    if (!asked.empty()) asked += '/';
    asked.append(part);
  }
  return asked;
}
}  // namespace

void TreeWalk::Run() {
  if (options_.change != nullptr) {
    // The files of a change, from the work tree's top down, as git's list.
    platform::FolderRef top;
    if (auto error = platform::FolderHandle::Open(options_.change->top, top))
      Put({WalkItem::Kind::Failed, options_.change->top, true, NotEntered(error), {}});
    else
      WalkGit(top, options_.change->top);
    names_.clear();
  }
  platform::FolderRef lastNamed;  // the folder of the file named last
  // With --walk-rules, the attributes of the files named, asked of git in
  // the current folder where it lies in a work tree.
  std::unique_ptr<Attributes> named;
  bool namedAsked = false;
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
      if (named) AnswerAll(*named, false);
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
    if (options_.rules.walkRules && !options_.allFiles && !namedAsked) {
      namedAsked = true;
      std::string answer;
      if (AskGit(options_.git, ".", {"rev-parse", "--is-inside-work-tree"}, answer) == 0 &&
          answer.rfind("true", 0) == 0)
        named = std::make_unique<Attributes>(options_.git, ".", true);
    }
    if (named)
      Ask({AskedForNamed(name), std::move(place), true, {}}, *named);
    else
      File(std::move(place), true, {});
  }
  if (named) AnswerAll(*named, true);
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

WalkItem TreeWalk::FileItem(platform::FilePlace place, bool named, std::string_view below,
                            const GitAttributes& attributes, std::vector<LineRange> lines) const {
  const WalkVerdict verdict = Verdict(place.shown, below, named, attributes, options_.rules);
  if (!verdict.why.empty()) {
    // Its place kept too: a makefile of its folder may include it (make_includes.h).
    std::string path = place.shown;
    return {WalkItem::Kind::Kept, std::move(path), named, std::string(verdict.why), std::move(place)};
  }
  std::string path = place.shown;
  WalkItem item{WalkItem::Kind::File, std::move(path), named, {}, std::move(place)};
  item.byFirstLine = verdict.byFirstLine;
  item.lines = std::move(lines);
  return item;
}

void TreeWalk::File(platform::FilePlace place, bool named, std::string_view below,
                    const GitAttributes& attributes, std::vector<LineRange> lines) {
  Put(FileItem(std::move(place), named, below, attributes, std::move(lines)));
}

// The most files asked of git whose answers are not taken yet: where git
// answers each at once, a few (files named, each holding its folder open);
// otherwise enough that what git answers for the names after a file's own
// fills any buffer of git's (at least sixty bytes a name: 120 KiB).
constexpr std::size_t kAskedAhead = 64;
constexpr std::size_t kAnswersBehind = 2048;

void TreeWalk::Ask(Asked asked, Attributes& attributes) {
  if (!asked.name.empty()) attributes.Send(asked.name);
  asked_.push_back(std::move(asked));
  while (asked_.size() > (attributes.flushEach() ? kAskedAhead : kAnswersBehind)) Answered(attributes);
}

void TreeWalk::Answered(Attributes& attributes) {
  Asked asked = std::move(asked_.front());
  asked_.pop_front();
  GitAttributes answer;
  const bool known = asked.name.empty() || attributes.Next(asked.name, answer);
  if (std::string problem = attributes.Problem(); !problem.empty())
    Put({WalkItem::Kind::Failed, attributes.root(), true, std::move(problem), {}});
  if (asked.place.IsSet()) {
    if (!known) {
      // What the project says of it is not known: it keeps its tabs.
      Put({WalkItem::Kind::Kept, asked.place.shown, asked.named, "its .gitattributes could not be read", {}});
      return;
    }
    File(std::move(asked.place), asked.named, asked.below, answer, std::move(asked.lines));
    return;
  }
  // A name of git's list, taken now that its answer has come.
  if (listed_) (*listed_)(asked.name, known ? &answer : nullptr, std::move(asked.lines));
}

void TreeWalk::AnswerAll(Attributes& attributes, bool end) {
  if (end) attributes.EndInput();
  while (!asked_.empty()) Answered(attributes);
}

void TreeWalk::Walk(const platform::FolderRef& folder, const std::string& root) {
  if (!WalkGit(folder, root)) WalkPlain(folder, root);
}

// The files git lists, when `root` is inside a work tree and git is on PATH.
// False when it is not, for the plain walk to take over.
bool TreeWalk::WalkGit(const platform::FolderRef& top, const std::string& root) {
  std::string answer;
  // Whether it is a work tree; and how far its top lies above, and where
  // its own attributes file is (.git/info/attributes), for the question of
  // whether any .gitattributes concerns its files.
  if (AskGit(options_.git, root,
             {"rev-parse", "--is-inside-work-tree", "--show-cdup", "--git-path", "info/attributes"},
             answer) != 0 ||
      answer.rfind("true", 0) != 0)
    return false;
  // A folder that git ignores, named all the same, is taken as named: every
  // file below it, as outside a work tree.
  std::string ignored;
  if (AskGit(options_.git, root, {"check-ignore", "-q", "."}, ignored) == 0) return false;

  // git is asked for attributes only where some file of attributes may
  // concern the files: one in a folder from the work tree's top down to a
  // file's own, or the repository's info/attributes. (Those of the user
  // and of the system, not the project's, are not looked for.)
  auto exists = [](const std::string& path) {
    platform::FilePlace place;
    platform::EntryKind kind = platform::EntryKind::Other;
    return !platform::PlaceOf(path, place) && !platform::EntryKindOf(place, kind) &&
           kind != platform::EntryKind::Other && kind != platform::EntryKind::Folder &&
           MayConcernBlankfill(place);
  };
  auto hasAttributes = [](const platform::FolderRef& folder) {
    platform::EntryKind kind = platform::EntryKind::Other;
    const platform::FilePlace place = platform::PlaceIn(folder, ".gitattributes", ".gitattributes");
    return !platform::EntryKindOf(place, kind) &&
           (kind == platform::EntryKind::Regular || kind == platform::EntryKind::Link) &&
           MayConcernBlankfill(place);
  };
  bool above = false;
  if (!options_.allFiles) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < answer.size();) {
      const std::size_t end = std::min(answer.find('\n', from), answer.size());
      lines.push_back(answer.substr(from, end - from));
      from = end + 1;
    }
    // "true", the way up to the top ("../../", or an empty line at the
    // top), and the attributes file's path, relative to `root` or absolute.
    if (lines.size() >= 3) {
      std::string up = root;
      for (std::size_t from = 0; from + 3 <= lines[1].size(); from += 3) {
        up = Join(up, "..");
        if (exists(Join(up, ".gitattributes"))) above = true;
      }
      const std::string& info = lines[2];
      const bool absolute = !info.empty() && (kSeparators.find(info.front()) != std::string_view::npos ||
                                              (info.size() > 1 && info[1] == ':'));
      if (exists(absolute ? info : Join(root, info))) above = true;
    }
    // Where git does not tell (a stand-in for it), the folders from the one
    // named down tell alone.
  }
  // git answers a buffer at a time: a name is taken once its answer has
  // come, kAnswersBehind names behind the list.
  std::unique_ptr<Attributes> attributes;
  if (!options_.allFiles) attributes = std::make_unique<Attributes>(options_.git, root, false);
  bool asking = false;  // git has been asked for a file: every name after it is asked too
  // Whether a file of attributes lies in each folder of `open` or above it.
  std::vector<bool> attributed{!options_.allFiles && (above || hasAttributes(top))};
  // One above the folder named, or in it: git will be asked, and starts
  // while the list is made.
  if (attributes && attributed.front()) attributes->Start();

  platform::ChildOutput git;
  // The list only: no fsmonitor program that a repository's configuration
  // may name is run for it. (A change's files come from its diff instead.)
  if (auto error = options_.change != nullptr
                       ? std::error_code()
                       : git.Start(options_.git, {"-C", root, "-c", "core.fsmonitor=false", "ls-files",
                                                  "-z", "--cached", "--others", "--exclude-standard"})) {
    Put({WalkItem::Kind::Failed, root, true, "git ls-files could not be started: " + Reason(error), {}});
    return true;
  }
  std::vector<char> buffer(std::size_t{64} << 10);
  std::string pending, last;
  // The folders of the name listed last, each opened from the one above,
  // from the work tree's folder down: git lists the files of a folder
  // together, so each is opened once, and no more are held than the list
  // is deep. `open[k]` is the folder of the first k + 1 names of `names`.
  std::vector<std::string> names;
  std::vector<platform::FolderRef> open{top};
  std::string refusedBelow;  // a folder refused: the names below it are passed over
  auto folderOf = [&](std::string_view listed, platform::FolderRef& folder,
                      std::string_view& name) -> bool {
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
    while (same < parts.size() && same < names.size() && names[same] == parts[same]) ++same;
    names.resize(same);
    open.resize(same + 1);
    attributed.resize(same + 1);
    for (std::size_t k = same; k < parts.size(); ++k) {
      std::string shown = Join(root, listed.substr(0, static_cast<std::size_t>(
                                                           parts[k].data() + parts[k].size() -
                                                           listed.data())));
      if (!refusedBelow.empty() && shown == refusedBelow) return false;
      // A list names folders below its own: never one above, or itself again.
      if (parts[k].empty() || parts[k] == "." || parts[k] == "..") return false;
      platform::FolderRef next;
      if (auto error = platform::FolderHandle::OpenIn(open.back(), std::string(parts[k]), shown,
                                                      next)) {
        // Gone since git listed it: passed over, as a file gone is.
        if (error != std::errc::no_such_file_or_directory) {
          refusedBelow = shown;
          Put({WalkItem::Kind::Failed, std::move(shown), false, NotEntered(error), {}});
        }
        return false;
      }
      names.emplace_back(parts[k]);
      attributed.push_back(!options_.allFiles && (attributed.back() || hasAttributes(next)));
      open.push_back(std::move(next));
    }
    folder = open.back();
    return true;
  };
  // A name listed, taken: `answer` is what git said of it, where it was
  // asked (`unknown` where git could not say).
  std::function<void(std::string_view, const GitAttributes*, std::vector<LineRange>)> take =
      [&](std::string_view listed, const GitAttributes* said, std::vector<LineRange> lines) {
    const bool unknown = asking && said == nullptr;
    std::string path = Join(root, listed);
    platform::FolderRef folder;
    std::string_view leaf;
    if (!folderOf(listed, folder, leaf)) return;
    platform::FilePlace place = platform::PlaceIn(folder, std::string(leaf), path);
    platform::EntryKind kind = platform::EntryKind::Other;
    // A name listed but gone from the work tree is passed over, as is a
    // submodule (a folder), which is not entered.
    if (platform::EntryKindOf(place, kind)) return;
    if (kind == platform::EntryKind::Link) {
      Put({WalkItem::Kind::Skipped, std::move(path), false, "a symbolic link, not followed", {}});
    } else if (kind == platform::EntryKind::Regular) {
      if (unknown)
        Put({WalkItem::Kind::Kept, std::move(path), false, "its .gitattributes could not be read", {}});
      else if (said != nullptr)
        File(std::move(place), false, listed, *said, std::move(lines));
      else if (attributes && attributed.back()) {
        // The first file that a .gitattributes concerns: git is asked from
        // here on.
        asking = true;
        Ask({std::string(listed), std::move(place), false, std::string(listed), std::move(lines)},
            *attributes);
      } else {
        File(std::move(place), false, listed, {}, std::move(lines));
      }
    }
  };
  listed_ = &take;
  // A name as it comes from git's list.
  auto list = [&](std::string_view listed, std::vector<LineRange> lines = {}) {
    // A file in conflict is in the index once for each side of the merge,
    // one entry after the other: it is taken once.
    if (listed == last) return;
    last = listed;
    const std::string_view name = FileNameOf(listed);
    if (IsBackupOrRecord(name)) {
      // A backup is kept, and told; records and temporary copies, hidden
      // names, are passed over as the plain walk passes them over.
      if (EndsWithNoCase(name, ".bak"))
        Put({WalkItem::Kind::Kept, Join(root, listed), false, "a backup", {}});
      return;
    }
    if (asking)
      Ask({std::string(listed), {}, false, {}, std::move(lines)}, *attributes);
    else
      take(listed, nullptr, std::move(lines));
  };
  if (options_.change != nullptr) {
    // The files of the change as git's diff names them, each with its lines.
    std::string problem;
    const bool read = ReadChange(
        *options_.change,
        [&](ChangedFile file) {
          {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
          }
          // More runs of lines than a record holds: the file is not
          // converted, rather than converted past what a crash could finish.
          if (file.lines.size() > kMaxLineRanges)
            Put({WalkItem::Kind::Failed, Join(root, file.path), false,
                 "its change touches more than " + std::to_string(kMaxLineRanges) +
                     " separate runs of lines; convert it in parts with --lines, or whole",
                 {}});
          else
            list(file.path, std::move(file.lines));
          return true;
        },
        problem);
    if (asking) AnswerAll(*attributes, true);
    listed_ = nullptr;
    if (!read) Put({WalkItem::Kind::Failed, root, true, std::move(problem), {}});
    return true;
  }
  std::error_code error;
  for (;;) {
    std::size_t count = 0;
    if ((error = git.Read(buffer, count)) || count == 0) break;
    std::string_view block(buffer.data(), count);
    for (auto nul = block.find('\0'); nul != std::string_view::npos; nul = block.find('\0')) {
      pending.append(block.substr(0, nul));
      if (!pending.empty()) list(pending);
      pending.clear();
      block.remove_prefix(nul + 1);
    }
    pending.append(block);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      asked_.clear();
      listed_ = nullptr;
      return true;
    }
  }
  if (asking) AnswerAll(*attributes, true);
  listed_ = nullptr;
  int status = 0;
  if (!error) error = git.Wait(status);
  if (error || status != 0 || !pending.empty())
    Put({WalkItem::Kind::Failed, root, true,
         error ? "git ls-files failed: " + Reason(error)
               : "git ls-files failed (exit status " + std::to_string(status) + ")", {}});
  return true;
}

// Every regular file below `root`, depth first, each folder's files in the
// order of their names before its folders. A folder is opened when its turn
// comes, or a little before it, from the handle of the folder that listed
// it. Where Options::listers asks, the folders are listed on a few threads
// at once, the first in the walk's order first, ahead of the order in which
// their items are given (a folder's listing, the kinds of its entries and
// the verdict on each file are most of a walk's work, and the system's
// calls for one folder wait on it); the items are given in the walk's
// order all the same, by this thread. At most kListedAhead folders are
// listed and not yet given, so that the folders held open stay few.
namespace {
constexpr std::size_t kListedAhead = 64;
constexpr unsigned kMostListers = 6;
}  // namespace

struct TreeWalk::Listing {
  platform::FolderRef parent;  // null for the folder named, opened already
  std::string name;
  std::string path;
  std::string below;  // below the folder named, "/" between names
  bool configAbove = true;  // a .editorconfig may lie in a folder above this one
  enum class State { Waiting, Taken, Listed } state = State::Waiting;
  // Once listed: what the folder gives, in order, and its folders to enter,
  // in the order of their names.
  std::vector<WalkItem> items;
  std::vector<std::shared_ptr<Listing>> folders;
};

void TreeWalk::List(Listing& listing, const platform::FolderRef& top,
                    std::vector<platform::FolderEntry>& entries) const {
  const std::string& folderPath = listing.path;
  // The folder named was followed; those found below it never are.
  platform::FolderRef folder = top;
  if (listing.parent) {
    if (auto error = platform::FolderHandle::OpenIn(listing.parent, listing.name, folderPath, folder)) {
      listing.items.push_back({WalkItem::Kind::Failed, folderPath, false, NotEntered(error), {}});
      listing.parent.reset();
      return;
    }
    listing.parent.reset();
  }
  if (auto error = platform::ListFolder(*folder, entries)) {
    listing.items.push_back({WalkItem::Kind::Failed, folderPath, folder == top,
                             "cannot list the folder: " + Reason(error), {}});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
  // Whether a .editorconfig may concern the files here: one above, or any
  // entry of that name here (a link or a folder too, for the library to
  // tell), seen in the listing without a call of its own.
  bool config = listing.configAbove;
  for (const platform::FolderEntry& entry : entries)
    if (entry.name == ".editorconfig") config = true;
  for (platform::FolderEntry& entry : entries) {
    if (entry.name.front() == '.') continue;
    std::string path = Join(folderPath, entry.name);
    std::string inside = listing.below.empty() ? entry.name : listing.below + "/" + entry.name;
    switch (entry.kind) {
      case platform::EntryKind::Regular:
        if (IsBackupOrRecord(entry.name)) {
          listing.items.push_back({WalkItem::Kind::Kept, std::move(path), false, "a backup", {}});
        } else {
          listing.items.push_back(
              FileItem(platform::PlaceIn(folder, std::move(entry.name), std::move(path)), false, inside));
          listing.items.back().noEditorConfig = !config && options_.editorConfigAbove != nullptr;
        }
        break;
      case platform::EntryKind::Folder:
        // A folder that --exclude matches is not entered.
        if (options_.rules.exclude.MatchesFolder(path) || options_.rules.exclude.MatchesFolder(inside)) {
          listing.items.push_back({WalkItem::Kind::Kept, std::move(path), false, "a folder that matches --exclude", {}});
        } else {
          auto next = std::make_shared<Listing>();
          next->parent = folder;
          next->name = std::move(entry.name);
          next->path = std::move(path);
          next->below = std::move(inside);
          next->configAbove = config;
          listing.folders.push_back(std::move(next));
        }
        break;
      case platform::EntryKind::Link:
        listing.items.push_back({WalkItem::Kind::Skipped, std::move(path), false, "a symbolic link, not followed", {}});
        break;
      case platform::EntryKind::Other:
        break;
    }
  }
}

void TreeWalk::WalkPlain(const platform::FolderRef& top, const std::string& root) {
  auto first = std::make_shared<Listing>();
  first->path = root;
  // Whether a .editorconfig lies in the folder named or above it, asked
  // once for the whole walk where the caller can tell.
  first->configAbove = !options_.editorConfigAbove || options_.editorConfigAbove(root);

  // The listers' shared state: the folders found and not yet listed, and
  // how many are listed, or being listed, and not yet given.
  std::mutex mutex;
  std::condition_variable work, done;  // for the listers; for this thread
  // Listed first: the folder that comes first in the walk's order, their
  // names below the folder named compared one by one ("/" before any byte).
  const auto later = [](const std::shared_ptr<Listing>& a, const std::shared_ptr<Listing>& b) {
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    return std::lexicographical_compare(b->below.begin(), b->below.end(), a->below.begin(), a->below.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
  };
  std::vector<std::shared_ptr<Listing>> waiting;  // a heap by `later`: the first on top
  std::size_t ahead = 0;
  // The folders held open ahead stay within the share the walk's queue leaves.
  const std::size_t mostAhead = std::min(kListedAhead, std::max<std::size_t>(2, foldersAheadMost_ / 4));
  bool stop = false;
  const Listing* awaited = nullptr;  // the listing this thread waits for
  const unsigned listers = std::min(options_.listers, kMostListers);
  std::vector<std::thread> threads;
  // A folder's listing done: its folders are there to be listed.
  const auto listed = [&](const std::shared_ptr<Listing>& listing) {
    std::lock_guard lock(mutex);
    listing->state = Listing::State::Listed;
    // Without listers, the walk lists each folder itself when it comes.
    if (!threads.empty()) {
      for (const std::shared_ptr<Listing>& folder : listing->folders) {
        waiting.push_back(folder);
        std::push_heap(waiting.begin(), waiting.end(), later);
      }
    }
    if (listing.get() == awaited) done.notify_one();
    if (listing->folders.size() == 1) work.notify_one();
    else if (!listing->folders.empty()) work.notify_all();
  };
  const auto lister = [&] {
    std::vector<platform::FolderEntry> entries;
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stop || (!waiting.empty() && ahead < mostAhead); });
      if (stop) return;
      std::pop_heap(waiting.begin(), waiting.end(), later);
      std::shared_ptr<Listing> listing = std::move(waiting.back());
      waiting.pop_back();
      // Taken by the walk already, which needed it first.
      if (listing->state != Listing::State::Waiting) continue;
      listing->state = Listing::State::Taken;
      ++ahead;
      lock.unlock();
      List(*listing, top, entries);
      listed(listing);
      lock.lock();
    }
  };
  struct Joined {
    std::mutex& mutex;
    std::condition_variable& work;
    bool& stop;
    std::vector<std::thread>& threads;
    ~Joined() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      work.notify_all();
      for (std::thread& thread : threads) thread.join();
    }
  } joined{mutex, work, stop, threads};
  for (unsigned i = 0; i < listers; ++i) threads.emplace_back(lister);

  // The walk's own order: the folders still to give, the next on top.
  std::vector<std::shared_ptr<Listing>> folders{first};
  {
    std::lock_guard lock(mutex);
    waiting.push_back(std::move(first));
    work.notify_one();
  }
  std::vector<platform::FolderEntry> entries;
  while (!folders.empty()) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    std::shared_ptr<Listing> listing = std::move(folders.back());
    folders.pop_back();
    {
      std::unique_lock lock(mutex);
      if (listing->state == Listing::State::Waiting) {
        // Not taken by a lister yet: listed here, now.
        listing->state = Listing::State::Taken;
        ++ahead;
        lock.unlock();
        List(*listing, top, entries);
        listed(listing);
        lock.lock();
      }
      awaited = listing.get();
      done.wait(lock, [&] { return listing->state == Listing::State::Listed; });
      awaited = nullptr;
      if (ahead-- == mostAhead && !waiting.empty()) work.notify_one();
    }
    for (WalkItem& item : listing->items) Put(std::move(item));
    // Taken from the back: the first folder by name goes first.
    folders.insert(folders.end(), listing->folders.rbegin(), listing->folders.rend());
    // Let go: a listing given holds nothing more, not even its folders, so
    // that what the walk holds is what lies ahead.
    std::vector<WalkItem>().swap(listing->items);
    std::vector<std::shared_ptr<Listing>>().swap(listing->folders);
  }
}

TreeWalk::Options WalkOptionsOf(const CommandLine& commandLine) {
  TreeWalk::Options options{.allFiles = commandLine.allFiles};
  options.rules.walkRules = commandLine.walkRules;
  for (const std::string& glob : commandLine.include) options.rules.include.Add(glob);
  for (const std::string& glob : commandLine.exclude) options.rules.exclude.Add(glob);
  return options;
}

}  // namespace blankfill::cli
