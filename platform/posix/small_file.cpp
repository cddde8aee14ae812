/*
 * Writes a small file by filling a temporary one and renaming it over the target, and reads one
 * back under a size limit. WriteTemp opens the temporary file and hands the descriptor to Fill,
 * which closes it on success and failure alike. WriteSmallFile flushes the data before the rename
 * and the folder after it, so that the new name does not reach the disk ahead of its content.
 * StageSmallFile stops before both the flush and the rename.
 */
#include "platform/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/folder.h"
#include "platform/posix/posix_util.h"

namespace platform {
namespace {

using posix::LastErrno;

// Writes, flushes when `flush` says so, and closes; the descriptor is closed
// however it ends.
std::error_code Fill(int fd, const std::string& path, std::string_view content, bool flush) {
  std::error_code error;
  // A write may take only part: if 6 of 10 bytes are put, `done` becomes 6 and the next round asks
  // for the last 4. An interrupted write leaves `error` clear, so `continue` tries again; other
  // failures end the loop through its condition.
  for (std::size_t done = 0; !error && done < content.size();) {
    if ((error = CheckFault("write"))) break;
    const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0) {
      if (errno != EINTR) error = LastErrno();
      continue;
    }
    if (put == 0) {
      error = posix::Errno(ENOSPC);
      break;
    }
    Observe({.kind = Operation::Kind::Write, .path = path, .handle = fd,
             .offset = static_cast<std::int64_t>(done),
             .data = std::as_bytes(std::span(content.data() + done, static_cast<std::size_t>(put)))});
    done += static_cast<std::size_t>(put);
  }
  if (flush && !error && !(error = CheckFault("fsync"))) {
    if (::fsync(fd) != 0)
      error = LastErrno();
    else
      Observe({.kind = Operation::Kind::Flush, .path = path, .handle = fd});
  }
  // A fault given here becomes the result but does not skip ::close below, so the descriptor is
  // still released.
  std::error_code closed = CheckFault("close");
  // Told before the release, after which another thread may get the number.
  Observe({.kind = Operation::Kind::Close, .path = path, .handle = fd});
  if (::close(fd) != 0 && !closed) closed = LastErrno();
  return error ? error : closed;
}

// Writes `content` to `tempPath`, made or cut.
std::error_code WriteTemp(const FilePlace& temp, std::string_view content, bool flush) {
  if (auto fault = CheckFault("open")) return fault;
  const int fd = ::openat(posix::FolderFd(temp), temp.name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return LastErrno();
  Observe({.kind = Operation::Kind::Open, .path = temp.shown, .handle = fd, .create = true,
           .truncate = true});
  return Fill(fd, temp.shown, content, flush);
}

}  // namespace

std::error_code StageSmallFile(const FilePlace& place, const FilePlace& temp,
                               std::string_view content, StagedFile& staged) {
  if (auto error = WriteTemp(temp, content, false)) {
    (void)RemoveFile(temp);
    return error;
  }
  staged = {temp, place};
  return {};
}

std::error_code WriteSmallFile(const FilePlace& place, const FilePlace& temp,
                               std::string_view content) {
  std::error_code error = WriteTemp(temp, content, true);
  if (!error && !(error = CheckFault("rename"))) {
    if (::renameat(posix::FolderFd(temp), temp.name.c_str(), posix::FolderFd(place),
                   place.name.c_str()) != 0)
      error = LastErrno();
    else
      Observe({.kind = Operation::Kind::Rename, .path = temp.shown, .newPath = place.shown});
  }
  if (error) {
    (void)RemoveFile(temp);
    return error;
  }
  // The rename is already done, so a failure here is returned with the new content in place.
  return FlushFolder(*place.folder);
}

std::error_code ReadSmallFile(const FilePlace& place, std::size_t limit, std::string& out,
                              FileOwner* owner) {
  if (auto fault = CheckFault("open")) return fault;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait, before the check of its kind
  // could refuse it.
  const int fd = ::openat(posix::FolderFd(place), place.name.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return LastErrno();
  std::string content;
  std::error_code error;
  FileStatus status;
  FileOwner readOwner;
  if (!(error = posix::StatDescriptor(fd, status, &readOwner))) {
    if (status.kind != FileKind::Regular)
      error = posix::NotRegular(status);
    else if (static_cast<std::uint64_t>(status.size) > limit)
      error = posix::Errno(EFBIG);
  }
  char buffer[4096];
  while (!error) {
    if ((error = CheckFault("read"))) break;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno != EINTR) error = LastErrno();
      continue;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // The file can grow after the size check above: with a limit of 10, a file of 10 bytes passes
    // there, but fails here if 12 are read.
    if (content.size() > limit) error = posix::Errno(EFBIG);
  }
  ::close(fd);
  if (error) return error;
  out = std::move(content);
  if (owner != nullptr) *owner = std::move(readOwner);
  return {};
}

}  // namespace platform
