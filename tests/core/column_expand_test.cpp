#include "core/column_expand.h"

#include <utf8proc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/tab_expand.h"
#include "tests/support/encoded_text.h"
#include "tests/support/expand_in_pieces.h"
#include "tests/support/temp_dir.h"

namespace blankfill {
namespace {

using testing::ConvertedBy;
using testing::ExpandInPieces;
using testing::Encoded;
using testing::MarkOf;
using testing::NameOf;
using Kind = ExpansionRule::Kind;

std::span<const std::byte> Bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

std::string Whole(const ExpansionRule& rule, const std::string& text) {
  return ExpandInPieces(rule, text, {});
}

// Every way of cutting `text` in two, and byte by byte, gives what the
// whole gives.
void ExpectSameWhereverCut(const ExpansionRule& rule, const std::string& text,
                           const std::string& expected) {
  std::vector<std::size_t> every;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    every.push_back(at);
    ASSERT_EQ(ExpandInPieces(rule, text, {at}), expected)
        << "cut at " << at << ": " << ::testing::PrintToString(text);
  }
  ASSERT_EQ(ExpandInPieces(rule, text, every), expected)
      << "byte by byte: " << ::testing::PrintToString(text);
}

using Way = std::size_t (*)(const ExpansionRule&, Encoding, LineState&,
                            std::span<const std::byte>, std::byte*);
struct NamedWay {
  const char* name;
  Way way;
};

// Every way that can run on this machine; the vectors need SSSE3.
std::vector<NamedWay> Ways() {
  std::vector<NamedWay> ways{{"ByUnits", rule_expansion::ByUnits}};
  if (tab_expansion::ShuffleAvailable()) ways.push_back({"ByVectors", rule_expansion::ByVectors});
  return ways;
}

// `text` through `way` in pieces of whole units that end at `cuts`, the
// line's state carried, each piece with exactly its room and guard bytes.
std::string WayInPieces(Way way, const ExpansionRule& rule, Encoding encoding,
                        const std::string& text, std::vector<std::size_t> cuts) {
  const std::size_t whole = text.size() / testing::UnitBytes(encoding) * testing::UnitBytes(encoding);
  cuts.push_back(whole);
  LineState state;
  std::string out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    if (cut < from) continue;
    const std::size_t size = cut - from;
    const std::size_t room = static_cast<std::size_t>(MaxGrowth(rule)) * size + kRuleSlack;
    std::vector<std::byte> buffer(room + 32, std::byte{0xA5});
    const std::size_t n = way(rule, encoding, state, Bytes(text).subspan(from, size), buffer.data());
    for (std::size_t i = room; i < buffer.size(); ++i)
      if (buffer[i] != std::byte{0xA5}) ADD_FAILURE() << "wrote past its room, at " << i;
    out.append(reinterpret_cast<const char*>(buffer.data()), n);
    from = cut;
  }
  return out + text.substr(whole);
}

std::string Utf8(char32_t c) { return Encoded(Encoding::Utf8, std::u32string(1, c)); }

// The rule of `expand -t TEXT`, `-i` where `initial`.
ExpansionRule Stops(const std::string& text, bool initial = false) {
  std::string problem;
  auto rule = ParseTabStops(text, problem);
  EXPECT_TRUE(rule.has_value()) << text << ": " << problem;
  if (!rule) return {};
  rule->initial = initial;
  return *rule;
}

// `rule` with its columns counted in characters.
ExpansionRule ByCharacters(ExpansionRule rule) {
  rule.characters = true;
  return rule;
}

