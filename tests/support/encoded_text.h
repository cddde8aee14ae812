#pragma once

// Texts in the encodings that a byte-order mark names, and the conversion
// the pass must give them, written the plain way: one unit at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "core/column_expand.h"
#include "core/encoding.h"
#include "core/expansion_rule.h"

namespace blankfill::testing {

inline std::size_t UnitBytes(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      return 2;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be:
      return 4;
    default:
      return 1;
  }
}

inline const char* NameOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::Bytes: return "bytes";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
    case Encoding::Utf32Le: return "UTF-32LE";
    case Encoding::Utf32Be: return "UTF-32BE";
  }
  return "?";
}

inline bool IsBigEndian(Encoding encoding) {
  return encoding == Encoding::Utf16Be || encoding == Encoding::Utf32Be;
}

// One code unit of `value`, `size` bytes in the encoding's byte order.
inline std::string Unit(Encoding encoding, char32_t value) {
  const std::size_t size = UnitBytes(encoding);
  std::string unit(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<char>(value >> (8 * i) & 0xFF);
    unit[IsBigEndian(encoding) ? size - 1 - i : i] = byte;
  }
  return unit;
}

// The byte-order mark that names `encoding` ("" for Bytes).
inline std::string MarkOf(Encoding encoding) {
  return encoding == Encoding::Bytes ? std::string()
         : encoding == Encoding::Utf8 ? std::string("\xEF\xBB\xBF")
                                      : Unit(encoding, 0xFEFF);
}

// `text` in `encoding`, without a mark: UTF-16 with surrogate pairs beyond
// U+FFFF; UTF-8 for Bytes and Utf8.
inline std::string Encoded(Encoding encoding, const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (UnitBytes(encoding) == 4) {
      out += Unit(encoding, c);
    } else if (UnitBytes(encoding) == 2) {
      if (c < 0x10000) {
        out += Unit(encoding, c);
      } else {
        out += Unit(encoding, 0xD800 + ((c - 0x10000) >> 10));
        out += Unit(encoding, 0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// What the pass makes of `content` read as `encoding`: each whole unit that
// is a tab as two space units, every other unit and a final incomplete one
// as they are.
inline std::string ConvertedAs(Encoding encoding, const std::string& content) {
  const std::size_t size = UnitBytes(encoding);
  const std::string tab = Unit(encoding, '\t'), space = Unit(encoding, ' ');
  std::string out;
  std::size_t i = 0;
  for (; i + size <= content.size(); i += size) {
    const std::string unit = content.substr(i, size);
    out += unit == tab ? space + space : unit;
  }
  return out + content.substr(i);
}

// One character of a text as its encoding spells it: its bytes, and its
// code point, or -1 for a byte that is no part of valid UTF-8.
struct Spelled {
  std::string bytes;
  std::int64_t code = -1;
};

// The UTF-8 sequence at `at` of `text`, as the Unicode standard's table of
// well-formed sequences has them, or {1 byte, -1}.
inline Spelled Utf8At(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned b0 = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (b0 < 0x80) return {text.substr(at, 1), b0};
  if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
  else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
  else return {text.substr(at, 1), -1};
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return {text.substr(at, 1), -1};
  std::int64_t code = b0 & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {text.substr(at, 1), -1};
    code = code << 6 | (byte(i) & 0x3F);
  }
  return {text.substr(at, length), code};
}

// `content` read as `encoding`, character by character: UTF-8 for Bytes
// and Utf8; UTF-16 with its surrogate pairs joined (a lone surrogate is a
// character of its own); a final incomplete unit left out.
inline std::vector<Spelled> Characters(Encoding encoding, const std::string& content) {
  const std::size_t size = UnitBytes(encoding);
  const auto unit = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(content[at + i]))
               << 8 * (IsBigEndian(encoding) ? size - 1 - i : i);
    return value;
  };
  std::vector<Spelled> characters;
  for (std::size_t at = 0; at + size <= content.size();) {
    Spelled c;
    if (size == 1) {
      c = Utf8At(content, at);
    } else {
      c = {content.substr(at, size), unit(at)};
      if (size == 2 && c.code >= 0xD800 && c.code < 0xDC00 && at + 4 <= content.size()) {
        const std::uint32_t low = unit(at + 2);
        if (low >= 0xDC00 && low < 0xE000)
          c = {content.substr(at, 4), 0x10000 + ((c.code - 0xD800) << 10) + (low - 0xDC00)};
      }
    }
    at += c.bytes.size();
    characters.push_back(c);
  }
  return characters;
}

// What a pass by `rule` makes of `content` read as `encoding`, one
// character at a time: columns from 0 after each line feed, each character
// its CharWidth (an invalid byte 1), a backspace one back (under a rule
// that counts characters, each character and invalid byte 1); each tab that
// the rule converts (on one of its lines, where it names lines) as its
// spaces, every other character and a final incomplete unit as they are.
inline std::string ConvertedBy(const ExpansionRule& rule, Encoding encoding,
                               const std::string& content) {
  const std::string space = Unit(encoding, ' ');
  std::string out;
  std::uint64_t column = 0;
  bool leading = true;
  std::size_t used = 0;
  std::uint64_t line = 1;
  const auto onLine = [&rule, &line] {
    if (rule.lines.empty()) return true;
    for (const LineRange& range : rule.lines)
      if (range.first <= line && line <= range.last) return true;
    return false;
  };
  for (const Spelled& c : Characters(encoding, content)) {
    used += c.bytes.size();
    if (c.code == '\t' && (!rule.initial || leading) && onLine()) {
      const auto size = static_cast<std::uint64_t>(rule.size);
      std::uint64_t spaces = rule.kind == ExpansionRule::Kind::TabStops ? size - column % size : size;
      if (rule.kind == ExpansionRule::Kind::TabList) {
        // The first stop past the column; past the last, one space, the
        // next multiple of the size, or the next of every size columns
        // from the last stop.
        spaces = 0;
        for (const int stop : rule.stops)
          if (static_cast<std::uint64_t>(stop) > column) {
            spaces = static_cast<std::uint64_t>(stop) - column;
            break;
          }
        if (spaces == 0 && size == 0) spaces = 1;
        for (std::uint64_t at = rule.relative ? static_cast<std::uint64_t>(rule.stops.back()) : 0;
             spaces == 0; at += size)
          if (at > column) spaces = at - column;
      }
      for (std::uint64_t i = 0; i < spaces; ++i) out += space;
      column += spaces;
      continue;
    }
    out += c.bytes;
    if (c.code == '\n') {
      column = 0;
      leading = true;
      ++line;
      continue;
    }
    if (c.code != ' ' && c.code != '\t') leading = false;
    if (rule.characters)
      column += 1;  // each character one column, a backspace too
    else if (c.code == '\b')
      column -= column > 0 ? 1 : 0;
    else
      column += c.code < 0 ? 1 : static_cast<unsigned>(CharWidth(static_cast<char32_t>(c.code)));
  }
  return out + content.substr(used);
}

}  // namespace blankfill::testing
