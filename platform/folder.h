#pragma once

// Operations on the names in a folder.

#include <cstddef>
#include <string>
#include <system_error>

namespace platform {

// The folder part of `path`: everything before its last separator ("." for
// a bare name). On Windows "\" and "/" separate and a drive ("C:") ends
// with ":"; a root keeps its separator ("C:\"), as "/" does on POSIX.
std::string FolderOf(const std::string& path);

// Removes the name `path`; ENOENT when there is none. The removal is not
// flushed: a crash may bring the name back (FlushFolder makes it durable).
std::error_code RemoveFile(const std::string& path);

// Makes the names in `folder` durable: a file made, renamed or removed there
// before this call stays so across a crash or a power loss. Windows offers
// programs without administrator rights no flush of a folder: there the
// layer moves files into place with MoveFileExA and MOVEFILE_WRITE_THROUGH,
// which returns once the move is on disk (the observer is told of a Rename
// and then a FlushFolder), and this call does nothing; a removal is not
// made durable there.
std::error_code FlushFolder(const std::string& folder);

// The longest file name that `folder` takes, in bytes of the platform's
// path encoding (255 on most file systems, less on some); 255 when the
// system cannot tell. On Windows, the volume's maximum component length
// (GetVolumeInformationA), counted in characters, which never take fewer
// bytes.
std::size_t MaxNameLength(const std::string& folder);

// A file written whole under a temporary name in the folder of `path`, to be
// moved over `path` later (StageCopy, StageSmallFile).
struct StagedFile {
  std::string temp;
  std::string path;
};

// Moves the staged file over its `path`, replacing what was there. On
// POSIX a rename, not flushed (FlushFolder or FlushFileSystem makes it
// durable); on Windows MoveFileExA, replacing and written through. On
// failure the temporary file stays where it was.
std::error_code PlaceStaged(const StagedFile& staged);

// Removes the staged file's temporary name, if it is there.
void DiscardStaged(const StagedFile& staged);

}  // namespace platform
