#include "core/block_expansion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/conversion_job.h"
#include "core/errors.h"
#include "platform/fault_injection.h"
#include "tests/support/encoded_text.h"
#include "tests/support/recording_progress.h"
#include "tests/support/temp_dir.h"

namespace blankfill::testing {
namespace {

using ::testing::HasSubstr;
using Kind = ExpansionRule::Kind;

// Text of many lines, tabs at their starts and within, characters beyond
// ASCII here and there, `count` characters of it. Among them, U+0A05 and
// U+0100 side by side hold the bytes of a line feed across two units, in
// UTF-16LE and in UTF-32BE: a line feed looked for off the units' edges is
// found there.
std::u32string SourceText(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  static const char32_t* const kWords[] = {U"value", U"=", U"count", U"\u5B57\u6587", U"e\u0301t\u00E9",
                                           U"\U0001F600", U"{", U"}", U"\u0A05\u0100\u0A05"};
  std::u32string text;
  while (text.size() < count) {
    text.append(random() % 3, U'\t');
    for (auto w = 1 + random() % 6; w > 0; --w) {
      text += kWords[random() % std::size(kWords)];
      text += random() % 4 == 0 ? U'\t' : U' ';
    }
    text += U'\n';
  }
  text.resize(count);
  return text;
}

const ExpansionRule kRules[] = {{}, {Kind::TabStops, 8, false}, {Kind::Spaces, 3, true},
                                {Kind::TabList, 0, false, {4, 8, 12}},
                                {Kind::TabList, 5, true, {2, 7}, true}};

// Blocks of every size up to a few thousand bytes through the thread, with
// and without helpers, as many under way at once as it takes, give what one
// expander on the caller's thread gives: blocks without a line feed, blocks
// that cut a character or a UTF-16 or UTF-32 unit, and blocks whose first
// line feed ends them included.
// An expander that would keep data tabs but has no language to lex shares
// its work as one that converts every tab.
TEST(BlockExpansion, OnThreadsOfTheirOwnExpandsTheBlocksInTheirOrder) {
  for (std::size_t helpers : {0, 3})
    for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf32Be})
      for (const ExpansionRule& rule : kRules)
      for (DataTabs tabs : {DataTabs::Converted, DataTabs::Kept}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers, " + std::string(NameOf(encoding)) + " " +
                     RuleOptions(rule) + (tabs == DataTabs::Kept ? ", data tabs kept" : ""));
        const std::string text = MarkOf(encoding) + Encoded(encoding, SourceText(200'000, 3));
        const std::string expected = ConvertedBy(rule, encoding, text);
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));

        TabExpander expander(rule, tabs);
        std::string out;
        {
          std::mt19937 random(5);
          std::vector<std::vector<std::byte>> outs(BlockExpansion::kMostDepth);
          BlockExpansion expansion(expander, true, helpers);
          ASSERT_TRUE(expansion.Ahead());
          std::size_t from = 0, started = 0;
          while (expansion.Started() > 0 || from < bytes.size()) {
            // A random number of blocks started before the oldest is taken.
            for (auto more = random() % 6; from < bytes.size() && more > 0 &&
                                               expansion.Started() < expansion.Depth();
                 --more) {
              const auto in = bytes.subspan(from, std::min<std::size_t>(1 + random() % 3000, bytes.size() - from));
              from += in.size();
              std::vector<std::byte>& block = outs[started++ % outs.size()];
              block.assign(BlockExpansion::Room(expander, in.size()), std::byte{0});
              expansion.Start(in, block.data());
            }
            if (expansion.Started() == 0) continue;
            const auto written = expansion.Take();
            out.append(reinterpret_cast<const char*>(written.data()), written.size());
          }
        }
        std::vector<std::byte> last(expander.Room(0));
        out.append(reinterpret_cast<const char*>(last.data()), expander.Finish(last.data()));
        EXPECT_TRUE(out == expected);
      }
}

// Sets the size from which a pass expands on a thread of its own for the
// life of the object.
class AheadFrom {
 public:
  explicit AheadFrom(std::int64_t bytes) : kept_(ExpansionAheadFrom()) { SetExpansionAheadFrom(bytes); }
  ~AheadFrom() { SetExpansionAheadFrom(kept_); }
  AheadFrom(const AheadFrom&) = delete;
  AheadFrom& operator=(const AheadFrom&) = delete;

 private:
  std::int64_t kept_;
};

// The roads of a pass: every block on the pass's own thread, and on a
// thread of their own (for small files too).
constexpr std::int64_t kRoads[] = {std::int64_t{1} << 62, 0};

const char* RoadName(std::int64_t aheadFrom) { return aheadFrom == 0 ? "ahead" : "serial"; }

