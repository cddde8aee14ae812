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
// layer moves files into place with MoveFileExW and MOVEFILE_WRITE_THROUGH,
// which returns once the move is on disk (the observer is told of a Rename
// and then a FlushFolder), and this call does nothing; a removal is not
// made durable there.
std::error_code FlushFolder(const std::string& folder);

// The longest file name, in bytes of UTF-8, that `folder` always takes (255
// on most file systems, less on some); 255 when the system cannot tell. On
// POSIX the file system counts bytes. On Windows it counts UTF-16 units:
// this is the volume's maximum component length (GetVolumeInformationW,
// 255 on NTFS and FAT), and since no character takes fewer UTF-8 bytes than
// UTF-16 units, a name of that many bytes always fits; a longer one in
// bytes may fit too (255 Greek letters are 510 bytes), which callers that
// shorten names to fit give up, staying safe.
std::size_t MaxNameLength(const std::string& folder);

// A file written whole under a temporary name in the folder of `path`, to be
// moved over `path` later (StageCopy, StageSmallFile).
struct StagedFile {
  std::string temp;
  std::string path;
};

// Moves the staged file over its `path`, replacing what was there. On
// POSIX a rename, not flushed (FlushFolder or FlushFileSystem makes it
// durable); on Windows MoveFileExW, replacing and written through. On
// failure the temporary file stays where it was.
std::error_code PlaceStaged(const StagedFile& staged);

// Removes the staged file's temporary name, if it is there.
void DiscardStaged(const StagedFile& staged);

}  // namespace platform
