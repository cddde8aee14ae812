#pragma once

// Copying a file.

#include <functional>
#include <string>
#include <system_error>

#include "platform/file_status.h"
#include "platform/folder.h"

namespace platform {

// The copy's own refusal: `from` changed while it was copied (its size,
// last-write time, change time or identity, read before the first byte and
// again after the last, differ), so the copy is no copy of the file as it
// was at any one instant. Compares equal to CopyError::SourceChanged.
enum class CopyError { SourceChanged = 1 };
const std::error_category& CopyCategory();
inline std::error_code make_error_code(CopyError error) {
  return {static_cast<int>(error), CopyCategory()};
}

// Called by CopyFile with the status of `from` (as when the copy began and
// ended) once the copy is whole and on disk, just before it is moved over
// `to`: an error it returns fails the copy with that error, the copy
// removed and `to` as it was.
using BeforePlace = std::function<std::error_code(const FileStatus& copied)>;

// Copies the regular file `from` to `to`, which gets:
//   - the content, byte for byte;
//   - the permission bits (0777) of `from`; not its owner, group, set-id
//     bits, ACLs or extended attributes: the copy belongs to the caller.
//     On Windows, the attributes read-only, hidden, system, archive and
//     not-content-indexed of `from`, as the system's copy takes them;
//   - the last-write time of `from`, to the nanosecond (100 ns on
//     Windows); its last-access time is that of its making.
//
// An existing `to` is replaced, unless it is read-only (FileStatus::ReadOnly),
// in which case the copy fails with EACCES and nothing is written.
//
// The copy is whole or absent: it is written to a temporary file in the
// folder of `to`, flushed to disk, and only then renamed over `to`, and the
// folder is flushed after the rename. On any failure the temporary file is
// removed, and an earlier `to` stays as it was. The temporary file is
// hidden and named after `to`, shortened where needed so that its name is
// never longer than the folder takes (MaxNameLength): a `to` whose own name
// is legal can always be copied to. On Windows it is hidden by its
// attribute as well as its leading dot, and moved over `to` with
// MoveFileExW, replacing and written through, in place of the rename and
// the folder's flush. A hidden `to` is replaced there, which the system's
// CopyFileW would refuse.
//
// `from` is opened without blocking; a FIFO, a device or a folder fails with
// EINVAL or EISDIR. The status of `from` is read from the open file before
// the first byte is copied and again after the last; when the two differ,
// the copy fails with CopyError::SourceChanged (as above). On success
// `copied` (when given) holds that status. On Windows `from` is open with
// read sharing only while it is copied, so no one can write to it then; a
// change of its times or attributes is still caught.
//
// <windows.h> makes CopyFile a macro (for CopyFileA or CopyFileW): a file
// that includes it undefines CopyFile before it calls this one.
//
// Both files are reached through their places' folders (folder_handle.h):
// the temporary file is made, renamed and flushed in the folder of `to`.
std::error_code CopyFile(const FilePlace& from, const FilePlace& to,
                         FileStatus* copied = nullptr, const BeforePlace& beforePlace = {});

// The first half of CopyFile, for a caller that copies many files and makes
// them durable together (FlushFileSystem, file_system.h) instead of one by
// one: does all that CopyFile does up to its rename, and leaves the copy
// under its temporary name, which `staged` holds with `to`. PlaceStaged
// (folder.h) then moves it over `to`, DiscardStaged removes it. On POSIX
// nothing is flushed: the copy is on disk once a FlushFileSystem of its
// file system has returned. On Windows, which has no such flush, the copy
// is flushed here as CopyFile flushes it. On failure nothing is left and
// `staged` is as it was.
std::error_code StageCopy(const FilePlace& from, const FilePlace& to, StagedFile& staged,
                          FileStatus* copied = nullptr);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::CopyError> : std::true_type {};
