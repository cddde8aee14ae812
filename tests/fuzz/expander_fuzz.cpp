// The streaming expander against a plain reference: any text, behind each
// byte-order mark and behind none, cut into pieces of the sizes the input
// chooses, comes out of TabExpander as the reference writes it, one code
// unit at a time. Each way of expanding whole units is held against the
// reference too. So is every kind of rule, against the reference that
// decodes the whole text at once (tests/support/encoded_text.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/column_expand.h"
#include "core/encoding.h"
#include "core/tab_expand.h"
#include "tests/fuzz/check.h"
#include "tests/support/encoded_text.h"

namespace {

using blankfill::Encoding;
using Bytes = std::vector<std::byte>;

Bytes BytesOf(std::initializer_list<int> values) {
  Bytes bytes;
  for (const int value : values) bytes.push_back(static_cast<std::byte>(value));
  return bytes;
}

struct Mark {
  Bytes bytes;
  Encoding encoding;
  std::size_t unit;
  bool bigEndian;
};

// The marks, the longer UTF-32LE one before UTF-16LE's, which begins it.
const std::vector<Mark>& Marks() {
  static const std::vector<Mark> marks = {
      {BytesOf({0xFF, 0xFE, 0x00, 0x00}), Encoding::Utf32Le, 4, false},
      {BytesOf({0x00, 0x00, 0xFE, 0xFF}), Encoding::Utf32Be, 4, true},
      {BytesOf({0xFF, 0xFE}), Encoding::Utf16Le, 2, false},
      {BytesOf({0xFE, 0xFF}), Encoding::Utf16Be, 2, true},
      {BytesOf({0xEF, 0xBB, 0xBF}), Encoding::Utf8, 1, false},
  };
  return marks;
}

Mark MarkOf(std::span<const std::byte> text) {
  for (const Mark& mark : Marks())
    if (text.size() >= mark.bytes.size() && std::equal(mark.bytes.begin(), mark.bytes.end(), text.begin()))
      return mark;
  return {{}, Encoding::Bytes, 1, false};
}

// One unit of `size` bytes holding `character` in the given byte order.
Bytes UnitOf(char character, std::size_t size, bool bigEndian) {
  Bytes unit(size, std::byte{0});
  unit[bigEndian ? size - 1 : 0] = static_cast<std::byte>(character);
  return unit;
}

// Unit by unit: a tab unit becomes two space units, every other unit and a
// final incomplete one stay as they are.
Bytes Reference(std::span<const std::byte> text, std::size_t unit, bool bigEndian) {
  const Bytes tab = UnitOf('\t', unit, bigEndian);
  const Bytes space = UnitOf(' ', unit, bigEndian);
  Bytes out;
  std::size_t i = 0;
  for (; i + unit <= text.size(); i += unit) {
    const auto piece = text.subspan(i, unit);
    if (std::equal(piece.begin(), piece.end(), tab.begin())) {
      out.insert(out.end(), space.begin(), space.end());
      out.insert(out.end(), space.begin(), space.end());
    } else {
      out.insert(out.end(), piece.begin(), piece.end());
    }
  }
  out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i), text.end());
  return out;
}

// Each output buffer is exactly as large as its contract asks, so that a
// write beyond it is a heap overflow.
Bytes Streamed(std::span<const std::byte> text, const std::vector<std::size_t>& pieces,
               Encoding& encoding, const blankfill::ExpansionRule& rule = {}) {
  blankfill::TabExpander expander(rule);
  Bytes out;
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size(); ++n) {
    const std::size_t size = std::min(pieces[n % pieces.size()], text.size() - at);
    Bytes buffer(expander.Room(size));
    const std::size_t written = expander.Expand(text.subspan(at, size), buffer.data());
    FUZZ_CHECK(written <= buffer.size());
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
    at += size;
  }
  Bytes buffer(expander.Room(0));
  const std::size_t written = expander.Finish(buffer.data());
  FUZZ_CHECK(written <= buffer.size());
  out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
  encoding = expander.encoding();
  return out;
}

using Way = std::size_t (*)(Encoding, std::span<const std::byte>, std::byte*);

// A way over the text's whole units, its final incomplete unit appended.
Bytes Whole(Way way, Encoding encoding, std::span<const std::byte> text, std::size_t unit) {
  const std::size_t whole = text.size() - text.size() % unit;
  Bytes out(2 * whole);
  out.resize(way(encoding, text.first(whole), out.data()));
  out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(whole), text.end());
  return out;
}

std::size_t ExpandTabs(Encoding, std::span<const std::byte> in, std::byte* out) {
  return blankfill::ExpandTabs(in, out);
}
std::size_t ByRuns(Encoding, std::span<const std::byte> in, std::byte* out) {
  return blankfill::tab_expansion::ByRuns(in, out);
}
std::size_t ByShuffle(Encoding, std::span<const std::byte> in, std::byte* out) {
  return blankfill::tab_expansion::ByShuffle(in, out);
}

