#pragma once

// File names beyond what an ANSI code page can spell (Wine's default
// prefix uses 1252, Western): Greek, Chinese, and a character outside the
// Basic Multilingual Plane, which UTF-16 writes as two units (a surrogate
// pair) and UTF-8 as four bytes. Paths are UTF-8 throughout the program.

namespace blankfill::testing {

struct NamedFile {
  const char* what;
  const char* name;    // the file's name, with an extension
  const char* backup;  // the name of its backup
};

inline constexpr NamedFile kUnicodeNames[] = {
    {"Greek", "Ελληνικά.txt", "Ελληνικά.bak"},
    {"Chinese", "文档.txt", "文档.bak"},
    {"outside the BMP", "😀.txt", "😀.bak"},
};

}  // namespace blankfill::testing
