#include "cli/convert.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/changed_lines.h"
#include "cli/check.h"
#include "cli/editor_config.h"
#include "cli/make_includes.h"
#include "cli/progress_line.h"
#include "cli/terminal.h"
#include "cli/tree_walk.h"
#include "core/backup_path.h"
#include "core/batch_job.h"
#include "core/errors.h"
#include "core/pass_record.h"
#include "core/rule/tab_lexer.h"
#include "core/tab_scan.h"
#include "core/work_pool.h"
#include "core/quote_name.h"
#include "platform/file_lock.h"
#include "platform/file_status.h"
#include "platform/folder.h"

namespace blankfill::cli {
namespace {

// A name in a message (quote_name.h).
std::string Quoted(const std::string& path) { return QuotedName(path); }

// The backups that files of this command took, so that a file of a later
// batch whose backup would be one of them is refused before anything of it
// changes: the batch keeps its own files apart, not those of the batches
// before it. A key per file: its folder's identity and its backup's name,
// hashed (two names that meet by chance only cost a refusal). Only a
// command that keeps backups takes any; the keys lie in one flat table of
// eight bytes each, a few megabytes for a million files.
class TakenBackups {
 public:
  static std::uint64_t Key(const platform::FilePlace& place) {
    // The folder as it was opened, which the file's job works in.
    const platform::FileStatus& folder = place.folder->Status();
    const std::string name(FileNameOf(BackupPath(place.shown)));
    std::uint64_t key = std::hash<std::string>{}(name);
    for (const std::uint64_t part : {folder.device, folder.inode})
      key ^= std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2);
    return key == kEmpty ? 1 : key;
  }
  void Take(const platform::FilePlace& place) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t key = Key(place);
    std::uint64_t& slot = Slot(key);
    if (slot == kEmpty) {
      slot = key;
      ++count_;
    }
  }
  bool Taken(const platform::FilePlace& place) const {
    return !slots_.empty() && Slot(Key(place)) != kEmpty;
  }

 private:
  static constexpr std::uint64_t kEmpty = 0;

  // The slot that holds `key`, or the empty one where it would go (linear
  // probing; the table is never more than half full).
  std::uint64_t& Slot(std::uint64_t key) {
    return const_cast<std::uint64_t&>(std::as_const(*this).Slot(key));
  }
  const std::uint64_t& Slot(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    // The key's high bits mixed in, as std::hash of an integer is itself.
    std::size_t at = static_cast<std::size_t>((key ^ (key >> 29)) * 0xbf58476d1ce4e5b9ull) & mask;
    while (slots_[at] != kEmpty && slots_[at] != key) at = (at + 1) & mask;
    return slots_[at];
  }
  void Grow() {
    std::vector<std::uint64_t> old(std::max<std::size_t>(1024, slots_.size() * 2), kEmpty);
    old.swap(slots_);
    for (const std::uint64_t key : old)
      if (key != kEmpty) Slot(key) = key;
  }

  std::vector<std::uint64_t> slots_;  // a power of two of them, or none
  std::size_t count_ = 0;
};

// Tells the user of each file's outcome, keeps the count, and feeds the
// progress line when there is one. The files come in batches, as the walk
// finds them; the count of all grows with the walk.
class Report : public BatchReport, private ProgressDisplay {
 public:
  explicit Report(const CommandLine& commandLine, const TreeWalk& walk)
      : commandLine_(commandLine), walk_(walk) {
    if (commandLine.verbosity != CommandLine::Verbosity::Quiet && StandardErrorIsTerminal()) {
      line_.emplace([](std::string_view text) { Write(Stream::Error, text); }, TerminalColumns());
    }
  }

  int failures() const { return failures_; }

  // The files of the next batch, as it has them: each file's place (whose
  // path is the one it is named by), whether it was named on the command
  // line, and its rule.
  void Begin(const std::vector<platform::FilePlace>& places, const std::vector<bool>& named,
             const std::vector<BatchFile>& rules) {
    places_ = &places;
    named_ = &named;
    rules_ = &rules;
    files_.clear();
    finishedBy_.clear();
    if (!line_) return;
    for (const platform::FilePlace& place : places) {
      platform::FileStatus status;
      files_.push_back({platform::GetFileStatus(place, status) ? 0 : status.size, 0});
      state_.bytes += files_.back().size;
    }
    Draw();
  }

  // What the file keeps of its data tabs, by the choice its pass was made
  // by: the command's, or that of the record of a conversion it finished.
  std::string KeptData(std::size_t index) const {
    const auto finished = finishedBy_.find(index);
    const DataTabs tabs = finished != finishedBy_.end() ? finished->second : Asked();
    return tabs == DataTabs::Converted ? std::string()
                                       : KeptDataWords((*places_)[index], (*rules_)[index].rule.lines);
  }

