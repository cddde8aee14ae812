/*
 * Removes, flushes, lists and classifies what a folder holds, and moves staged files to their
 * final names. Most calls take an open folder's descriptor and a name relative to it, so renaming
 * the folder meanwhile does not lead them elsewhere. Changes are reported to Observe after they
 * succeed. A staged file ends either in PlaceStaged or in DiscardStaged.
 */
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/posix_util.h"

namespace platform {

// "a/b" gives "a", "/b" gives "/" and "b" gives "."; a trailing slash counts too, so "a/b/" gives
// "a/b".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::error_code RemoveFile(const FilePlace& place) {
  if (auto fault = CheckFault("unlink")) return fault;
  // With flags of 0 a folder is refused, and a link is removed itself, not its target.
  if (::unlinkat(posix::FolderFd(place), place.name.c_str(), 0) != 0) return posix::LastErrno();
  Observe({.kind = Operation::Kind::Remove, .path = place.shown});
  return {};
}

namespace {

// A descriptor of the folder's own that can be read and flushed: a fresh
// open of "." in it, so that its listing's position is its own and a folder
// held with O_PATH can still be flushed.
int Reopen(const FolderHandle& folder) {
  return ::openat(static_cast<int>(folder.Native()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

// Makes the folder's entries durable: a rename or removal in it may be lost in a crash until this
// succeeds, even when the file's own data was flushed.
std::error_code FlushFolder(const FolderHandle& folder) {
  if (auto fault = CheckFault("open")) return fault;
  const int dir = Reopen(folder);
  if (dir < 0) return posix::LastErrno();
  // A fault here is kept rather than returned, so that the descriptor is still closed below.
  std::error_code error = CheckFault("fsync");
  if (!error && ::fsync(dir) != 0) error = posix::LastErrno();
  ::close(dir);
  if (!error) Observe({.kind = Operation::Kind::FlushFolder, .path = folder.Path()});
  return error;
}

namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

}  // namespace

std::error_code ListFolder(const FolderHandle& folder, std::vector<FolderEntry>& entries) {
  if (auto fault = CheckFault("opendir")) return fault;
  const int fd = Reopen(folder);
  if (fd < 0) return posix::LastErrno();
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* const dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // Taken before close, which may change errno.
    const std::error_code error = posix::LastErrno();
    ::close(fd);
    return error;
  }
  std::vector<FolderEntry> found;
  std::error_code error;
  for (;;) {
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is cleared each round because the fstatat below may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) error = posix::LastErrno();
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Sockets, FIFOs and devices stay Other, as does an entry whose kind cannot be found out, such
    // as one removed since it was listed.
    FolderEntry item{entry->d_name, EntryKind::Other};
    switch (entry->d_type) {
      case DT_REG: item.kind = EntryKind::Regular; break;
      case DT_DIR: item.kind = EntryKind::Folder; break;
      case DT_LNK: item.kind = EntryKind::Link; break;
      case DT_UNKNOWN: {
        // Some file systems do not tell the kind in the listing.
        struct stat status {};
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
          item.kind = KindOfMode(status.st_mode);
        break;
      }
      default: break;
    }
    found.push_back(std::move(item));
  }
  ::closedir(dir);
  // A listing cut short by an error is dropped whole, and the caller's entries stay as they were.
  if (!error) entries = std::move(found);
  return error;
}

std::error_code EntryKindOf(const FilePlace& place, EntryKind& kind) {
  if (auto fault = CheckFault("lstat")) return fault;
  struct stat status {};
  if (::fstatat(posix::FolderFd(place), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return posix::LastErrno();
  kind = KindOfMode(status.st_mode);
  return {};
}

std::size_t MaxNameLength(const std::string& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for no limit and for a failure; 255 serves for either.
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

std::size_t MaxNameLength(const FolderHandle& folder) {
  const long max = ::fpathconf(static_cast<int>(folder.Native()), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

}  // namespace platform

namespace platform {

std::error_code PlaceStaged(const StagedFile& staged) {
  if (auto fault = CheckFault("rename")) return fault;
  // rename replaces an existing target in one step, so others see the old file or the new one;
  // across file systems it fails with EXDEV.
  if (::renameat(posix::FolderFd(staged.temp), staged.temp.name.c_str(),
                 posix::FolderFd(staged.target), staged.target.name.c_str()) != 0)
    return posix::LastErrno();
  Observe({.kind = Operation::Kind::Rename, .path = staged.temp.shown,
           .newPath = staged.target.shown});
  return {};
}

void DiscardStaged(const StagedFile& staged) {
  // Best effort: a failed removal is neither returned nor reported to Observe.
  if (staged.temp.IsSet() &&
      ::unlinkat(posix::FolderFd(staged.temp), staged.temp.name.c_str(), 0) == 0)
    Observe({.kind = Operation::Kind::Remove, .path = staged.temp.shown});
}

}  // namespace platform
