#include "platform/folder.h"

#include <windows.h>

#include "platform/win32/win32_util.h"

namespace platform {

// A root keeps its separator ("C:\"), as "/" does on POSIX.
std::string FolderOf(const std::string& path) {
  const std::size_t last = win32::LastSeparator(path);
  if (last == std::string::npos) return ".";
  if (path[last] == ':') return path.substr(0, last + 1);
  const bool root = last == 0 || (last == 2 && path[1] == ':');
  return path.substr(0, root ? last + 1 : last);
}

std::error_code RemoveFile(const FilePlace& place) {
  const std::string& path = place.shown;
  if (auto fault = CheckFault("DeleteFileW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(path, wide)) return error;
  if (::DeleteFileW(wide.c_str()) == 0) return win32::LastError();
  Observe({.kind = Operation::Kind::Remove, .path = path});
  return {};
}

// Windows offers no flush of a folder's names to a program without
// administrator rights. The layer moves every file into place with
// MoveFileExW and MOVEFILE_WRITE_THROUGH, which returns only once the move
// is on disk, so this has nothing left to do.
std::error_code FlushFolder(const FolderHandle& /*folder*/) { return {}; }

namespace {

EntryKind KindOfAttributes(DWORD attributes) {
  // A reparse point (a symbolic link, a junction, a mount point) is never
  // followed, whatever it leads to.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::Regular;
}

}  // namespace

std::error_code ListFolder(const FolderHandle& held, std::vector<FolderEntry>& entries) {
  // The folder is held open, so its path names it (folder_handle.h).
  const std::string& folder = held.Path();
  if (auto fault = CheckFault("FindFirstFileExW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(folder, wide)) return error;
  // The folder itself is not followed when it is a reparse point, as
  // O_NOFOLLOW refuses a link on POSIX.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::LastError();
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return win32::Errno(ELOOP);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return win32::Errno(ENOTDIR);
  if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
  wide += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and ".."; a root may list nothing.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
      entries.clear();
      return {};
    }
    return win32::LastError();
  }
  std::vector<FolderEntry> found;
  std::error_code error;
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    if ((error = win32::ToUtf8(name, entry.name))) break;
    entry.kind = KindOfAttributes(data.dwFileAttributes);
    found.push_back(std::move(entry));
  } while (::FindNextFileW(find, &data) != 0);
  if (!error && ::GetLastError() != ERROR_NO_MORE_FILES) error = win32::LastError();
  ::FindClose(find);
  if (!error) entries = std::move(found);
  return error;
}

std::error_code EntryKindOf(const FilePlace& place, EntryKind& kind) {
  const std::string& path = place.shown;
  if (auto fault = CheckFault("GetFileAttributesW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(path, wide)) return error;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::LastError();
  kind = KindOfAttributes(attributes);
  return {};
}

// The volume counts in UTF-16 units, the program in UTF-8 bytes: no
// character takes fewer bytes in UTF-8 than units in UTF-16 (one byte for
// one unit up to U+007F, two or three bytes for one unit up to U+FFFF, four
// bytes for the two units beyond), so a name of `max` bytes always fits.
std::size_t MaxNameLength(const std::string& folder) {
  std::wstring wide;
  if (win32::SystemPath(folder, wide) || wide.empty()) return 255;
  std::wstring root(wide.size() + 1, L'\0');
  DWORD max = 0;
  if (::GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size())) == 0 ||
      ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &max, nullptr, nullptr, 0) == 0 ||
      max == 0)
    return 255;
  return max;
}

std::size_t MaxNameLength(const FolderHandle& folder) { return MaxNameLength(folder.Path()); }

}  // namespace platform

namespace platform {

std::error_code PlaceStaged(const StagedFile& staged) {
  if (auto fault = CheckFault("MoveFileExW")) return fault;
  std::wstring wideTemp, widePath;
  if (auto error = win32::SystemPath(staged.temp.shown, wideTemp)) return error;
  if (auto error = win32::SystemPath(staged.target.shown, widePath)) return error;
  if (::MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
    return win32::LastError();
  // Written through: the new name is on disk (see FlushFolder).
  Observe({.kind = Operation::Kind::Rename, .path = staged.temp.shown,
           .newPath = staged.target.shown});
  Observe({.kind = Operation::Kind::FlushFolder, .path = FolderOf(staged.target.shown)});
  return {};
}

void DiscardStaged(const StagedFile& staged) {
  if (!staged.temp.IsSet()) return;
  // A staged copy of a read-only file is read-only already.
  std::wstring wide;
  if (win32::SystemPath(staged.temp.shown, wide)) return;
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (::DeleteFileW(wide.c_str()) != 0)
    Observe({.kind = Operation::Kind::Remove, .path = staged.temp.shown});
}

}  // namespace platform