// The widths come from utf8proc, class by class; only the controls, which
// it gives 0, take 1 here, as `expand` counts them.
TEST(CharWidth, TakesEachClassFromTheLibrary) {
  const struct {
    const char* what;
    std::vector<char32_t> characters;
    int width;
  } classes[] = {
      {"East Asian wide", {U'字', U'가', U'あ', U'😀'}, 2},
      {"fullwidth", {U'Ａ', U'！'}, 2},
      {"combining", {0x0301, 0x0308, 0x20DD}, 0},
      {"zero-width", {0x200B, 0x200D}, 0},
      {"variation selectors", {0xFE0F, 0xE0100}, 0},
      {"narrow", {U'a', U'é', U'ж', U'€'}, 1},
  };
  for (const auto& c : classes)
    for (char32_t character : c.characters) {
      const auto code = static_cast<utf8proc_int32_t>(character);
      EXPECT_EQ(CharWidth(character), utf8proc_charwidth(code)) << c.what << " U+" << std::hex << code;
      EXPECT_EQ(CharWidth(character), c.width) << c.what << " U+" << std::hex << code
                                                << ", by the library's data";
    }
  for (char32_t control : {0x00u, 0x0Cu, 0x0Du, 0x1Bu, 0x7Fu, 0x85u, 0x9Fu}) {
    EXPECT_EQ(utf8proc_charwidth(static_cast<utf8proc_int32_t>(control)), 0);
    EXPECT_EQ(CharWidth(control), 1) << "U+" << std::hex << static_cast<unsigned>(control);
  }
  for (char32_t none : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) EXPECT_EQ(CharWidth(none), 1);
}

// A tab at every column of a stop, after characters of each width, as a
// person sees it: the spaces up to the next stop.
TEST(ExpandByRule, TabStopsGoToTheNextStopAfterEachKindOfCharacter) {
  const struct {
    const char* what;
    std::string spelled;
    int width;
  } kinds[] = {
      {"ASCII", "a", 1},
      {"two-byte é", Utf8(U'é'), utf8proc_charwidth(U'é')},
      {"wide 字", Utf8(U'字'), utf8proc_charwidth(U'字')},
      {"emoji", Utf8(U'😀'), utf8proc_charwidth(U'😀')},
      {"e and a combining acute", "e" + Utf8(0x0301), 1 + utf8proc_charwidth(0x0301)},
      {"zero-width space", Utf8(0x200B), utf8proc_charwidth(0x200B)},
      {"x and a variation selector", "x" + Utf8(0xFE0F), 1 + utf8proc_charwidth(0xFE0F)},
      {"invalid byte FF", "\xFF", 1},
      {"lone continuation byte", "\x80", 1},
      {"lead byte without its rest", "\xE5", 1},
      {"overlong C0 AF", "\xC0\xAF", 2},
      {"surrogate spelled in UTF-8", "\xED\xA0\x80", 3},
      {"a carriage return alone", "\r", 1},
      {"a form feed", "\f", 1},
      {"an escape", "\x1B", 1},
  };
  for (int size : {1, 4, 8}) {
    const ExpansionRule rule{Kind::TabStops, size, false};
    for (const auto& kind : kinds)
      for (int count = 0; count <= 2 * size + 1; ++count) {
        SCOPED_TRACE(std::string(kind.what) + " x " + std::to_string(count) + ", stops every " +
                     std::to_string(size));
        std::string text, prefix;
        for (int i = 0; i < count; ++i) prefix += kind.spelled;
        const int column = count * kind.width;
        text = prefix + "\t|";
        const std::string expected = prefix + std::string(size - column % size, ' ') + "|";
        EXPECT_EQ(Whole(rule, text), expected);
        ExpectSameWhereverCut(rule, "ab\n" + text + "\n" + text, "ab\n" + expected + "\n" + expected);
      }
  }
}

