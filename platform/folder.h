#pragma once

// Operations on the names in a folder.

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folder_handle.h"

namespace platform {

// The folder part of `path`: everything before its last separator ("." for
// a bare name). On Windows "\" and "/" separate and a drive ("C:") ends
// with ":"; a root keeps its separator ("C:\"), as "/" does on POSIX.
std::string FolderOf(const std::string& path);

// What a name in a folder is, told without following it.
enum class EntryKind {
  Regular,
  Folder,
  Link,  // a symbolic link; on Windows any reparse point (a junction too)
  Other, // a FIFO, a device, a socket
};

struct FolderEntry {
  std::string name;  // without the folder
  EntryKind kind = EntryKind::Other;
};

// The names in the folder held open, "." and ".." left out, each with its
// kind, in no set order. A link among them is told as a Link and never
// followed (a walk enters a folder only through FolderHandle::OpenIn). On
// Windows the names come from the wide calls (FindFirstFileExW); a name
// that UTF-8 cannot spell fails the whole listing with EILSEQ. `entries` is
// set only on success.
std::error_code ListFolder(const FolderHandle& folder, std::vector<FolderEntry>& entries);

// The kind of what `place` names, without following a link at its name.
std::error_code EntryKindOf(const FilePlace& place, EntryKind& kind);

// Removes the name `place`; ENOENT when there is none. The removal is not
// flushed: a crash may bring the name back (FlushFolder makes it durable).
std::error_code RemoveFile(const FilePlace& place);

// Makes the names in `folder` durable: a file made, renamed or removed there
// before this call stays so across a crash or a power loss. Windows offers
// programs without administrator rights no flush of a folder: there the
// layer moves files into place with MoveFileExW and MOVEFILE_WRITE_THROUGH,
// which returns once the move is on disk (the observer is told of a Rename
// and then a FlushFolder), and this call does nothing; a removal is not
// made durable there.
std::error_code FlushFolder(const FolderHandle& folder);

// The longest file name, in bytes of UTF-8, that `folder` always takes (255
// on most file systems, less on some); 255 when the system cannot tell. On
// POSIX the file system counts bytes. On Windows it counts UTF-16 units:
// this is the volume's maximum component length (GetVolumeInformationW,
// 255 on NTFS and FAT), and since no character takes fewer UTF-8 bytes than
// UTF-16 units, a name of that many bytes always fits; a longer one in
// bytes may fit too (255 Greek letters are 510 bytes), which callers that
// shorten names to fit give up, staying safe.
std::size_t MaxNameLength(const std::string& folder);
std::size_t MaxNameLength(const FolderHandle& folder);

// A file written whole under a temporary name in the folder of `target`, to
// be moved over `target` later (StageCopy, StageSmallFile): both places are
// in the one folder held open.
struct StagedFile {
  FilePlace temp;
  FilePlace target;
};

// Moves the staged file over its `target`, replacing what was there. On
// POSIX a rename, not flushed (FlushFolder or FlushFileSystem makes it
// durable); on Windows MoveFileExW, replacing and written through. On
// failure the temporary file stays where it was.
std::error_code PlaceStaged(const StagedFile& staged);

// Removes the staged file's temporary name, if it is there.
void DiscardStaged(const StagedFile& staged);

}  // namespace platform
