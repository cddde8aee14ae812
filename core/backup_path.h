#pragma once

// Where a file's backup goes: beside it, its last extension replaced by
// ".bak". Pure functions, no file system.

#include <string>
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

// The path of the backup of `path`: when the last delimiter or "." of the
// path is a ".", everything before it followed by ".bak"; otherwise the
// whole path followed by ".bak". So only the last extension of the file
// name is replaced and a dot in a folder name never counts:
// "/data/a.tar.gz" -> "/data/a.tar.bak", "/old.files/readme" ->
// "/old.files/readme.bak", "/data/.cfg" -> "/data/.bak". A path that ends
// in ".bak" is its own backup path.
std::string BackupPath(std::string_view path, const PathStyle& style = NativePathStyle());

// The file name of `path`: what follows its last delimiter, the whole path
// when it has none.
std::string_view FileNameOf(std::string_view path, const PathStyle& style = NativePathStyle());

}  // namespace blankfill