// Under a rule that counts characters, as docutils does (Python's
// str.expandtabs), each character is one column whatever its width: a
// wide one, an emoji, a combining mark, a zero-width one and a backspace
// too; a byte that is no UTF-8 is one as under widths. The same text by
// widths goes to another stop wherever the two counts part.
TEST(ExpandByRule, CharactersCountOneColumnEach) {
  const struct {
    const char* what;
    std::string spelled;
    int characters;
  } kinds[] = {
      {"ASCII", "a", 1},
      {"two-byte é", Utf8(U'é'), 1},
      {"wide 字", Utf8(U'字'), 1},
      {"fullwidth Ａ", Utf8(U'Ａ'), 1},
      {"emoji", Utf8(U'😀'), 1},
      {"e and a combining acute", "e" + Utf8(0x0301), 2},
      {"zero-width space", Utf8(0x200B), 1},
      {"x and a variation selector", "x" + Utf8(0xFE0F), 2},
      {"a backspace", "\b", 1},
      {"a form feed", "\f", 1},
      {"invalid byte FF", "\xFF", 1},
      {"lead byte without its rest", "\xE5", 1},
      {"surrogate spelled in UTF-8", "\xED\xA0\x80", 3},
  };
  for (int size : {4, 8}) {
    const ExpansionRule rule = ByCharacters({Kind::TabStops, size, false});
    for (const auto& kind : kinds)
      for (int count = 0; count <= 2 * size + 1; ++count) {
        SCOPED_TRACE(std::string(kind.what) + " x " + std::to_string(count) + ", stops every " +
                     std::to_string(size));
        std::string prefix;
        for (int i = 0; i < count; ++i) prefix += kind.spelled;
        const int column = count * kind.characters;
        const std::string text = prefix + "\t|";
        const std::string expected = prefix + std::string(size - column % size, ' ') + "|";
        EXPECT_EQ(Whole(rule, text), expected);
        ExpectSameWhereverCut(rule, "ab\n" + text + "\n" + text, "ab\n" + expected + "\n" + expected);
      }
  }
  // A row of a table in Chinese, by characters and by widths: 2 characters
  // that are 4 columns wide.
  const std::string row = Utf8(U'模') + Utf8(U'式') + "\t=static\n";
  EXPECT_EQ(Whole(ByCharacters({Kind::TabStops, 8, false}), row),
            Utf8(U'模') + Utf8(U'式') + "      =static\n");
  EXPECT_EQ(Whole({Kind::TabStops, 8, false}, row), Utf8(U'模') + Utf8(U'式') + "    =static\n");
  // UTF-16 and UTF-32: a pair of surrogates is one character, cut or not.
  for (Encoding encoding : {Encoding::Utf16Le, Encoding::Utf32Be}) {
    SCOPED_TRACE(NameOf(encoding));
    const std::string text = Encoded(encoding, U"😀字\u0301\t|");
    EXPECT_EQ(ConvertedBy(ByCharacters({Kind::TabStops, 8, false}), encoding, text),
              Encoded(encoding, U"😀字\u0301     |"));
    for (const auto& way : Ways())
      EXPECT_EQ(WayInPieces(way.way, ByCharacters({Kind::TabStops, 8, false}), encoding, text,
                            {testing::UnitBytes(encoding)}),
                Encoded(encoding, U"😀字\u0301     |"))
          << way.name;
  }
}

TEST(ExpandByRule, LinesAndControlsMoveTheColumnAsExpandDoes) {
  const ExpansionRule stops4{Kind::TabStops, 4, false};
  const struct {
    std::string in, out;
  } cases[] = {
      {"abc\n\tx", "abc\n    x"},             // a line feed starts at column 0
      {"abc\r\n\tx", "abc\r\n    x"},         // so does a CR LF
      {"ab\r\tx", "ab\r x"},                   // a carriage return alone does not
      {"abc\f\tx", "abc\f    x"},             // nor does a form feed
      {"abc\b\tx", "abc\b  x"},               // a backspace takes one column back
      {"\b\b\tx", "\b\b    x"},               // never before the first
      {"a\tb\tc", "a   b   c"},
      {"\t\t", "        "},
      {"\xEF\xBB\xBF\tx", "\xEF\xBB\xBF    x"},  // the mark takes no column
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Whole(stops4, c.in), c.out) << ::testing::PrintToString(c.in);
    ExpectSameWhereverCut(stops4, c.in, c.out);
  }
}

