#include "cli/check.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/changed_lines.h"
#include "cli/editor_config.h"
#include "cli/make_includes.h"
#include "cli/terminal.h"
#include "cli/tree_walk.h"
#include "core/backup_path.h"
#include "core/batch_job.h"
#include "core/encoding.h"
#include "core/rule/language.h"
#include "core/rule/tab_lexer.h"
#include "core/quote_name.h"
#include "core/tab_scan.h"
#include "platform/byte_file.h"

namespace blankfill::cli {
namespace {

// A name in a message (quote_name.h).
std::string Quoted(const std::string& path) { return QuotedName(path); }

// The lines of `text`, each with its "\n" (the last one may lack it).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// "a/" or "b/" and the path, quoted as git quotes a name it cannot show
// as it stands (a patch's names use "/", and a backslash is a character).
std::string DiffName(std::string_view side, std::string_view path) {
  return QuoteName(std::string(side) + std::string(path), NameQuoting::WhereNeeded, Backslash::Escaped);
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// The whole content of the regular file at `place`, read through its
// folder's handle: nothing outside the folders the walk found is read.
std::error_code ReadWhole(const platform::FilePlace& place, std::string& content) {
  platform::ByteFile file;
  file.Bind(place);
  if (auto error = file.OpenForReading()) return error;
  content.clear();
  std::vector<std::byte> block(std::size_t{1} << 16);
  for (;;) {
    std::size_t count = 0;
    if (auto error = file.Read(block, count)) return error;
    if (count == 0) return {};
    content.append(reinterpret_cast<const char*>(block.data()), count);
  }
}

// The tabs that are data stay, as --convert keeps them, unless --every-tab.
DataTabs TabsOf(const CommandLine& commandLine) {
  return commandLine.everyTab ? DataTabs::Converted : DataTabs::Kept;
}

// `text`, the content of the file at `path`, as the conversion by `rule`
// writes it.
std::string Converted(std::string_view text, const ExpansionRule& rule, DataTabs tabs,
                      const std::string& path) {
  const std::span<const std::byte> in(reinterpret_cast<const std::byte*>(text.data()), text.size());
  TabExpander expander(rule, tabs);
  expander.SetLanguage(LanguageOf(FileNameOf(path), in));
  std::string out(expander.Room(text.size()) + expander.Room(0), '\0');
  auto* to = reinterpret_cast<std::byte*>(out.data());
  std::size_t length = expander.Expand(in, to);
  length += expander.Finish(to + length);
  out.resize(length);
  return out;
}

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
    case Encoding::Utf32Le: return "UTF-32LE";
    case Encoding::Utf32Be: return "UTF-32BE";
    default: return "bytes";
  }
}

// What one item of the walk comes to.
struct Finding {
  bool changes = false;     // --convert would change the file
  bool unreadable = false;  // it, or a folder, could not be read
  bool diff = false;        // its diff is yet to be made (Diff)
  ExpansionRule rule;       // the file's rule (RuleFor)
  std::string out;          // for standard output
  std::string err;          // for standard error, whole lines without "blankfill: "
};

// The file could not be read: nothing is known of it.
void Unreadable(Finding& finding, const std::string& path, const std::error_code& error) {
  finding.changes = false;
  finding.unreadable = true;
  finding.err = "cannot read " + Quoted(path) + ": " + error.message();
}

Finding Check(const CommandLine& commandLine, WalkItem& item, EditorConfig& config) {
  Finding finding;
  const bool verbose = commandLine.verbosity == CommandLine::Verbosity::Verbose;
  if (item.kind == WalkItem::Kind::File && item.byFirstLine) {
    if (const std::string_view kept = FirstLineKept(item.place); !kept.empty()) {
      item.kind = WalkItem::Kind::Kept;
      item.why = kept;
    }
  }
  if (item.kind == WalkItem::Kind::File) {
    // A file that no .editorconfig can concern, as the walk saw, takes the
    // command line's rule without a look of its own.
    FileRule rule = RuleFor(commandLine, item.path, item.noEditorConfig ? nullptr : &config);
    if (!rule.kept.empty()) {
      item.kind = WalkItem::Kind::Kept;
      item.why = std::move(rule.kept);
    }
    finding.rule = rule.rule;
    // A file of a change: the lines it touches.
    if (!item.lines.empty()) finding.rule.lines = std::move(item.lines);
  }
  switch (item.kind) {
    case WalkItem::Kind::Kept:
    case WalkItem::Kind::Skipped:
      if (verbose)
        finding.err = std::string(item.kind == WalkItem::Kind::Kept ? "kept " : "skipped ") +
                      QuoteName(item.path) + " (" + item.why + ")";
      return finding;
    case WalkItem::Kind::Failed:
      finding.unreadable = true;
      finding.err = Quoted(item.path) + ": " + item.why;
      return finding;
    case WalkItem::Kind::File:
      break;
  }
  TabScan scan;
  if (auto error = ScanFile(item.place, scan, TabsOf(commandLine), false, {}, finding.rule.lines)) {
    Unreadable(finding, item.path, error);
    return finding;
  }
  if (scan.looksBinary && !commandLine.binary) {
    // As --convert: a file found in a folder is left as it is; one named is
    // refused, and told of whatever the verbosity.
    if (!item.named) {
      if (verbose) finding.err = "kept " + QuoteName(item.path) + " (it looks binary)";
    } else if (commandLine.verbosity != CommandLine::Verbosity::Quiet) {
      finding.err = Quoted(item.path) +
                    " looks binary (a zero byte near its start, and no byte-order mark); "
                    "--binary checks it too";
    }
    return finding;
  }
  if (!scan.holdsTab) {
    if (verbose) {
      finding.err = KeptDataWords(item.place, finding.rule.lines);
      if (finding.err.empty())
        finding.err = "unchanged " + QuoteName(item.path) +
                      (finding.rule.lines.empty() ? " (no tabs)" : " (no tabs on the lines asked for)");
    }
    return finding;
  }
  if (finding.rule.initial) {
    // Only the tabs among a line's leading blanks change: whether there is
    // one is told by the conversion itself.
    std::string before;
    if (auto error = ReadWhole(item.place, before)) {
      Unreadable(finding, item.path, error);
      return finding;
    }
    if (Converted(before, finding.rule, TabsOf(commandLine), item.path) == before) {
      if (verbose) finding.err = "unchanged " + QuoteName(item.path) + " (no tabs in leading blanks)";
      return finding;
    }
  }
  finding.changes = true;
  if (!commandLine.diff) {
    // One name a line, quoted where it could split the list; with -z, as it
    // is, ended by a zero byte.
    finding.out = commandLine.nullEnded ? item.path + '\0' : QuoteName(item.path) + "\n";
    return finding;
  }
  if (UnitSize(scan.encoding) != 1) {
    finding.err = Quoted(item.path) + " would change; it is " + EncodingName(scan.encoding) +
                  " text, which a text diff cannot show";
    return finding;
  }
  finding.diff = true;
  return finding;
}

// The diff of a file that Check found would change, read whole once more:
// one file at a time, in the walk's order, so that what is held is one
// file and its diff, never a round of them.
void Diff(const WalkItem& item, const ExpansionRule& rule, const CommandLine& commandLine,
          Finding& finding) {
  std::string before;
  if (auto error = ReadWhole(item.place, before)) {
    Unreadable(finding, item.path, error);
    return;
  }
  std::string name = item.path;
#ifdef _WIN32
  // A patch separates names with "/" alone.
  std::replace(name.begin(), name.end(), '\\', '/');
#endif
  finding.out = UnifiedDiff(name, before,
                            Converted(before, rule, TabsOf(commandLine), item.path));
}

// Threads that run batches of work, each one piece of work over many
// indices, while the caller goes on: the caller gathers the next round of
// the walk and tells the last one's findings while the threads check the
// files between, so that neither waits at the end of each round for the
// other, nor for the slowest file of a round.
class Pool {
 public:
  struct Batch {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};  // the next index to take
    std::atomic<std::size_t> done{0};  // indices whose work has ended
    std::size_t users = 0;             // threads taking its indices (under the lock)
    bool first = false;                // to be run ahead of the others
  };

