#pragma once

// Tests name their files by path. The program reaches every file through
// its folder's handle (platform/folder_handle.h), and its services take no
// path; these helpers find a path's place as a file named by the user is
// found (PlaceOf: its folder opened now, links followed), for the tests to
// call them with. Only tests have them.

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/batch_job.h"
#include "core/file_times.h"
#include "core/tab_scan.h"
#include "platform/file_copy.h"
#include "platform/file_owner.h"
#include "platform/file_status.h"
#include "platform/file_time.h"
#include "platform/folder.h"
#include "platform/folder_handle.h"
#include "platform/small_file.h"

namespace platform {

// The place of `path`; throws when its folder cannot be opened.
inline FilePlace At(const std::string& path) {
  FilePlace place;
  if (auto error = PlaceOf(path, place))
    throw std::system_error(error, "cannot open the folder of " + path);
  return place;
}

// The folder `path`, open; throws when it cannot be opened.
inline FolderRef FolderAt(const std::string& path) {
  FolderRef folder;
  if (auto error = FolderHandle::Open(path, folder))
    throw std::system_error(error, "cannot open the folder " + path);
  return folder;
}

// A place whose folder may be missing: the call then fails as a path
// whose folder is gone fails, with the open's error.
namespace test_detail {
template <typename Call>
std::error_code WithPlace(const std::string& path, Call call) {
  FilePlace place;
  if (auto error = PlaceOf(path, place)) return error;
  return call(place);
}
}  // namespace test_detail

inline std::error_code GetFileStatus(const std::string& path, FileStatus& out) {
  return test_detail::WithPlace(path, [&](const FilePlace& p) { return GetFileStatus(p, out); });
}
inline std::error_code GetFileOwner(const std::string& path, FileOwner& out) {
  return test_detail::WithPlace(path, [&](const FilePlace& p) { return GetFileOwner(p, out); });
}
inline std::error_code GetLastWriteTime(const std::string& path, FileTime& out) {
  return test_detail::WithPlace(path, [&](const FilePlace& p) { return GetLastWriteTime(p, out); });
}
inline std::error_code SetLastWriteTime(const std::string& path, FileTime time) {
  return test_detail::WithPlace(path, [&](const FilePlace& p) { return SetLastWriteTime(p, time); });
}
inline std::error_code RemoveFile(const std::string& path) {
  return test_detail::WithPlace(path, [&](const FilePlace& p) { return RemoveFile(p); });
}
inline std::error_code EntryKindOf(const std::string& path, EntryKind& kind) {
  return test_detail::WithPlace(path, [&](const FilePlace& p) { return EntryKindOf(p, kind); });
}
inline std::error_code FlushFolder(const std::string& folder) {
  FolderRef open;
  if (auto error = FolderHandle::Open(folder, open)) return error;
  return FlushFolder(*open);
}
inline std::error_code ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  FolderRef open;
  if (auto error = FolderHandle::Open(folder, open)) return error;
  return ListFolder(*open, entries);
}
inline std::error_code CopyFile(const std::string& from, const std::string& to,
                                FileStatus* copied = nullptr, const BeforePlace& beforePlace = {}) {
  FilePlace source, target;
  if (auto error = PlaceOf(from, source)) return error;
  if (auto error = PlaceOf(to, target)) return error;
  return CopyFile(source, target, copied, beforePlace);
}
inline std::error_code StageCopy(const std::string& from, const std::string& to,
                                 StagedFile& staged, FileStatus* copied = nullptr) {
  FilePlace source, target;
  if (auto error = PlaceOf(from, source)) return error;
  if (auto error = PlaceOf(to, target)) return error;
  return StageCopy(source, target, staged, copied);
}
// The temporary name lies in the folder of `path`, as the program's own do.
inline std::error_code WriteSmallFile(const std::string& path, const std::string& tempPath,
                                      std::string_view content) {
  FilePlace place;
  if (auto error = PlaceOf(path, place)) return error;
  return WriteSmallFile(place, PlaceIn(place.folder, At(tempPath).name, tempPath), content);
}
inline std::error_code StageSmallFile(const std::string& path, const std::string& tempPath,
                                      std::string_view content, StagedFile& staged) {
  FilePlace place;
  if (auto error = PlaceOf(path, place)) return error;
  return StageSmallFile(place, PlaceIn(place.folder, At(tempPath).name, tempPath), content,
                        staged);
}
inline std::error_code ReadSmallFile(const std::string& path, std::size_t limit, std::string& out,
                                     FileOwner* owner = nullptr) {
  return test_detail::WithPlace(
      path, [&](const FilePlace& p) { return ReadSmallFile(p, limit, out, owner); });
}

}  // namespace platform

namespace blankfill {

inline DateTime ReadFileTime(const std::string& path) {
  platform::FilePlace place;
  if (platform::PlaceOf(path, place)) return 0;
  return ReadFileTime(place);
}
inline bool WriteFileTime(const std::string& path, DateTime time) {
  platform::FilePlace place;
  (void)platform::PlaceOf(path, place);  // not set when the folder is gone: nothing is set
  return WriteFileTime(place, time);
}
inline std::error_code ScanFile(const std::string& path, TabScan& scan,
                                DataTabs tabs = DataTabs::Converted, bool whole = false) {
  platform::FilePlace place;
  if (auto error = platform::PlaceOf(path, place)) return error;
  return ScanFile(place, scan, tabs, whole);
}
// The files as a command names them, each found as PlaceOf finds it; the
// files of one folder share its handle, as a walk's do.
inline std::vector<platform::FilePlace> BatchPlaces(const std::vector<std::string>& paths) {
  std::vector<platform::FilePlace> places;
  places.reserve(paths.size());
  for (const std::string& path : paths) {
    platform::FilePlace place = platform::At(path);
    if (!places.empty() && places.back().folder->Path() == place.folder->Path())
      place.folder = places.back().folder;
    places.push_back(std::move(place));
  }
  return places;
}
inline void ConvertBatch(const std::vector<std::string>& paths, BatchReport& report,
                         const BatchOptions& options = {}) {
  ConvertBatch(BatchPlaces(paths), report, options);
}
inline void ConvertBatch(const std::vector<std::string>& paths, BatchReport& report,
                         const BatchOptions& options, BatchThreads& threads) {
  ConvertBatch(BatchPlaces(paths), report, options, threads);
}

}  // namespace blankfill