// A tab list by the width people see: up to each stop, then as the list
// ends; the same in UTF-8 and UTF-16, wherever the text is cut.
TEST(ExpandByRule, TabListsGoToTheNextStopByDisplayWidth) {
  const std::u32string spaces13(13, U' ');
  const struct {
    const char* list;
    std::u32string in, out;
  } cases[] = {
      {"4,8,12", U"\t\t\t\tx", spaces13 + U"x"},  // one space past the last
      {"4,8,12", U"字\tx", U"字  x"},
      {"4,8,12", U"字字\tx", U"字字    x"},  // at a stop: the next
      {"4,8,12", U"e\u0301\tx", U"e\u0301   x"},
      {"4,8,12", U"abcdefghijkl😀\tx", U"abcdefghijkl😀 x"},
      {"4,8,12", U"abcde\b\b\tx", U"abcde\b\b x"},
      {"4,/8", U"字字字\t\tx", U"字字字  " + std::u32string(8, U' ') + U"x"},
      {"3,+5", U"\t\t\t字\tx", spaces13 + U"字   x"},
  };
  for (const auto& c : cases)
    for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16Be}) {
      const ExpansionRule rule = Stops(c.list);
      SCOPED_TRACE(std::string("-t ") + c.list + ", " + NameOf(encoding) + ": " +
                   ::testing::PrintToString(Encoded(Encoding::Utf8, c.in)));
      const std::string in = MarkOf(encoding) + Encoded(encoding, U"ab\n" + c.in);
      const std::string out = MarkOf(encoding) + Encoded(encoding, U"ab\n" + c.out);
      EXPECT_EQ(Whole(rule, in), out);
      ExpectSameWhereverCut(rule, in, out);
    }
}

TEST(ExpandByRule, InitialConvertsOnlyTheLeadingBlanks) {
  const struct {
    ExpansionRule rule;
    std::string in, out;
  } cases[] = {
      {{Kind::Spaces, 4, true}, "\tx\ty\n \t z\t", "    x\ty\n      z\t"},
      {{Kind::TabStops, 4, true}, "  \t\tx\ty\n\t", "        x\ty\n    "},
      {{Kind::TabStops, 8, true}, "\xE5\xAD\x97\tx", "\xE5\xAD\x97\tx"},
      {{Kind::TabStops, 4, true}, "\r\n\tx\r\tx", "\r\n    x\r\tx"},
      {{Kind::Spaces, 1, true}, "\f\tx", "\f\tx"},  // a form feed is no blank
      {{Kind::Spaces, 2, false}, "\tx\ty", "  x  y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Whole(c.rule, c.in), c.out) << ::testing::PrintToString(c.in);
    ExpectSameWhereverCut(c.rule, c.in, c.out);
  }
}

// Random texts of every kind of character, in every encoding, by every
// kind of rule, in pieces of random sizes: the same as the plain reference
// (encoded_text.h), which decodes the whole text at once.
TEST(ExpandByRule, AgreesWithTheDecodedReferenceInEveryEncoding) {
  const std::vector<char32_t> palette = {
      U'a', U' ', U'\t', U'\t', U'\t', U'\n', U'\r', U'\b', U'\f', U'é', 0x0301, U'字',
      U'😀', 0x200B, 0xFE0F, 0xFF21, U'z', U'\t', U' '};
  const std::vector<std::string> invalidUtf8 = {"\xFF", "\x80", "\xE5\xAD", "\xF0\x9F", "\xC0"};
  const std::vector<char32_t> invalidUnits16 = {0xD800, 0xDC00, 0xDBFF};
  const std::vector<char32_t> invalidUnits32 = {0xD800, 0x110000, 0xFFFFFFFF};
  const ExpansionRule rules[] = {
      {}, {Kind::Spaces, 1, false}, {Kind::Spaces, 3, false}, {Kind::Spaces, 2, true},
      {Kind::TabStops, 1, false}, {Kind::TabStops, 3, false}, {Kind::TabStops, 8, false},
      {Kind::TabStops, 64, false}, {Kind::TabStops, 4, true}, {Kind::Spaces, 64, true},
      Stops("4,8,12"), Stops("1,2,3,5,8"), Stops("3,/4"), Stops("5,+3"), Stops("2,4,66,+64"),
      Stops("4,6,+8", true), ByCharacters({Kind::TabStops, 8, false}),
      ByCharacters({Kind::TabStops, 3, true}), ByCharacters(Stops("4,8,12")),
      ByCharacters(Stops("3,/4")),
  };
  std::mt19937 random(16);
  for (Encoding encoding : {Encoding::Bytes, Encoding::Utf8, Encoding::Utf16Le,
                            Encoding::Utf16Be, Encoding::Utf32Le, Encoding::Utf32Be}) {
    SCOPED_TRACE(NameOf(encoding));
    const std::size_t unit = testing::UnitBytes(encoding);
    for (const ExpansionRule& rule : rules)
      for (int sample = 0; sample < 60; ++sample) {
        std::string text = MarkOf(encoding);
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) {
          if (random() % 10 == 0) {  // something that is no character
            if (unit == 1)
              text += invalidUtf8[random() % invalidUtf8.size()];
            else
              text += testing::Unit(encoding, (unit == 2 ? invalidUnits16 : invalidUnits32)
                                                  [random() % 3]);
          } else {
            text += Encoded(encoding, std::u32string(1, palette[random() % palette.size()]));
          }
        }
        text.append(random() % unit, '\t');  // a final incomplete unit
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at <= text.size(); at += random() % 9) cuts.push_back(at);
        const std::string expected = ConvertedBy(rule, encoding, text);
        ASSERT_EQ(ExpandInPieces(rule, text, cuts), expected)
            << RuleOptions(rule) << ": " << ::testing::PrintToString(text);
        // Each way alone, in pieces of whole units, after the mark.
        for (const auto& way : Ways()) {
          std::vector<std::size_t> unitCuts;
          for (std::size_t at : cuts) unitCuts.push_back(at / unit * unit);
          ASSERT_EQ(WayInPieces(way.way, rule, encoding, text, unitCuts), expected)
              << way.name << ", " << RuleOptions(rule) << ": " << ::testing::PrintToString(text);
        }
      }
  }
}

