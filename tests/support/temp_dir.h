#pragma once

// Fixtures for tests on real files: a fresh temporary folder per test and
// small helpers to write, read and date its files.

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/file_time.h"

namespace blankfill::testing {

// A folder made for one test and removed, with all it holds, afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names of what the folder holds: a test sees that nothing was left
  // behind (a temporary file, a stray backup).
  std::set<std::string> Names() const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
platform::FileTime Mtime(const std::string& path);
void SetMtime(const std::string& path, platform::FileTime time);
mode_t Permissions(const std::string& path);

}  // namespace blankfill::testing