  explicit Pool(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Gives `batch` (`count` indices of `work`, which outlives it) to the
  // threads: ahead of the batches started before it where `first`. A batch
  // is started again only once Wait has returned for it.
  void Start(Batch& batch, const std::function<void(std::size_t)>& work, std::size_t count, bool first) {
    batch.work = &work;
    batch.count = count;
    batch.next = 0;
    batch.done = 0;
    batch.users = 0;
    batch.first = first;
    if (count == 0) return;
    {
      std::lock_guard lock(mutex_);
      if (first) {
        batches_.push_front(&batch);
        ++firsts_;
      } else {
        batches_.push_back(&batch);
      }
    }
    wake_.notify_all();
  }

  // Returns once all of `batch` is done and no thread holds it, doing its
  // work meanwhile.
  void Wait(Batch& batch) {
    std::unique_lock lock(mutex_);
    if (batch.next.load() < batch.count) Take(batch, lock);
    done_.wait(lock, [&] { return batch.done.load() == batch.count && batch.users == 0; });
  }

 private:
  // Runs the indices of `batch` that are left, one after another, the lock
  // let go meanwhile: the lock is taken for a batch, not for each index. A
  // batch to run first, started meanwhile, is turned to between two.
  void Take(Batch& batch, std::unique_lock<std::mutex>& lock) {
    ++batch.users;
    lock.unlock();
    bool left = true;
    for (std::size_t i; (left = (i = batch.next.fetch_add(1)) < batch.count);) {
      (*batch.work)(i);
      batch.done.fetch_add(1);
      if (!batch.first && firsts_.load(std::memory_order_relaxed) > 0) break;
    }
    lock.lock();
    if (!left) {
      if (const auto at = std::find(batches_.begin(), batches_.end(), &batch); at != batches_.end()) {
        batches_.erase(at);
        if (batch.first) --firsts_;
      }
    }
    if (--batch.users == 0 && batch.done.load() == batch.count) done_.notify_all();
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !batches_.empty(); });
      if (stopping_) return;
      Take(*batches_.front(), lock);
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Batch*> batches_;  // those with indices that may be left, the first first
  std::atomic<int> firsts_{0};  // of them, those to run first
  bool stopping_ = false;
};

}  // namespace