  // What the walk says of a file that is not converted.
  void Walked(const WalkItem& item) {
    switch (item.kind) {
      case WalkItem::Kind::Kept:
      case WalkItem::Kind::Skipped:
        if (commandLine_.verbosity == CommandLine::Verbosity::Verbose)
          Say(Stream::Output, std::string(item.kind == WalkItem::Kind::Kept ? "kept " : "skipped ") +
                                  QuoteName(item.path) + " (" + item.why + ")");
        break;
      case WalkItem::Kind::Failed:
        Say(Stream::Error, Quoted(item.path) + ": " + item.why);
        ++failures_;
        break;
      case WalkItem::Kind::File:
        break;
    }
    Draw();
  }

  // A file refused before the batch: its backup was taken earlier.
  void Refused(const std::string& path) {
    Say(Stream::Error, Quoted(path) + " was not converted: its backup " + Quoted(BackupPath(path)) +
                           " holds the original of a file that this command took before it; "
                           "convert it on its own, or with --no-backup. Nothing was changed");
    ++failures_;
    ++state_.filesDone;
    Draw();
  }

  void Converted(std::size_t index) override {
    if (commandLine_.verbosity == CommandLine::Verbosity::Verbose) {
      Say(Stream::Output, "converted " + QuoteName((*places_)[index].shown));
      if (const std::string kept = KeptData(index); !kept.empty()) Say(Stream::Output, kept);
    }
    if (commandLine_.keepBackups) taken_.Take((*places_)[index]);
    Done(index);
  }
  void Unchanged(std::size_t index) override {
    if (commandLine_.verbosity == CommandLine::Verbosity::Verbose) {
      const std::string kept = KeptData(index);
      const bool someLines = !(*rules_)[index].rule.lines.empty();
      Say(Stream::Output, !kept.empty() ? kept
                          : "unchanged " + QuoteName((*places_)[index].shown) +
                                (someLines ? " (no tabs on the lines asked for)" : " (no tabs)"));
    }
    Done(index);
  }
  void Failed(std::size_t index, const std::string& reason) override {
    // Each file that failed is named, also where the reason names only its
    // backup or its record.
    const std::string& path = (*places_)[index].shown;
    Say(Stream::Error, reason.find(Quoted(path)) == std::string::npos ? Quoted(path) + ": " + reason
                                                               : reason);
    // Its backup may hold its original now, and must stay.
    platform::FileStatus backup;
    const platform::FilePlace& place = (*places_)[index];
    if (commandLine_.keepBackups &&
        !platform::GetFileStatus(platform::Beside(place, std::string(FileNameOf(BackupPath(path)))),
                                 backup))
      taken_.Take(place);
    ++failures_;
    Done(index);
  }
  void Notice(std::size_t index, const std::string& notice, const ExpansionRule& rule,
              DataTabs tabs) override {
    finishedBy_[index] = tabs;
    // A rule other than the one asked for (or that the file's .editorconfig
    // gives), or data tabs kept where the command converts every tab or the
    // reverse, is said even to --quiet: the file does not come out as the
    // command says.
    const ExpansionRule& asked = (*rules_)[index].rule;
    const bool otherRule = rule != asked;
    const bool otherTabs = tabs != Asked();
    if (commandLine_.verbosity == CommandLine::Verbosity::Quiet && !otherRule && !otherTabs)
      return;
    const std::string& path = (*places_)[index].shown;
    // The notice names the backup kept: the file's own, or the transient one
    // of a conversion that kept no backup.
    const std::string transient = TransientBackupPath(path);
    const std::string backup =
        notice.find(Quoted(transient)) != std::string::npos ? transient : BackupPath(path);
    Say(Stream::Error, "the last conversion of " + Quoted(path) +
                           " did not finish; finishing it from its backup " +
                           Quoted(backup) + ", which holds the original content" +
                           (otherRule ? ", by the rule it began with (" + RuleOptions(rule) +
                                            "), not " + RuleOptions(asked)
                                      : std::string()) +
                           (!otherTabs                    ? std::string()
                            : tabs == DataTabs::Converted ? "; it converts every tab, as it began "
                                                            "(--every-tab)"
                                                          : "; it keeps the tabs that are data, as "
                                                            "it began (without --every-tab)"));
  }
  bool ConvertBinary(std::size_t index) override {
    if (commandLine_.binary) return true;
    if (!(*named_)[index]) {
      // Found in a folder: left as it is, as a makefile is.
      if (commandLine_.verbosity == CommandLine::Verbosity::Verbose)
        Say(Stream::Output, "kept " + QuoteName((*places_)[index].shown) + " (it looks binary)");
      Done(index);
      return false;
    }
    Failed(index, Quoted((*places_)[index].shown) +
                      " looks binary (a zero byte near its start, and no byte-order mark) and was "
                      "left as it is; --binary converts it anyway");
    return false;
  }
  ProgressDisplay& Progress(std::size_t index) override {
    current_ = index;
    max_ = 0;
    return *this;
  }

