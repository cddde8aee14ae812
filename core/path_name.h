#pragma once

// How a system spells its paths, and the file name at a path's end: pure
// functions, no file system. The backup path rule (core/backup_path.h) and
// the language by name (core/tab_scan.h) both read names so.

#include <string_view>

namespace blankfill {

// How paths are spelt on a system.
struct PathStyle {
  // The characters that end a folder or drive part of a path.
  std::string_view delimiters;
  // True for the lead byte of a double-byte character, whose trail byte is
  // never taken for a delimiter; nullptr where characters are single bytes
  // or, as in UTF-8, no byte of a multi-byte character is ASCII.
  bool (*isLeadByte)(unsigned char) = nullptr;
};

// "/" separates; UTF-8 needs no byte skipping.
inline constexpr PathStyle kPosixPathStyle{"/", nullptr};

// "\" separates and ":" ends a drive, in a code page whose lead bytes
// `isLeadByte` tells (nullptr for a single-byte code page).
constexpr PathStyle WindowsPathStyle(bool (*isLeadByte)(unsigned char) = nullptr) {
  return {"\\:", isLeadByte};
}

// The lead bytes of Shift-JIS (code page 932).
bool IsShiftJisLeadByte(unsigned char byte);

// The style of the system the program runs on, as the platform layer tells
// it (platform/path_style.h): kPosixPathStyle on POSIX, WindowsPathStyle()
// on Windows, whose paths are UTF-8 too.
PathStyle NativePathStyle();

// The index of the last byte of `path` that is one of `wanted`, or npos; a
// trail byte of a double-byte character is never taken for one.
std::string_view::size_type FindLastOf(std::string_view path, std::string_view wanted,
                                       const PathStyle& style);

// The file name of `path`: what follows its last delimiter, the whole path
// when it has none.
std::string_view FileNameOf(std::string_view path, const PathStyle& style = NativePathStyle());

}  // namespace blankfill