std::string UnifiedDiff(std::string_view path, std::string_view before, std::string_view after) {
  if (before == after) return {};
  const std::vector<std::string_view> old = Lines(before), now = Lines(after);
  // As git does, a tab ends a name with a space on the --- and +++ lines,
  // so that patch reads all of it.
  const char* nameEnd = path.find(' ') == std::string_view::npos ? "\n" : "\t\n";
  std::string out = "diff --git " + DiffName("a/", path) + " " + DiffName("b/", path) + "\n--- " +
                    DiffName("a/", path) + nameEnd + "+++ " + DiffName("b/", path) + nameEnd;
  if (old.size() != now.size()) {
    // Not the same lines: the whole text, in one hunk.
    out += "@@ -1," + std::to_string(old.size()) + " +1," + std::to_string(now.size()) + " @@\n";
    for (auto line : old) AppendLine(out, '-', line);
    for (auto line : now) AppendLine(out, '+', line);
    return out;
  }
  constexpr std::size_t kContext = 3;
  const std::size_t count = old.size();
  std::size_t at = 0;
  while (at < count) {
    while (at < count && old[at] == now[at]) ++at;
    if (at == count) break;
    // A hunk from the first changed line, taking in every change that
    // lies within twice the context of the last one.
    const std::size_t begin = at >= kContext ? at - kContext : 0;
    std::size_t last = at;  // the last changed line of the hunk
    for (std::size_t i = at; i < count && i <= last + 2 * kContext; ++i)
      if (old[i] != now[i]) last = i;
    const std::size_t end = std::min(count, last + kContext + 1);
    const std::size_t length = end - begin;
    // As diff writes it, a hunk of no lines starts before its first.
    const std::string range =
        std::to_string(length == 0 ? begin : begin + 1) + (length == 1 ? "" : "," + std::to_string(length));
    out += "@@ -" + range + " +" + range + " @@\n";
    for (std::size_t i = begin; i < end;) {
      if (old[i] == now[i]) {
        AppendLine(out, ' ', old[i]);
        ++i;
        continue;
      }
      std::size_t run = i;
      while (run < end && old[run] != now[run]) ++run;
      for (std::size_t j = i; j < run; ++j) AppendLine(out, '-', old[j]);
      for (std::size_t j = i; j < run; ++j) AppendLine(out, '+', now[j]);
      i = run;
    }
    at = end;
  }
  return out;
}

std::string KeptDataWords(const platform::FilePlace& place, const std::vector<LineRange>& lines) {
  const std::string& path = place.shown;
  TabScan scan;
  if (ScanFile(place, scan, DataTabs::Kept, true, {}, lines) || scan.dataTabs == 0 || !scan.firstData)
    return {};
  // A file that make runs is kept whole, as a makefile is by its name.
  if (scan.firstData->reason == DataReason::Make)
    return "kept " + QuoteName(path) + " (" + std::string(ReasonWords(DataReason::Make)) + ")";
  const bool one = scan.dataTabs == 1;
  // Where the lexer gave up, the tabs are kept for safety, not as data.
  if (scan.firstData->reason == DataReason::Unknown)
    return "kept " + std::to_string(scan.dataTabs) + (one ? " tab of " : " tabs of ") + QuoteName(path) + ": " +
           std::string(ReasonWords(DataReason::Unknown)) + " at line " + std::to_string(scan.firstDataLine);
  return "kept " + std::to_string(scan.dataTabs) + (one ? " tab of " : " tabs of ") + QuoteName(path) +
         (one ? " that is data (at line " : " that are data (first at line ") +
         std::to_string(scan.firstDataLine) + ": " + std::string(ReasonWords(scan.firstData->reason)) + ")";
}

