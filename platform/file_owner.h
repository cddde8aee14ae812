#pragma once

// Who owns a file, and who runs this program: identities to compare, so that
// files another user left can be told from the user's own.

#include <string>
#include <system_error>

namespace platform {
struct FilePlace;
}

namespace platform {

// The owner of a file. On POSIX its user id, in decimal ("1000"). On
// Windows the security identifier (SID) of its owner in its string form
// ("S-1-5-21-...-1001"); that owner is a user, or the Administrators group
// ("S-1-5-32-544") for the files an elevated administrator makes. Empty
// where the file system keeps no owner (FAT on Windows): all the files of
// such a volume then share the empty owner, as they share their access.
// Equal ids are the same owner.
struct FileOwner {
  std::string id;

  friend bool operator==(const FileOwner&, const FileOwner&) = default;
};

// The owner of the file at `place`, following a link at its name only where
// the place says so: the owner of the file that opening the place reads. On Windows the file is
// opened for READ_CONTROL alone, with all sharing, which reads no data and
// cannot block. `out` is set only on success.
//
// The owner of a file already open is ByteFile::Owner (byte_file.h), and
// ReadSmallFile (small_file.h) gives the owner of what it read: both are
// read from the handle that reads the content, so no other file can take
// its place between the two.
std::error_code GetFileOwner(const FilePlace& place, FileOwner& out);

// True when `owner` is the user running this program. On POSIX: the
// effective user id, which the system checks access against (root too is a
// user of its own here: it is not every owner). On Windows: the user of the
// process's token, or the token's default owner, which Windows gives to
// every file the process makes: the user again, or, for an elevated
// administrator, the Administrators group. The default owner counts, so
// that an elevated administrator's own files are its own; an administrator
// who is not elevated does not own the group's files. An empty owner is no
// one's.
bool IsRunningUser(const FileOwner& owner);

// How a message names `owner`: the user's name where the system knows it
// ("alice"; "DOMAIN\alice" or "BUILTIN\Administrators" on Windows), else
// "user 1001" on POSIX and the SID on Windows; "no owner" for an empty one.
std::string OwnerName(const FileOwner& owner);

}  // namespace platform
