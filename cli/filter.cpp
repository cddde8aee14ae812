#include "cli/filter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>

#include "cli/editor_config.h"
#include "cli/terminal.h"
#include "cli/tree_walk.h"
#include "core/block_expansion.h"
#include "core/backup_path.h"
#include "core/encoding.h"
#include "core/quote_name.h"
#include "platform/byte_stream.h"

namespace blankfill::cli {
namespace {

// A read asks for at most a pipe's worth (a widened one's, byte_stream.h):
// a full pipe then gives whole blocks, which tells the loop below that more
// is waiting.
constexpr std::size_t kMostBlock = std::size_t{256} << 10;
// What is read ahead of the writing, in at most this many blocks: more
// blocks, or more bytes, won nothing through a pipe (filter_bench), and
// cost memory.
constexpr std::size_t kReadAhead = std::size_t{1} << 20;
constexpr std::size_t kMostDepth = 4;
// Blocks are made smaller for the rules that may grow them most, so that
// the room of all of them, what the worst text could fill, stays within
// this much.
constexpr std::size_t kRoomOfAll = std::size_t{16} << 20;
// The least block: the binary test's bytes fit in the first.
constexpr std::size_t kLeastBlock = std::size_t{16} << 10;
static_assert(kLeastBlock >= kBinaryCheckBytes);

struct Block {
  std::unique_ptr<std::byte[]> in, out;
  std::size_t count = 0;
};

// The rest of the stream as it is, after the `count` bytes of `buffer`
// already read.
StreamOutcome Copy(const StreamReader& read, const StreamWriter& write, std::span<std::byte> buffer,
                   std::size_t count, StreamOutcome outcome) {
  for (;;) {
    if (count > 0) {
      if (auto error = write(buffer.first(count)))
        return {StreamOutcome::End::WriteFailed, error, outcome.lookedBinary};
    }
    if (auto error = read(buffer, count))
      return {StreamOutcome::End::ReadFailed, error, outcome.lookedBinary};
    if (count == 0) return outcome;
  }
}

}  // namespace

StreamOutcome FilterStream(const StreamRules& rules, const StreamReader& read,
                           const StreamWriter& write) {
  StreamOutcome outcome;
  TabExpander expander(rules.rule, rules.tabs);
  // What is ahead: the blocks, then their expansion, which is over before
  // they go.
  std::array<Block, BlockExpansion::kMostDepth> blocks;
  const bool ahead = !rules.keep && rules.threads > 0;
  BlockExpansion expansion(
      expander, ahead,
      ahead ? std::min<std::size_t>(rules.threads - 1, ExpansionHelpers(rules.rule)) : 0);
  const std::size_t depth = std::min(expansion.Depth(), kMostDepth);
  const std::size_t blockSize =
      std::clamp(std::min(kReadAhead / depth,
                          kRoomOfAll / (depth * static_cast<std::size_t>(MaxGrowth(rules.rule)))),
                 kLeastBlock, kMostBlock);
  for (std::size_t k = 0; k < depth; ++k) {
    blocks[k].in = std::make_unique_for_overwrite<std::byte[]>(blockSize);
    if (!rules.keep)
      blocks[k].out =
          std::make_unique_for_overwrite<std::byte[]>(BlockExpansion::Room(expander, blockSize));
  }
  const std::span<std::byte> firstIn(blocks[0].in.get(), blockSize);
  if (rules.keep) return Copy(read, write, firstIn, 0, outcome);

  // The first bytes, enough to tell a binary stream, before anything is
  // written; not waited for where nothing depends on them.
  std::error_code readError;
  bool reading = true;
  Block& first = blocks[0];
  if (!rules.binary) {
    while (first.count < kBinaryCheckBytes) {
      std::size_t got = 0;
      readError = read(firstIn.subspan(first.count), got);
      if (readError || got == 0) {
        reading = false;
        break;
      }
      first.count += got;
    }
    if (LooksBinary({first.in.get(), first.count})) {
      outcome.lookedBinary = true;
      if (reading) return Copy(read, write, firstIn, first.count, outcome);
      if (auto error = write(firstIn.first(first.count)))
        return {StreamOutcome::End::WriteFailed, error, true};
      if (readError) return {StreamOutcome::End::ReadFailed, readError, true};
      return outcome;
    }
  }

  // The blocks in turn, expanded while those before them are written. A
  // read that gives less than a block says the source has nothing more for
  // now: what was read is written before the next read waits.
  std::size_t started = 0, written = 0;
  bool drain = false;
  // The language, from the name and the first bytes, before the first block.
  const auto tell = [&](const Block& block) {
    expander.SetLanguage(LanguageOf(FileNameOf(rules.name), {block.in.get(), block.count}));
  };
  if (first.count > 0) {
    tell(first);
    expansion.Start({first.in.get(), first.count}, first.out.get());
    ++started;
    drain = first.count < blockSize;
  }
  for (;;) {
    while (reading && started - written < depth && !(drain && started > written)) {
      Block& block = blocks[started % depth];
      readError = read({block.in.get(), blockSize}, block.count);
      if (readError || block.count == 0) {
        reading = false;
        break;
      }
      drain = block.count < blockSize;
      if (started == 0) tell(block);
      expansion.Start({block.in.get(), block.count}, block.out.get());
      ++started;
    }
    if (started == written) break;
    ++written;
    if (auto error = write(expansion.Take()))
      return {StreamOutcome::End::WriteFailed, error, false};
  }
  // A final incomplete unit, as it is.
  if (auto error = write({first.out.get(), expander.Finish(first.out.get())}))
    return {StreamOutcome::End::WriteFailed, error, false};
  if (readError) return {StreamOutcome::End::ReadFailed, readError, false};
  return outcome;
}

int RunFilter(const CommandLine& commandLine) {
  EditorConfig config;
  std::vector<std::string> names = commandLine.files;
  if (names.empty()) names.emplace_back("-");
  const bool quiet = commandLine.verbosity == CommandLine::Verbosity::Quiet;
  const bool verbose = commandLine.verbosity == CommandLine::Verbosity::Verbose;
  // The reading and writing on this thread; the expansion on one more and
  // the helpers, within -j N.
  const unsigned threads = commandLine.jobs != 0
                               ? commandLine.jobs - 1
                               : std::max(1u, std::thread::hardware_concurrency());
  const StreamWriter write = [](std::span<const std::byte> bytes) {
    return platform::WriteStandardOutput(bytes);
  };
  int status = 0;
  for (const std::string& name : names) {
    const bool standardInput = name == "-";
    const std::string shown = standardInput ? std::string("standard input") : QuotedName(name);
    platform::InputStream in;
    if (standardInput) {
      in = platform::InputStream::StandardInput();
    } else if (auto error = in.Open(name)) {
      Write(Stream::Error, "blankfill: cannot read " + shown + ": " + error.message() + "\n");
      status = 1;
      continue;
    }
    if (in.IsStandardOutput()) {
      // As cat refuses it: read, it would grow by what is written for as
      // long as it is read.
      Write(Stream::Error,
            "blankfill: " + shown + " is the file standard output writes to: not read\n");
      status = 1;
      continue;
    }
    const std::string& ruleName = standardInput ? commandLine.stdinName : name;
    std::string kept(ruleName.empty() ? std::string_view{} : KeptBecause(ruleName, commandLine.allFiles));
    // The rule that the project's .editorconfig gives the file of that name.
    FileRule fileRule{commandLine.rule, {}};
    if (kept.empty() && !ruleName.empty()) {
      fileRule = RuleFor(commandLine, ruleName, &config);
      kept = fileRule.kept;
    }
    if (verbose && !kept.empty())
      Write(Stream::Error, "blankfill: kept " + shown + " (" + kept + ")\n");
    const StreamRules rules{.rule = fileRule.rule,
                            .tabs = commandLine.everyTab ? DataTabs::Converted : DataTabs::Kept,
                            .name = ruleName,
                            .keep = !kept.empty(),
                            .binary = commandLine.binary,
                            .threads = threads};
    const StreamOutcome outcome = FilterStream(
        rules,
        [&in](std::span<std::byte> buffer, std::size_t& count) { return in.Read(buffer, count); },
        write);
    if (outcome.lookedBinary && !quiet)
      Write(Stream::Error,
            "blankfill: " + shown +
                " looks binary (a zero byte near its start, and no byte-order mark); "
                "copied as it is; --binary converts it too\n");
    if (outcome.end == StreamOutcome::End::WriteFailed) {
      // A reader that stopped early is told nothing: it asked for no more.
      if (!platform::IsReaderGone(outcome.error))
        Write(Stream::Error,
              "blankfill: cannot write to standard output: " + outcome.error.message() + "\n");
      return 1;
    }
    if (outcome.end == StreamOutcome::End::ReadFailed) {
      Write(Stream::Error,
            "blankfill: cannot read " + shown + ": " + outcome.error.message() + "\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace blankfill::cli
