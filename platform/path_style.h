#pragma once

// How this system spells paths: what the backup rule and the folder
// operations take for the end of a folder or drive part.

#include <string_view>

namespace platform {

// The characters that end a folder or drive part of a path: "/" on POSIX;
// "\" and ":" on Windows.
std::string_view PathDelimiters();

// True for the lead byte of a double-byte character in the code page that
// paths are spelt in; its trail byte is never taken for a delimiter. On
// Windows that is the ANSI code page (IsDBCSLeadByte); on POSIX paths are
// UTF-8, where no byte of a multi-byte character is ASCII, and this is
// nullptr.
using LeadByteTest = bool (*)(unsigned char);
LeadByteTest PathLeadByteTest();

}  // namespace platform