// Long lines, over many 64-byte windows, of every kind of character, with
// backspaces that meet column 0 after a tab and spans beyond ASCII that
// begin in one window and end in the next: the same as the reference, by
// every way, whole and in pieces.
TEST(ExpandByRule, AgreesWithTheReferenceOnLongLines) {
  const std::vector<std::u32string> palette = {
      U"a", U"abcdefgh", U"        ", U"\t", U"\t\t", U"\b", U"\b\b\b\b\b\b\b\b\b", U"é", U"字",
      U"😀", U"e\u0301", U"\u200B", U"Ａ", U"\r", U"\n"};
  const ExpansionRule rules[] = {
      {Kind::TabStops, 8, false}, {Kind::TabStops, 3, false}, {Kind::TabStops, 1, false},
      {Kind::TabStops, 32, false}, {Kind::TabStops, 8, true}, {Kind::Spaces, 5, true},
      Stops("4,8,12"), Stops("8,16,24,32,40,48,56,64,72,80,88,96,104,112,120,128"),
      Stops("5,/8"), Stops("7,10,+6"), Stops("2,9,/3", true),
      ByCharacters({Kind::TabStops, 8, false}), ByCharacters(Stops("7,10,+6"))};
  std::mt19937 random(19);
  for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be}) {
    SCOPED_TRACE(NameOf(encoding));
    const std::size_t unit = testing::UnitBytes(encoding);
    for (const ExpansionRule& rule : rules)
      for (int sample = 0; sample < 30; ++sample) {
        std::u32string characters;
        const int length = 20 + static_cast<int>(random() % 200);
        // Lines feeds are rare: most lines span several windows.
        for (int i = 0; i < length; ++i) characters += palette[random() % (palette.size() - (random() % 8 != 0))];
        std::string text = MarkOf(encoding) + Encoded(encoding, characters);
        if (encoding == Encoding::Utf8 && random() % 2 == 0) text += "\xE5\xAD\t\xFF\x80\t";
        const std::string expected = ConvertedBy(rule, encoding, text);
        std::vector<std::size_t> cuts;
        for (std::size_t at = random() % 150; at <= text.size(); at += 1 + random() % 150)
          cuts.push_back(at);
        ASSERT_EQ(ExpandInPieces(rule, text, {}), expected)
            << RuleOptions(rule) << ": " << ::testing::PrintToString(text);
        ASSERT_EQ(ExpandInPieces(rule, text, cuts), expected)
            << RuleOptions(rule) << ", in pieces: " << ::testing::PrintToString(text);
        for (const auto& way : Ways()) {
          std::vector<std::size_t> unitCuts;
          for (std::size_t at : cuts) unitCuts.push_back(at / unit * unit);
          ASSERT_EQ(WayInPieces(way.way, rule, encoding, text, {}), expected)
              << way.name << ", " << RuleOptions(rule) << ": " << ::testing::PrintToString(text);
          ASSERT_EQ(WayInPieces(way.way, rule, encoding, text, unitCuts), expected)
              << way.name << ", " << RuleOptions(rule) << ", in pieces: "
              << ::testing::PrintToString(text);
        }
      }
  }
}

