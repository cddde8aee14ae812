#pragma once

// The two text rules of the window, on UTF-8 strings, shared by the Qt and
// Win32 windows.

#include <string>
#include <string_view>

namespace blankfill {

// The title of a program at `programPath`: its file name without the folder
// (as the system spells folders: "/" on Linux; "\", "/" and ":" on Windows),
// cut at its first ".", every character after the first in lower case
// ("/opt/BlankFill.bin" gives "Blankfill").
std::string ApplicationTitle(std::string_view programPath);

// `message` as the error box shows it: with a "." added when it is not
// empty and its last character's code lies above that of "." (so nothing is
// added after ".", "!", ",", "-" or a space). A character beyond ASCII ends
// in a byte above "." in UTF-8, so it gets one.
std::string WithFullStop(std::string message);

}  // namespace blankfill
