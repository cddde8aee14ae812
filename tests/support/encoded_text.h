#pragma once

// Texts in the encodings that a byte-order mark names, and the conversion
// the pass must give them, written the plain way: one unit at a time.

#include <string>

#include "core/encoding.h"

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

}  // namespace blankfill::testing