  void Finish() {
    if (line_) line_->Clear();
  }

  const TakenBackups& taken() const { return taken_; }

 private:
  // The pass's display: positions within the current file.
  void SetMax(int max) override {
    if (max < 0) throw PropertyOutOfRange("TProgressBar");
    max_ = max;
  }
  void SetPosition(int position) override {
    if (!line_ || max_ <= 0) return;
    File& file = files_[current_];
    const auto bytes = static_cast<std::int64_t>(static_cast<double>(file.size) * position / max_);
    state_.bytesDone += bytes - file.counted;
    file.counted = bytes;
    Draw();
  }

  DataTabs Asked() const { return commandLine_.everyTab ? DataTabs::Converted : DataTabs::Kept; }

  void Done(std::size_t index) {
    if (line_) {
      // Whatever the pass did not count of the file is done now.
      File& file = files_[index];
      state_.bytesDone += file.size - file.counted;
      file.counted = file.size;
    }
    ++state_.filesDone;
    Draw();
  }
  void Draw() {
    if (!line_) return;
    state_.files = std::max(state_.filesDone, walk_.FilesFound());
    // The first drawing at once, with the first files and their bytes.
    line_->Update(state_, !drawn_);
    drawn_ = true;
  }
  void Say(Stream stream, const std::string& text) {
    if (line_) line_->Clear();
    Write(stream, stream == Stream::Error ? "blankfill: " + text + "\n" : text + "\n");
  }

  const CommandLine& commandLine_;
  const TreeWalk& walk_;
  const std::vector<platform::FilePlace>* places_ = nullptr;
  const std::vector<bool>* named_ = nullptr;
  const std::vector<BatchFile>* rules_ = nullptr;
  TakenBackups taken_;
  struct File {
    std::int64_t size = 0;
    std::int64_t counted = 0;  // of its bytes, those counted as done
  };
  std::vector<File> files_;
  // Of the files of this batch finished from a record, the record's choice.
  std::map<std::size_t, DataTabs> finishedBy_;
  std::optional<ProgressLine> line_;
  bool drawn_ = false;
  ProgressState state_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  int max_ = 0;
  int failures_ = 0;
};

// Items of the walk whose rules are asked for together.
constexpr std::size_t kRuleRound = 1024;

// RuleFor of each file of `round` into `rules` (nothing of the other items),
// shared by the threads of `pool`.
void RulesOfRound(const CommandLine& commandLine, const std::vector<WalkItem>& round,
                  EditorConfig& config, WorkPool& pool, std::vector<FileRule>& rules) {
  rules.assign(round.size(), FileRule{commandLine.rule, {}});
  // A file whose name tells nothing of its format is kept unless its first
  // line tells it (FirstLineKept), read on all threads.
  if (std::any_of(round.begin(), round.end(), [](const WalkItem& item) { return item.byFirstLine; }))
    pool.ForEach(round.size(), [&](std::size_t i) {
      if (round[i].kind == WalkItem::Kind::File && round[i].byFirstLine)
        rules[i].kept = FirstLineKept(round[i].place);
    });
  if (!commandLine.editorConfig || !EditorConfigSupported()) {
    // No .editorconfig is read, but a format's own rule still holds.
    for (std::size_t i = 0; i < round.size(); ++i)
      if (round[i].kind == WalkItem::Kind::File && rules[i].kept.empty())
        rules[i] = RuleFor(commandLine, round[i].path, nullptr);
    return;
  }
  if (round.empty()) return;
  const auto ask = [&](std::size_t i) {
    if (round[i].kind == WalkItem::Kind::File && rules[i].kept.empty())
      rules[i] = RuleFor(commandLine, round[i].path, &config);
  };
  // One thread while the library is not asked (a tree without a
  // .editorconfig): its folders' answers are remembered, and cheap.
  std::size_t next = 0;
  while (!config.Consulted() && next < round.size()) ask(next++);
  // The others in slices on all threads.
  constexpr std::size_t kSlice = 64;
  const std::size_t first = next;
  pool.ForEach((round.size() - first + kSlice - 1) / kSlice, [&](std::size_t slice) {
    const std::size_t begin = first + slice * kSlice;
    for (std::size_t i = begin; i < std::min(round.size(), begin + kSlice); ++i) ask(i);
  });
}

}  // namespace

