/*
 * Handles a file's owner as its numeric user id in decimal text. GetFileOwner fills a FileOwner
 * from the file's status, and the other two functions work from that value alone: one compares it
 * with the process's effective user, the other looks up a name to show.
 */
#include "platform/file_owner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "platform/posix/posix_util.h"

namespace platform {

std::error_code GetFileOwner(const FilePlace& place, FileOwner& out) {
  if (auto fault = CheckFault("stat")) return fault;
  struct stat st;
  if (::fstatat(posix::FolderFd(place), place.name.c_str(), &st, posix::AtNoFollow(place)) != 0)
    return posix::LastErrno();
  out = posix::ToFileOwner(st);
  return {};
}

bool IsRunningUser(const FileOwner& owner) {
  return owner == FileOwner{std::to_string(::geteuid())};
}

std::string OwnerName(const FileOwner& owner) {
  if (owner.id.empty()) return "no owner";
  uid_t uid = 0;
  const char* const last = owner.id.data() + owner.id.size();
  const auto [end, error] = std::from_chars(owner.id.data(), last, uid);
  // Text that is not wholly a number in range, such as "12x", is shown as it stands.
  if (error != std::errc{} || end != last) return owner.id;
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  struct passwd entry;
  struct passwd* found = nullptr;
  // ERANGE means the entry did not fit: the buffer doubles, 4096 to 8192 and so on, until it
  // reaches 1 MiB.
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20))
    buffer.resize(buffer.size() * 2);
  if (found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return "user " + owner.id;
}

}  // namespace platform
