// The filter's stream on any text read in pieces of the sizes the input
// chooses, by any rule, kept or not, with or without --binary, on the
// caller's thread or with threads ahead: its output is what the expander
// makes of the whole text at once, or the text as it is where the stream
// is kept or looks binary (LooksBinary over its first bytes), and it says
// which.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "cli/filter.h"
#include "core/encoding.h"
#include "tests/fuzz/check.h"

namespace {

// The text expanded by `rule` in one piece.
std::string Whole(const blankfill::ExpansionRule& rule, std::span<const std::byte> text) {
  blankfill::TabExpander expander(rule);
  std::string out(expander.Room(text.size()) + expander.Room(0), '\0');
  auto* to = reinterpret_cast<std::byte*>(out.data());
  std::size_t length = expander.Expand(text, to);
  length += expander.Finish(to + length);
  out.resize(length);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first three bytes choose: the rule, the flags, the pieces' sizes.
  const std::uint8_t ruleByte = data[0], flags = data[1], pieces = data[2];
  blankfill::ExpansionRule rule;
  rule.kind = (ruleByte & 1) != 0 ? blankfill::ExpansionRule::Kind::TabStops
                                  : blankfill::ExpansionRule::Kind::Spaces;
  rule.size = 1 + (ruleByte >> 1) % 16;
  rule.initial = (ruleByte & 0x80) != 0;
  if ((ruleByte & 0x40) != 0) rule = {};
  blankfill::cli::StreamRules rules{.rule = rule,
                                    .keep = (flags & 1) != 0,
                                    .binary = (flags & 2) != 0,
                                    .threads = (flags & 4) != 0 ? 3u : 0u};
  const std::span<const std::byte> text(reinterpret_cast<const std::byte*>(data + 3), size - 3);

  std::size_t at = 0, turn = 0;
  std::string out;
  const blankfill::cli::StreamOutcome outcome = blankfill::cli::FilterStream(
      rules,
      [&](std::span<std::byte> buffer, std::size_t& count) {
        // Pieces of 1 to 64 bytes in a pattern the input sets, or whole.
        const std::size_t piece =
            pieces == 0 ? buffer.size() : 1 + (pieces * 7 + turn++ * (pieces | 1)) % 64;
        count = std::min({piece, buffer.size(), text.size() - at});
        std::memcpy(buffer.data(), text.data() + at, count);
        at += count;
        return std::error_code();
      },
      [&](std::span<const std::byte> bytes) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return std::error_code();
      });
  FUZZ_CHECK(outcome.end == blankfill::cli::StreamOutcome::End::Written);
  FUZZ_CHECK(at == text.size());
  const bool asItIs = rules.keep || (!rules.binary && blankfill::LooksBinary(text));
  FUZZ_CHECK(outcome.lookedBinary == (!rules.keep && !rules.binary && blankfill::LooksBinary(text)));
  const std::string expected =
      asItIs ? std::string(reinterpret_cast<const char*>(text.data()), text.size())
             : Whole(rule, text);
  FUZZ_CHECK(out == expected);
  return 0;
}
