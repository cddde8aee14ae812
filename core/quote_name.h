#pragma once

// How a file's name is printed where a person or a script reads it: in
// --check's list, the messages, -v and the diff's headers. A pure function,
// no file system.
//
// The rule is git's for a path (quote.c's quote_c_style, as with
// core.quotePath=false): a name that holds a control character (C0, DEL,
// and C1 written as UTF-8, U+0080 to U+009F), a double quote, a backslash,
// or bytes that are not UTF-8, is written as a double-quoted C string:
// "\a \b \t \n \v \f \r \" \\" for those characters, "\ooo" (three octal
// digits) for each byte of any other control character and for each byte
// that is not part of valid UTF-8. So such a name cannot split a list or
// send an escape sequence to a terminal, and `git` and `printf '%b'` read
// it back. Every other name is printed as it is, valid UTF-8 beyond ASCII
// too (git's default, core.quotePath=true, would quote that as well).

#include <string>
#include <string_view>

namespace blankfill {

enum class NameQuoting {
  WhereNeeded,  // quoted only when the name holds what the rule quotes
  Always,       // always between double quotes, as a message names a file
};

enum class Backslash {
  Escaped,    // a character of the name, written "\\" (POSIX; git's own names)
  Separator,  // the folder separator, written as it is (Windows)
};

// The backslash as this system's paths use it: Separator on Windows,
// Escaped elsewhere.
#ifdef _WIN32
inline constexpr Backslash kNativeBackslash = Backslash::Separator;
#else
inline constexpr Backslash kNativeBackslash = Backslash::Escaped;
#endif

// `name` as the rule above prints it.
std::string QuoteName(std::string_view name, NameQuoting quoting = NameQuoting::WhereNeeded,
                      Backslash backslash = kNativeBackslash);

// A name in a message: "name" for an ordinary one, "x\ny.txt" for one the
// rule quotes.
inline std::string QuotedName(std::string_view name) { return QuoteName(name, NameQuoting::Always); }

}  // namespace blankfill
