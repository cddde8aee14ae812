/*
 * Tests how the start of a text decides its encoding, how binary data is told from text, and how
 * tabs are expanded in units of one, two or four bytes. The expected results come from
 * ConvertedAs, which applies the plain rule to a whole text, and the faster or piecewise ways are
 * compared with it. Random texts are biased toward bytes that resemble tabs in the wrong place or
 * byte order. Generators have fixed seeds, so a failure comes back on the next run.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/tab_expand.h"
#include "tests/support/encoded_text.h"
#include "tests/support/expand_in_pieces.h"

namespace blankfill {
namespace {

using testing::ConvertedAs;
using testing::Encoded;
using testing::MarkOf;
using testing::NameOf;
using testing::Unit;

// The span only points into `text`. A temporary may be passed when the span is used up within the
// same full expression, as the calls below do.
std::span<const std::byte> Bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

constexpr Encoding kAll[] = {Encoding::Bytes,   Encoding::Utf8,    Encoding::Utf16Le,
                             Encoding::Utf16Be, Encoding::Utf32Le, Encoding::Utf32Be};

// UTF-32LE's mark FF FE 00 00 begins with UTF-16LE's FF FE, so the longer one has to be tried
// first; with only three bytes there, the shorter one wins. Heads with zero bytes are given an
// explicit length, since a plain literal would end at the first zero.
TEST(EncodingOf, TheMarkAtTheStartNamesTheEncoding) {
  const struct {
    std::string head;
    Encoding encoding;
  } cases[] = {
      {"", Encoding::Bytes},
      {"a\tb", Encoding::Bytes},
      {std::string("\xFF\xFE\x00\x00", 4), Encoding::Utf32Le},
      {std::string("\x00\x00\xFE\xFF", 4), Encoding::Utf32Be},
      {std::string("\xFF\xFE\x09\x00", 4), Encoding::Utf16Le},
      {std::string("\xFF\xFE\x00", 3), Encoding::Utf16Le},  // too short for UTF-32's
      {"\xFF\xFE", Encoding::Utf16Le},
      {"\xFE\xFF", Encoding::Utf16Be},
      {std::string("\xFE\xFF\x00\x00", 4), Encoding::Utf16Be},
      {"\xEF\xBB\xBF", Encoding::Utf8},
      {"\xEF\xBB\xBF\t", Encoding::Utf8},
      // Parts of marks, and marks not at the start.
      {"\xFF", Encoding::Bytes},
      {"\xEF\xBB", Encoding::Bytes},
      {std::string("\x00\x00\xFE", 3), Encoding::Bytes},
      {std::string("\x00\xFE\xFF", 3), Encoding::Bytes},
      {std::string("\x00\x00\xFF\xFE", 4), Encoding::Bytes},
      {" \xFF\xFE", Encoding::Bytes},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodingOf(Bytes(c.head)), c.encoding) << ::testing::PrintToString(c.head);
}

TEST(LooksBinary, AZeroByteInTheFirst8000BytesOfAFileWithoutAMark) {
  // The mark is looked at before the zero bytes: "a" in UTF-16LE is 61 00, which counts as binary
  // without a mark and as text with one. "\x7f" stands apart from "ELF" because a hex escape takes
  // in every hex digit after it, and E is one.
  const struct {
    const char* what;
    std::string head;
    bool binary;
  } cases[] = {
      {"empty", "", false},
      {"text", "a\tb\r\n\x95\x5C\xff", false},
      {"a zero byte first", std::string("\0", 1), true},
      {"a program's start", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9), true},
      {"a zero byte as the 8000th", std::string(7999, 'a') + '\0', true},
      {"a zero byte as the 8001st", std::string(8000, 'a') + '\0', false},
      {"UTF-16LE", MarkOf(Encoding::Utf16Le) + Encoded(Encoding::Utf16Le, U"a\tb"), false},
      {"UTF-16BE", MarkOf(Encoding::Utf16Be) + Encoded(Encoding::Utf16Be, U"a\tb"), false},
      {"UTF-32LE", MarkOf(Encoding::Utf32Le) + Encoded(Encoding::Utf32Le, U"a\tb"), false},
      {"UTF-32BE", MarkOf(Encoding::Utf32Be) + Encoded(Encoding::Utf32Be, U"a\tb"), false},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + std::string("\0", 1), false},
      {"UTF-16LE without a mark", Encoded(Encoding::Utf16Le, U"a\tb"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksBinary(Bytes(c.head)), c.binary) << c.what;
}

// Expands whole units with `way` into exactly the 2 * size bytes it may
// use, with guard bytes after them that must stay as they were.
using Way = std::size_t (*)(Encoding, std::span<const std::byte>, std::byte*);

std::string Expand(Way way, Encoding encoding, const std::string& in) {
  constexpr std::size_t kGuard = 64;
  // Twice the input is the worst case, a text of nothing but tabs, each becoming two spaces. The
  // guard catches a way that stores whole blocks and runs over the end, even when the count it
  // returns is right.
  std::vector<std::byte> out(2 * in.size() + kGuard, std::byte{0xA5});
  const std::size_t n = way(encoding, Bytes(in), out.data());
  for (std::size_t i = 2 * in.size(); i < out.size(); ++i)
    if (out[i] != std::byte{0xA5}) ADD_FAILURE() << "wrote past 2 * size, at " << i;
  return {reinterpret_cast<const char*>(out.data()), n};
}

// Units made mostly of the bytes that tell a tab unit from others: 0, 9,
// 0x20 and the halves of surrogates.
std::string RandomUnits(std::mt19937& random, Encoding encoding, std::size_t units, int percent) {
  // 0x0900 is a tab with its bytes swapped, and 0x2009, 0x0941, 0xD809 and 0xDC09 have a 9 in just
  // one of their bytes. A search for the byte 9, or one in the wrong byte order, would take them
  // for tabs.
  static const char32_t kUnits[] = {0x0000, 0x0009, 0x0900, 0x0909, 0x0020, 0x2009, 0x0941,
                                    0xD809, 0xDC09, 0x0041, 0x00FF, 0xFFFE, 0xFEFF, 0x000A};
  // Four-byte units in which a half looks like a tab: 0x00090000 is 00 00 09 00 in UTF-32LE, whose
  // last two bytes would be a tab in UTF-16LE.
  static const char32_t kWide[] = {0x00090000, 0x09000000, 0x00000909, 0x00010909, 0x09090909};
  std::string text;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = kUnits[random() % std::size(kUnits)];
    if (testing::UnitBytes(encoding) == 4 && random() % 3 == 0) unit = kWide[random() % std::size(kWide)];
    // `percent` is the share forced to be tabs, on top of those drawn from kUnits: at 0 some tabs
    // still occur, at 100 there is nothing else.
    if (static_cast<int>(random() % 100) < percent) unit = '\t';
    text += Unit(encoding, unit);
  }
  return text;
}

TEST(ExpandTabUnits, EveryWayAgreesWithTheRuleOnEveryLengthAndShareOfTabs) {
  struct NamedWay {
    const char* name;
    Way way;
    bool utf16Only;
  };
  std::vector<NamedWay> ways{{"ExpandTabUnits", ExpandTabUnits, false},
                             {"ByUnits", unit_expansion::ByUnits, false}};
  // Where the shuffle is not available the test still passes, having compared only the other two
  // ways.
  if (tab_expansion::ShuffleAvailable())
    ways.push_back({"ByShuffle16", unit_expansion::ByShuffle16, true});
  std::mt19937 random(5);
  for (const NamedWay& way : ways)
    for (Encoding encoding : {Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Utf32Le,
                              Encoding::Utf32Be}) {
      if (way.utf16Only && testing::UnitBytes(encoding) != 2) continue;
      for (int percent : {0, 5, 30, 100})
        for (std::size_t units = 0; units <= 40; ++units) {
          const std::string in = RandomUnits(random, encoding, units, percent);
          ASSERT_EQ(Expand(way.way, encoding, in), ConvertedAs(encoding, in))
              << way.name << ", " << NameOf(encoding) << ", " << percent << " % tabs, " << units
              << " units: " << ::testing::PrintToString(in);
        }
    }
}

std::string ExpandInPieces(const std::string& text, const std::vector<std::size_t>& cuts,
                           Encoding* decided = nullptr) {
  return testing::ExpandInPieces({}, text, cuts, decided);
}

// The default rule asks for the room it always had: twice a piece, and
// what it holds back.
TEST(TabExpander, TheDefaultRoomIsTwiceThePieceAndWhatIsHeld) {
  // Size 0 still needs 2 * kMaxHeld, since bytes held back from earlier pieces may come out,
  // expanded, with an empty one.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{128} << 10})
    EXPECT_EQ(TabExpander().Room(size), 2 * (size + TabExpander::kMaxHeld));
}

// The text in pieces of every size, cut anywhere, marks and units
// included, against the rule applied to the whole.
TEST(TabExpander, AgreesWithTheRuleWhereverThePiecesEnd) {
  std::mt19937 random(3);
  for (Encoding encoding : kAll) {
    SCOPED_TRACE(NameOf(encoding));
    // `trailing` adds up to three bytes, 09 09 00, so that most texts end in an incomplete unit,
    // which must come out as it is even though it contains 9s.
    for (std::size_t trailing = 0; trailing < 4; ++trailing)
      for (int sample = 0; sample < 40; ++sample) {
        std::string text = MarkOf(encoding) +
                           RandomUnits(random, encoding, random() % 30, 30) +
                           std::string("\t\x09\x00", trailing);
        // A text without a mark has one-byte units and cannot end in part of one, so it is drawn
        // again without the extra bytes.
        if (encoding == Encoding::Bytes) text = RandomUnits(random, encoding, random() % 30, 30);
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at <= text.size(); at += 1 + random() % 5) cuts.push_back(at);
        if (sample == 0) {  // one byte at a time
          cuts.clear();
          for (std::size_t at = 0; at <= text.size(); ++at) cuts.push_back(at);
        }
        Encoding decided = Encoding::Bytes;
        // The expected encoding is read from the text and not taken from `encoding`, as the two
        // can differ: a UTF-16LE mark followed by the random unit 0x0000 is FF FE 00 00, the mark
        // of UTF-32LE. Four bytes are enough, the length of the longest mark.
        ASSERT_EQ(ExpandInPieces(text, cuts, &decided),
                  ConvertedAs(EncodingOf(Bytes(text.substr(0, 4))), text))
            << ::testing::PrintToString(text);
        EXPECT_EQ(decided, EncodingOf(Bytes(text.substr(0, 4))));
      }
  }
}

// Texts shorter than a mark, held back whole until the end, and decided on
// what there is of them.
TEST(TabExpander, TextsShorterThanAMarkAreDecidedAtTheEnd) {
  // In FF FE 09 the 9 is half a UTF-16LE unit and stays; with 00 after it the unit is a tab and
  // becomes 20 00 20 00, two spaces in the same encoding.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\t", "  "},
      {"\t\t\t", "      "},
      {"\xFF\xFE", "\xFF\xFE"},
      {"\xFF\xFE\t", "\xFF\xFE\t"},  // a mark, then an incomplete unit
      {std::string("\xFE\xFF\0", 3), std::string("\xFE\xFF\0", 3)},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {std::string("\xFF\xFE\x09\x00", 4), std::string("\xFF\xFE\x20\x00\x20\x00", 6)},
      {std::string("\xFF\xFE\x00\x00", 4), std::string("\xFF\xFE\x00\x00", 4)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandInPieces(c.in, {}), c.out) << ::testing::PrintToString(c.in);
}

}  // namespace
}  // namespace blankfill
