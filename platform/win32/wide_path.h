#pragma once

// The one seam between the program's strings and the system's: paths and
// texts are UTF-8 throughout the program; the Windows calls it makes are
// the wide (…W) ones, which take UTF-16. Every conversion goes through
// here, and one that cannot be made is an error, never a '?'. Only Windows
// builds compile this; the window's code (ui/win32) uses it too.

#include <string>
#include <string_view>
#include <system_error>

namespace platform::win32 {

// `utf8` in UTF-16. Bytes that are no UTF-8 fail with EILSEQ (generic
// category, std::errc::illegal_byte_sequence); `out` is set only on success.
std::error_code ToWide(std::string_view utf8, std::wstring& out);

// `wide` in UTF-8. A lone surrogate, which NTFS allows in a name but no
// UTF-8 can spell, fails with EILSEQ; `out` is set only on success.
std::error_code ToUtf8(std::wstring_view wide, std::string& out);

// `wide` in UTF-8, for texts that are only shown: what cannot be converted
// becomes U+FFFD, so that a message is never lost.
std::string ToUtf8ForDisplay(std::wstring_view wide);
// The same for `utf8` in UTF-16: a system message in the ANSI code page,
// say, still shows.
std::wstring ToWideForDisplay(std::string_view utf8);

// `wide` in the process's ANSI code page (CP_ACP), for a C library that
// opens files by narrow names (fopen). A character that the code page has
// no exact counterpart of fails with EILSEQ, never a best fit or a '?';
// `out` is set only on success.
std::error_code ToCodePage(std::wstring_view wide, std::string& out);

// The full path of `path` (GetFullPathNameW: relative to the current
// folder, "/" read as "\", "." and ".." resolved), without a prefix: the
// form in which the user sees a path.
std::error_code FullPath(std::wstring_view path, std::wstring& out);

// `path` as the wide calls take it: in UTF-16, made full (FullPath) and
// prefixed with "\\?\" ("\\?\UNC\server\share\..." for a share), so that
// paths of any length, beyond the 260 characters of MAX_PATH, work. A path
// that already has such a prefix, or names a device ("\\.\", as "NUL"
// becomes), is kept as it is; an empty path stays empty, and the call it
// is given fails as the system makes it.
std::error_code SystemPath(std::string_view path, std::wstring& out);

}  // namespace platform::win32
