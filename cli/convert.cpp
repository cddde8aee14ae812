#include "cli/convert.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "cli/terminal.h"
#include "core/backup_path.h"
#include "core/batch_job.h"
#include "core/errors.h"
#include "core/pass_record.h"
#include "platform/file_status.h"

namespace blankfill::cli {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Tells the user of each file's outcome, keeps the count, and feeds the
// progress line when there is one.
class Report : public BatchReport, private ProgressDisplay {
 public:
  Report(const CommandLine& commandLine, const std::vector<std::string>& paths)
      : commandLine_(commandLine), paths_(paths) {
    state_.files = static_cast<std::int64_t>(paths.size());
    if (commandLine.verbosity != CommandLine::Verbosity::Quiet && StandardErrorIsTerminal()) {
      files_.reserve(paths.size());
      for (const std::string& path : paths) {
        platform::FileStatus status;
        files_.push_back({platform::GetFileStatus(path, status) ? 0 : status.size, 0});
        state_.bytes += files_.back().size;
      }
      line_.emplace([](std::string_view text) { Write(Stream::Error, text); }, TerminalColumns());
      line_->Update(state_, true);
    }
  }

  int failures() const { return failures_; }

  void Converted(std::size_t index) override {
    if (commandLine_.verbosity == CommandLine::Verbosity::Verbose)
      Say(Stream::Output, "converted " + paths_[index]);
    Done(index);
  }
  void Unchanged(std::size_t index) override {
    if (commandLine_.verbosity == CommandLine::Verbosity::Verbose)
      Say(Stream::Output, "unchanged " + paths_[index] + " (no tabs)");
    Done(index);
  }
  void Failed(std::size_t index, const std::string& reason) override {
    // Each file that failed is named, also where the reason names only its
    // backup or its record.
    const std::string& path = paths_[index];
    Say(Stream::Error, reason.find(Quoted(path)) == std::string::npos ? Quoted(path) + ": " + reason
                                                               : reason);
    ++failures_;
    Done(index);
  }
  void Notice(std::size_t index, const std::string& notice, const ExpansionRule& rule) override {
    // A rule other than the one asked for is said even to --quiet: the
    // file does not come out as the command says.
    const bool otherRule = rule != commandLine_.rule;
    if (commandLine_.verbosity == CommandLine::Verbosity::Quiet && !otherRule) return;
    const std::string& path = paths_[index];
    // The notice names the backup kept: the file's own, or the transient one
    // of a conversion that kept no backup.
    const std::string transient = TransientBackupPath(path);
    const std::string backup =
        notice.find(Quoted(transient)) != std::string::npos ? transient : BackupPath(path);
    Say(Stream::Error, "the last conversion of " + Quoted(path) +
                           " did not finish; finishing it from its backup " +
                           Quoted(backup) + ", which holds the original content" +
                           (otherRule ? ", by the rule it began with (" + RuleOptions(rule) +
                                            "), not " + RuleOptions(commandLine_.rule)
                                      : std::string()));
  }
  bool ConvertBinary(std::size_t index) override {
    if (commandLine_.binary) return true;
    Failed(index, Quoted(paths_[index]) +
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
    line_->Update(state_);
  }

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
    if (line_) line_->Update(state_);
  }
  void Say(Stream stream, const std::string& text) {
    if (line_) line_->Clear();
    Write(stream, stream == Stream::Error ? "blankfill: " + text + "\n" : text + "\n");
  }

  const CommandLine& commandLine_;
  const std::vector<std::string>& paths_;
  struct File {
    std::int64_t size = 0;
    std::int64_t counted = 0;  // of its bytes, those counted as done
  };
  std::vector<File> files_;
  std::optional<ProgressLine> line_;
  ProgressState state_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  int max_ = 0;
  int failures_ = 0;
};

}  // namespace

int RunConvert(const CommandLine& commandLine) {
  Report report(commandLine, commandLine.files);
  ConvertBatch(commandLine.files, report,
               BatchOptions{.keepBackups = commandLine.keepBackups, .jobs = commandLine.jobs,
                            .rule = commandLine.rule});
  report.Finish();
  return report.failures() == 0 ? 0 : 1;
}

}  // namespace blankfill::cli