using RuleWay = std::size_t (*)(const blankfill::ExpansionRule&, Encoding, blankfill::LineState&,
                                std::span<const std::byte>, std::byte*);

// A way of a rule over the text's whole units in the input's pieces (each
// cut back to whole units), the line's state carried, each buffer exactly
// its room; the final incomplete unit appended.
Bytes WholeByRule(RuleWay way, const blankfill::ExpansionRule& rule, Encoding encoding,
                  std::span<const std::byte> text, std::size_t unit,
                  const std::vector<std::size_t>& pieces) {
  const std::size_t whole = text.size() - text.size() % unit;
  blankfill::LineState state;
  Bytes out;
  std::size_t at = 0;
  for (std::size_t n = 0; at < whole; ++n) {
    std::size_t size = std::min(pieces[n % pieces.size()], whole - at);
    size -= size % unit;
    if (size == 0 && pieces[n % pieces.size()] != 0) size = unit;
    Bytes buffer(static_cast<std::size_t>(blankfill::MaxGrowth(rule)) * size +
                 blankfill::kRuleSlack);
    const std::size_t written = way(rule, encoding, state, text.subspan(at, size), buffer.data());
    FUZZ_CHECK(written <= buffer.size());
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
    at += size;
  }
  out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(whole), text.end());
  return out;
}

// Every kind of rule, streamed and by each way, as the decoding reference
// writes it.
void CheckRules(std::span<const std::byte> text, const std::vector<std::size_t>& pieces,
                const Mark& mark) {
  using Kind = blankfill::ExpansionRule::Kind;
  static const blankfill::ExpansionRule kRules[] = {
      {Kind::Spaces, 3, false}, {Kind::Spaces, 2, true},  {Kind::TabStops, 1, false},
      {Kind::TabStops, 4, false}, {Kind::TabStops, 8, true}, {Kind::TabStops, 64, false},
      {Kind::TabList, 0, false, {4, 8, 12}}, {Kind::TabList, 3, false, {1, 5}},
      {Kind::TabList, 64, true, {64}, true},
      // Columns counted in characters (reStructuredText's rule).
      {Kind::TabStops, 8, false, {}, false, {}, true}, {Kind::TabList, 4, true, {2, 5}, false, {}, true},
  };
  const std::string content(reinterpret_cast<const char*>(text.data()), text.size());
  std::vector<RuleWay> ways = {blankfill::ExpandByRule, blankfill::rule_expansion::ByUnits};
  if (blankfill::tab_expansion::ShuffleAvailable())
    ways.push_back(blankfill::rule_expansion::ByVectors);
  for (const auto& rule : kRules) {
    const std::string reference = blankfill::testing::ConvertedBy(rule, mark.encoding, content);
    const Bytes expected(reinterpret_cast<const std::byte*>(reference.data()),
                         reinterpret_cast<const std::byte*>(reference.data()) + reference.size());
    Encoding encoding{};
    FUZZ_CHECK(Streamed(text, pieces, encoding, rule) == expected);
    for (const RuleWay way : ways)
      FUZZ_CHECK(WholeByRule(way, rule, mark.encoding, text, mark.unit, pieces) == expected);
  }
}

void Check(std::span<const std::byte> text, const std::vector<std::size_t>& pieces) {
  const Mark mark = MarkOf(text);
  const Bytes expected = Reference(text, mark.unit, mark.bigEndian);

  Encoding encoding{};
  FUZZ_CHECK(Streamed(text, pieces, encoding) == expected);
  FUZZ_CHECK(encoding == mark.encoding);

  const bool shuffle = blankfill::tab_expansion::ShuffleAvailable();
  std::vector<Way> ways = {blankfill::ExpandTabUnits, blankfill::unit_expansion::ByUnits};
  if (mark.unit == 1) {
    ways.push_back(ExpandTabs);
    ways.push_back(ByRuns);
    if (shuffle) ways.push_back(ByShuffle);
  }
  if (mark.unit == 2 && shuffle) ways.push_back(blankfill::unit_expansion::ByShuffle16);
  for (const Way way : ways) FUZZ_CHECK(Whole(way, mark.encoding, text, mark.unit) == expected);

  CheckRules(text, pieces, mark);
}

}  // namespace

// The input: one byte that counts the piece sizes (1 to 8), the sizes (0 to
// 64 bytes; 0 feeds an empty piece; a cycle of zeros is one whole piece),
// then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 8 + 1, size - 1);
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < count; ++i) pieces.push_back(data[1 + i] % 65);
  const auto body = std::as_bytes(std::span(data + 1 + count, size - 1 - count));
  if (std::all_of(pieces.begin(), pieces.end(), [](std::size_t piece) { return piece == 0; })) {
    pieces.push_back(std::max<std::size_t>(body.size(), 1));
  }

  Check(body, pieces);
  for (const Mark& mark : Marks()) {
    Bytes text = mark.bytes;
    text.insert(text.end(), body.begin(), body.end());
    Check(text, pieces);
  }
  return 0;
}
