/*
 * Writes and reads small files whole on Windows, with the content held in memory. A write goes to
 * a temporary name first: WriteTemp makes that file anew and FillAndFlush brings its bytes to
 * disk. WriteSmallFile then renames it over the target, while StageSmallFile leaves it in place
 * and records the pair of names. The flush has to come before the rename, or a crash could leave
 * the target's name on incomplete content. Reading checks the opened handle rather than the path.
 */
#include "platform/small_file.h"

#include <windows.h>

#include "platform/folder.h"
#include "platform/win32/win32_util.h"

namespace platform {
namespace {

using win32::Errno;
using win32::LastError;

// Writes, flushes and closes; the handle is closed however it ends.
std::error_code FillAndFlush(HANDLE handle, const std::string& path, std::string_view content) {
  const std::int64_t id = win32::AsInteger(handle);
  std::error_code error;
  // Empty content skips the loop and is still flushed and closed. WriteFile may take fewer bytes
  // than offered: if 6 of 10 are taken, the next round offers the 4 from offset 6.
  for (std::size_t done = 0; !error && done < content.size();) {
    if ((error = CheckFault("WriteFile"))) break;
    DWORD put = 0;
    if (::WriteFile(handle, content.data() + done, static_cast<DWORD>(content.size() - done), &put,
                    nullptr) == 0) {
      error = LastError();
      break;
    }
    // Success with no byte taken would repeat the loop for ever, so it ends as a full disk.
    if (put == 0) {
      error = Errno(ENOSPC);
      break;
    }
    // Reported before `done` moves on, so that the offset is where this piece begins.
    Observe({.kind = Operation::Kind::Write, .path = path, .handle = id,
             .offset = static_cast<std::int64_t>(done),
             .data = std::as_bytes(std::span(content.data() + done, put))});
    done += put;
  }
  if (!error && !(error = CheckFault("FlushFileBuffers"))) {
    if (::FlushFileBuffers(handle) == 0)
      error = LastError();
    else
      Observe({.kind = Operation::Kind::Flush, .path = path, .handle = id});
  }
  // A fault does not keep CloseHandle from being called, so the handle is not leaked; it only
  // takes precedence over the system's own error.
  std::error_code closed = CheckFault("CloseHandle");
  if (::CloseHandle(handle) == 0 && !closed) closed = LastError();
  Observe({.kind = Operation::Kind::Close, .path = path, .handle = id});
  return error ? error : closed;
}

// Writes `content` to `tempPath` and flushes it. Opening a name that is
// there would follow a link planted at it: what a crash left there is
// removed, and the name made anew.
std::error_code WriteTemp(const FilePlace& temp, std::string_view content) {
  const std::string& tempPath = temp.shown;
  if (auto error = RemoveFile(temp); error && error != std::errc::no_such_file_or_directory)
    return error;
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wide;
  if (auto error = win32::SystemPath(tempPath, wide)) return error;
  // CREATE_NEW fails if the name has come back since the removal. Share mode 0 keeps others from
  // opening the file while it is being written.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::OpenError(wide);
  Observe({.kind = Operation::Kind::Open, .path = tempPath, .handle = win32::AsInteger(handle),
           .create = true, .truncate = true});
  return FillAndFlush(handle, tempPath, content);
}

}  // namespace

std::error_code StageSmallFile(const FilePlace& place, const FilePlace& temp,
                               std::string_view content, StagedFile& staged) {
  // The result of the removal is dropped, so that the caller gets the error from writing.
  if (auto error = WriteTemp(temp, content)) {
    (void)RemoveFile(temp);
    return error;
  }
  staged = {temp, place};
  return {};
}

std::error_code WriteSmallFile(const FilePlace& place, const FilePlace& temp,
                               std::string_view content) {
  const std::string& path = place.shown;
  const std::string& tempPath = temp.shown;
  std::wstring wideTemp, widePath;
  // Both names are converted before anything is touched: a path that is no UTF-8 fails with no
  // file made or removed.
  std::error_code error = win32::SystemPath(tempPath, wideTemp);
  if (!error) error = win32::SystemPath(path, widePath);
  if (error) return error;
  error = WriteTemp(temp, content);
  if (!error && !(error = CheckFault("MoveFileExW"))) {
    if (::MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      error = LastError();
    } else {
      // Written through: the new name is on disk (see FlushFolder).
      Observe({.kind = Operation::Kind::Rename, .path = tempPath, .newPath = path});
      Observe({.kind = Operation::Kind::FlushFolder, .path = FolderOf(path)});
    }
  }
  if (error) {
    (void)RemoveFile(temp);
    return error;
  }
  // The target already has its new content here, so an error from this call does not mean that the
  // old content is still there.
  return FlushFolder(*place.folder);
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused.
std::error_code ReadSmallFile(const FilePlace& place, std::size_t limit, std::string& out,
                              FileOwner* owner) {
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wide;
  if (!place.IsSet()) return win32::Errno(EBADF);
  if (auto error = win32::SystemPath(place.shown, wide)) return error;
  win32::Handle handle(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.IsValid()) return win32::OpenError(wide);
  std::string content;
  FileStatus status;
  // StatHandle does not set this for a device, so it must start at 0 for the link test below.
  DWORD attributes = 0;
  FileOwner readOwner;
  std::error_code error = win32::StatHandle(handle.get(), status, &attributes);
  if (!error && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) error = Errno(ELOOP);
  if (!error && owner != nullptr) error = win32::OwnerOfHandle(handle.get(), readOwner);
  if (!error) {
    if (status.kind != FileKind::Regular)
      error = win32::NotRegular(status);
    else if (static_cast<std::uint64_t>(status.size) > limit)
      error = Errno(EFBIG);
  }
  char buffer[4096];
  while (!error) {
    if ((error = CheckFault("ReadFile"))) break;
    DWORD got = 0;
    if (::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr) == 0) {
      error = LastError();
      break;
    }
    if (got == 0) break;
    content.append(buffer, got);
    // The file may yield more than the size StatHandle saw, so the limit is held here too: with a
    // limit of 10, 10 bytes pass and 11 fail.
    if (content.size() > limit) error = Errno(EFBIG);
  }
  if (error) return error;
  // `out` and `owner` are set only now, so a failed read leaves both as they were.
  out = std::move(content);
  if (owner != nullptr) *owner = std::move(readOwner);
  return {};
}

}  // namespace platform