// What a whole job does to its files, as the crash-state model sees it: each
// operation's kind, file (by the order the job first names it in, since
// temporary names are random), place and bytes, in their order.
std::vector<std::string> JobOperations(const std::string& content, const ExpansionRule& rule) {
  TempDir dir;
  WriteFile(dir / "f.txt", content);
  SetMtime(dir / "f.txt", {1'702'203'336, 0});  // which the record names
  std::vector<std::string> seen;
  std::map<std::string, std::size_t> names;
  const auto name = [&](std::string_view path) {
    return std::to_string(names.emplace(std::string(path), names.size()).first->second);
  };
  platform::SetOperationObserver([&](const platform::Operation& operation) {
    seen.push_back(std::to_string(static_cast<int>(operation.kind)) + " " + name(operation.path) +
                   " " + name(operation.newPath) + " " +
                   std::to_string(operation.handle) + " " + std::to_string(operation.offset) + " " +
                   std::to_string(operation.length) + " " +
                   std::string(reinterpret_cast<const char*>(operation.data.data()),
                               operation.data.size()));
  });
  ConversionJob job;
  RecordingProgress progress;
  PrepareJob(job, dir / "f.txt", rule);
  RunPass(job, progress);
  platform::SetOperationObserver({});
  EXPECT_TRUE(ReadFile(dir / "f.txt") == ConvertedBy(rule, EncodingOf(std::as_bytes(std::span(content.data(), content.size()))), content));
  return seen;
}

// A pass that expands on a thread of its own changes its files by the very
// operations, in the very order, of one that does not: the states that a
// crash or a power loss can leave are the same. Sixteen blocks and more,
// so that every block of the thread's is used more than once.
TEST(BlockExpansion, APassAheadMakesTheSameOperationsAsOneWithout) {
  for (Encoding encoding : {Encoding::Bytes, Encoding::Utf16Be})
    for (const ExpansionRule& rule : kRules) {
      SCOPED_TRACE(std::string(NameOf(encoding)) + " " + RuleOptions(rule));
      const std::string content = MarkOf(encoding) + Encoded(encoding, SourceText(1'100'000 / UnitBytes(encoding), 7));
      std::vector<std::string> serial, ahead;
      {
        AheadFrom road(kRoads[0]);
        serial = JobOperations(content, rule);
      }
      {
        AheadFrom road(kRoads[1]);
        ahead = JobOperations(content, rule);
      }
      ASSERT_GT(serial.size(), 16u);
      ASSERT_EQ(serial.size(), ahead.size());
      for (std::size_t k = 0; k < serial.size(); ++k)
        ASSERT_TRUE(serial[k] == ahead[k]) << "operation " << k << ": " << serial[k].substr(0, 60)
                                           << " against " << ahead[k].substr(0, 60);
    }
}

// A read or a write that fails midway, with blocks read and expanded
// ahead of it: the pass fails with the failed call's words, the file is
// left as a pass without the thread leaves it (all that was read before a
// failed read written, nothing after a failed write), the backup and its
// record are kept, and choosing the file again finishes it.
TEST(BlockExpansion, AFailureMidwayLeavesWhatAPassWithoutTheThreadLeaves) {
  const ExpansionRule rule{Kind::TabStops, 4, false};
  const std::string content = Encoded(Encoding::Bytes, SourceText(1'500'000, 9));
  for (const char* operation : {kReadCall, kWriteCall})
    for (std::int64_t n : {1, 2, 3, 9, 11}) {
      SCOPED_TRACE(std::string(operation) + " " + std::to_string(n) + " fails");
      std::string left[2];
      for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(RoadName(kRoads[road]));
        AheadFrom ahead(kRoads[road]);
        TempDir dir;
        WriteFile(dir / "f.txt", content);
        ConversionJob job;
        PrepareJob(job, dir / "f.txt", rule);
        // The record is written first; the blocks' writes come after.
        platform::FailAt(std::string(operation) == kWriteCall ? n + 1 : n, operation);
        RecordingProgress progress;
        std::string message;
        try {
          RunPass(job, progress);
        } catch (const EFileError& error) {
          message = error.what();
        }
        platform::FailAt(0);
        EXPECT_THAT(message, HasSubstr(std::string(operation) == kReadCall ? "Reading the backup"
                                                                           : "Writing"));
        EXPECT_THAT(message, HasSubstr("failed: Input/output error"));
        left[road] = ReadFile(dir / "f.txt");
        EXPECT_TRUE(ReadFile(dir / "f.bak") == content);
        EXPECT_TRUE(Exists(dir / ".f.bak.blankfill-unfinished"));

        ConversionJob again;
        PrepareJob(again, dir / "f.txt");
        EXPECT_TRUE(again.Unfinished);
        RunPass(again, progress);
        EXPECT_TRUE(ReadFile(dir / "f.txt") == ConvertedBy(rule, Encoding::Bytes, content));
        EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
      }
      EXPECT_TRUE(left[0] == left[1]) << "the roads left " << left[0].size() << " and "
                                      << left[1].size() << " bytes";
    }
}

}  // namespace
}  // namespace blankfill::testing