int RunCheck(const CommandLine& commandLine) {
  TreeWalk::Options options = WalkOptionsOf(commandLine);
  Change change;
  if (const int status = PrepareLines(commandLine, change, options); status != 0) return status;
  EditorConfig config;
  if (commandLine.editorConfig)
    options.editorConfigAbove = [&config](const std::string& folder) { return config.AnyAt(folder); };
  const unsigned threads =
      commandLine.jobs != 0 ? commandLine.jobs : std::max(1u, std::thread::hardware_concurrency());
  // The folders listed on threads of their own, ahead of the walk's order
  // (half as many as check files): a check reads little of each file, and
  // the walk would hold it up.
  options.listers = threads / 2;
  TreeWalk walk(commandLine.files, options);
  // Items taken from the walk at a time: their reading shared by the
  // threads, their findings told in the walk's order. Two rounds are held:
  // one checked while the other is gathered, then told.
  constexpr std::size_t kRound = 256;
  // Output is written once this much of it is gathered.
  constexpr std::size_t kWriteAt = std::size_t{1} << 20;
  MakeIncludes includes;  // files that a makefile includes are kept as makefiles are
  Pool pool(threads);
  struct Round {
    std::vector<WalkItem> items;
    std::vector<Finding> findings;
    std::function<void(std::size_t)> check;
    Pool::Batch batch;
  };
  Round rounds[2];
  bool changes = false, unreadable = false;
  // The findings of a round checked, told in order; the round emptied.
  const auto tell = [&](Round& round) {
    pool.Wait(round.batch);
    std::string out, err;
    for (std::size_t i = 0; i < round.findings.size(); ++i) {
      Finding& finding = round.findings[i];
      if (finding.diff) Diff(round.items[i], finding.rule, commandLine, finding);
      changes = changes || finding.changes;
      unreadable = unreadable || finding.unreadable;
      out += finding.out;
      if (!finding.err.empty()) err += "blankfill: " + finding.err + "\n";
      finding = {};
      if (out.size() >= kWriteAt) {
        Write(Stream::Output, out);
        out.clear();
      }
    }
    if (!err.empty()) Write(Stream::Error, err);
    if (!out.empty()) Write(Stream::Output, out);
    round.items.clear();
    round.findings.clear();
  };
  Round* checking = nullptr;  // the round on the threads, not yet told
  bool more = true;
  for (std::size_t turn = 0; more; ++turn) {
    Round& round = rounds[turn % 2];
    more = walk.Take(round.items, kRound);
    // The makefiles that the round's folders hold are read first, ahead of
    // the checks on the threads; a file one of them includes is then
    // checked as the kept file it is, its tabs make syntax.
    if (!commandLine.allFiles) {
      const std::size_t readings = includes.Plan(round.items);
      if (readings > 0) {
        const std::function<void(std::size_t)> read = [&](std::size_t k) { includes.Read(k); };
        Pool::Batch batch;
        pool.Start(batch, read, readings, true);
        pool.Wait(batch);
      }
      includes.Resolve(round.items);
    }
    round.findings.assign(round.items.size(), {});
    // Each folder's .editorconfig answer looked at once, here, before its
    // files are shared out: threads asking at once would each look.
    if (commandLine.editorConfig) {
      const platform::FolderHandle* last = nullptr;
      for (const WalkItem& walked : round.items) {
        if (walked.kind != WalkItem::Kind::File || walked.noEditorConfig || walked.place.folder.get() == last)
          continue;
        last = walked.place.folder.get();
        config.Prepare(walked.path);
      }
    }
    round.check = [&round, &commandLine, &config](std::size_t i) {
      Finding& finding = round.findings[i];
      finding = Check(commandLine, round.items[i], config);
      // What the item holds is let go here, on the threads (its folder
      // closed once its last file is done), unless its diff is to be made.
      if (!finding.diff) round.items[i] = {};
    };
    pool.Start(round.batch, round.check, round.items.size(), false);
    if (checking != nullptr) tell(*checking);
    checking = &round;
  }
  if (checking != nullptr) tell(*checking);
  return unreadable ? 2 : changes ? 1 : 0;
}

}  // namespace blankfill::cli
