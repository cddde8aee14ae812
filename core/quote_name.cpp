#include "core/quote_name.h"

#include <utf8proc.h>

namespace blankfill {
namespace {

// The letter of C's escape for a control byte, or 0 for one written in octal.
char EscapeLetter(unsigned char byte) {
  switch (byte) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string QuoteName(std::string_view name, NameQuoting quoting, Backslash backslash) {
  std::string out;
  out.reserve(name.size() + 2);
  bool quoted = quoting == NameQuoting::Always;
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte >= 0x80) {
      utf8proc_int32_t c = -1;
      const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(name.data() + at),
                                                  static_cast<utf8proc_ssize_t>(name.size() - at), &c);
      const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 1;
      if (n > 0 && c > 0x9f) {
        out.append(name.substr(at, length));
      } else {
        // A C1 control character, each of its bytes in octal; or the first
        // byte of what is not UTF-8, the next one looked at afresh.
        for (std::size_t i = 0; i < length; ++i) AppendOctal(out, static_cast<unsigned char>(name[at + i]));
        quoted = true;
      }
      at += length;
      continue;
    }
    ++at;
    if (byte == '"' || (byte == '\\' && backslash == Backslash::Escaped)) {
      out += '\\';
      out += static_cast<char>(byte);
      quoted = true;
    } else if (byte < 0x20 || byte == 0x7f) {
      if (const char letter = EscapeLetter(byte)) {
        out += '\\';
        out += letter;
      } else {
        AppendOctal(out, byte);
      }
      quoted = true;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return quoted ? "\"" + out + "\"" : out;
}

}  // namespace blankfill