int RunConvert(const CommandLine& commandLine) {
  // Enough descriptors for whole groups: those under way hold a lock on
  // each of their files (ConvertBatch).
  // Enough too for the folders that the files waiting hold open.
  platform::RaiseDescriptorLimit(3 * kBatchGroupShare * kBatchGroupSize + 64);
  TreeWalk::Options options = WalkOptionsOf(commandLine);
  Change change;
  if (const int status = PrepareLines(commandLine, change, options); status != 0) return status;
  TreeWalk walk(commandLine.files, options);
  Report report(commandLine, walk);
  // The batch takes the files a few groups at a time, as the walk finds
  // them, so that what it holds stays bounded on any tree.
  constexpr std::size_t kFilesPerBatch = 8 * kBatchGroupSize;
  // The folders that a batch's files hold open count against the same
  // descriptors as the groups' locks: a batch is cut short where they would
  // be too many.
  const std::size_t folderBudget =
      std::max<std::size_t>(1, std::min(kFilesPerBatch, platform::MaxHeldLocks() / 6));
  EditorConfig config;
  MakeIncludes includes;  // files that a makefile includes are kept as makefiles are
  // Threads made once for the whole command, as its batches first need
  // them; the rules of each round are asked on those that examine the
  // batch's files, idle while the next batch is gathered.
  BatchThreads batchThreads(commandLine.jobs);
  WorkPool& ruleThreads = batchThreads.Examining();
  // What a batch keeps of each file: its place (its path among it), its
  // rule, and whether it was named; the rest of its item goes once the
  // item is read. Room for a whole batch and the round that ends it is
  // made once, so that no batch grows its lists twice over.
  std::vector<platform::FilePlace> places;
  std::vector<BatchFile> rules;
  std::vector<bool> named;
  places.reserve(kFilesPerBatch + kRuleRound);
  rules.reserve(kFilesPerBatch + kRuleRound);
  named.reserve(kFilesPerBatch + kRuleRound);
  std::vector<WalkItem> round;
  std::vector<FileRule> roundRules;
  for (bool more = true; more;) {
    places.clear();
    rules.clear();
    named.clear();
    std::size_t folders = 0;
    const platform::FolderHandle* lastFolder = nullptr;
    while (more && places.size() < kFilesPerBatch && folders < folderBudget) {
      // The walk's items a round at a time, each file's rule asked on all
      // threads: where a .editorconfig concerns the files, the library
      // reads it again for each.
      round.clear();
      WalkItem next;
      const platform::FolderHandle* roundFolder = lastFolder;
      std::size_t roundFolders = folders;
      while (round.size() < kRuleRound && roundFolders < folderBudget && (more = walk.Next(next))) {
        if (next.place.folder && next.place.folder.get() != roundFolder) {
          roundFolder = next.place.folder.get();
          ++roundFolders;
        }
        round.push_back(std::move(next));
      }
      if (!commandLine.allFiles)
        includes.Apply(round, [&ruleThreads](std::size_t count, const std::function<void(std::size_t)>& task) {
          ruleThreads.ForEach(count, task);
        });
      RulesOfRound(commandLine, round, config, ruleThreads, roundRules);
      for (std::size_t i = 0; i < round.size(); ++i) {
        WalkItem& item = round[i];
        const FileRule& rule = roundRules[i];
        if (item.kind == WalkItem::Kind::File && !rule.kept.empty())
          item = {WalkItem::Kind::Kept, std::move(item.path), item.named, rule.kept, {}};
        if (item.kind != WalkItem::Kind::File) {
          report.Walked(item);
        } else if (commandLine.keepBackups && report.taken().Taken(item.place)) {
          report.Refused(item.path);
        } else {
          if (item.place.folder.get() != lastFolder) {
            lastFolder = item.place.folder.get();
            ++folders;
          }
          places.push_back(std::move(item.place));
          named.push_back(item.named);
          // A file of a change: the lines it touches.
          rules.push_back({rule.rule});
          if (!item.lines.empty()) rules.back().rule.lines = std::move(item.lines);
        }
      }
    }
    if (places.empty()) continue;
    // The rules lent to the batch, not copied, and taken back with their room.
    BatchOptions batch{.keepBackups = commandLine.keepBackups, .jobs = commandLine.jobs,
                       .rule = commandLine.rule,
                       .tabs = commandLine.everyTab ? DataTabs::Converted : DataTabs::Kept,
                       .times = TimeKept::Exact,
                       .files = std::move(rules)};
    report.Begin(places, named, batch.files);
    ConvertBatch(places, report, batch, batchThreads);
    rules = std::move(batch.files);
  }
  report.Finish();
  return report.failures() == 0 ? 0 : 1;
}

}  // namespace blankfill::cli
