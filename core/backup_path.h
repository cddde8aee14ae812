#pragma once

// Where a file's backup goes: beside it, its last extension replaced by
// ".bak". Pure functions, no file system.

#include <string>
#include <string_view>

#include "core/path_name.h"

namespace blankfill {

// The path of the backup of `path`: when the last delimiter or "." of the
// path is a ".", everything before it followed by ".bak"; otherwise the
// whole path followed by ".bak". So only the last extension of the file
// name is replaced and a dot in a folder name never counts:
// "/data/a.tar.gz" -> "/data/a.tar.bak", "/old.files/readme" ->
// "/old.files/readme.bak", "/data/.cfg" -> "/data/.bak". A path that ends
// in ".bak" is its own backup path.
std::string BackupPath(std::string_view path, const PathStyle& style = NativePathStyle());

}  // namespace blankfill
