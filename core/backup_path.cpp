/*
 * Builds a backup's path by cutting at a dot no delimiter follows.
 */
#include "core/backup_path.h"

namespace blankfill {

std::string BackupPath(std::string_view path, const PathStyle& style) {
  const auto last = FindLastOf(path, std::string(style.delimiters) + ".", style);
  // Tested first, since npos must not index `path`.
  const bool hasExtension = last != std::string_view::npos && path[last] == '.';
  std::string backup(hasExtension ? path.substr(0, last) : path);
  backup += ".bak";
  return backup;
}

}  // namespace blankfill
