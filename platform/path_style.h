#pragma once

// How this system spells paths: what the backup rule and the folder
// operations take for the end of a folder or drive part.

#include <string_view>

namespace platform {

// The characters that end a folder or drive part of a path: "/" on POSIX;
// "\", "/" and ":" on Windows.
std::string_view PathDelimiters();

// True for the lead byte of a double-byte character in the code page that
// paths are spelt in; its trail byte is never taken for a delimiter. Paths
// are UTF-8 on every system (on Windows they are converted to UTF-16 for
// the wide calls), where no byte of a multi-byte character is ASCII: this
// is nullptr.
using LeadByteTest = bool (*)(unsigned char);
LeadByteTest PathLeadByteTest();

// True where two names that differ only in the case of their letters name
// the same file (Windows); false on POSIX.
bool NamesIgnoreCase();

}  // namespace platform