#ifndef _WIN32
// The command's output of `text`: `expand` runs on a real file, in the C
// locale, in which it counts one column a byte.
std::string ExpandCommand(const std::string& options, const std::string& text) {
  testing::TempDir dir;
  testing::WriteFile(dir / "in.txt", text);
  const std::string command = "LC_ALL=C expand " + options + " '" + (dir / "in.txt") + "' > '" +
                              (dir / "out.txt") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return testing::ReadFile(dir / "out.txt");
}

// On ASCII text, tab stops, tab lists and leading blanks give the very
// bytes that `expand -t N`, `expand -t LIST` and `expand -i` give,
// controls and line ends included: tabs before, at and past a list's last
// stop, at a stop's very column, after backspaces, on short lines and on
// lines far longer than the list.
TEST(ExpandByRule, GivesTheBytesOfExpandOnAsciiText) {
  const std::string palette[] = {"a",  "bc", " ",  "  ", "\t", "\t", "\t\t", "\n", "\r\n",
                                 "\r", "\b", "\f", "\v", "\x1B", "\x7F", "=", "// x",
                                 "\b\b\b\b\b", "abcdefghijklmnopqrstuvwxyz0123456789"};
  std::mt19937 random(8);
  std::string text;
  while (text.size() < 300'000) {
    text += palette[random() % std::size(palette)];
    // Now and then a long line, past column 1100: no line feed for a while.
    if (random() % 5000 == 0)
      for (int i = 0; i < 1500; ++i) text += palette[random() % 7];
  }
  const std::string lists[] = {
      "1", "2", "3", "4", "8", "13", "64", "4,8,12", "1,2,3,5,8,13,21,34", "4,/8", "6,/4",
      "4,+8", "5,+3", "3,7,/5", "2,9,+7", "1,65", "8 16 24", "4,8,12,", "/8", "+3",
      "8,16,24,32,40,48,56,64,72,80,88,96,104,112,120,128,136,144,152,160,168,176,184,192"};
  for (const std::string& list : lists)
    for (bool initial : {false, true}) {
      const ExpansionRule rule = Stops(list, initial);
      SCOPED_TRACE(RuleOptions(rule));
      const std::string expected = ExpandCommand(std::string(initial ? "-i " : "") + "-t '" + list + "'", text);
      std::vector<std::size_t> cuts;
      for (std::size_t at = 0; at <= text.size(); at += 1 + random() % 70'000) cuts.push_back(at);
      EXPECT_TRUE(ExpandInPieces(rule, text, cuts) == expected);
      for (const auto& way : Ways())
        EXPECT_TRUE(WayInPieces(way.way, rule, Encoding::Bytes, text, cuts) == expected) << way.name;
      EXPECT_TRUE(ConvertedBy(rule, Encoding::Bytes, text) == expected) << "the reference too";
    }
}
#endif

}  // namespace
}  // namespace blankfill
