#include "platform/file_owner.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "platform/byte_file.h"
#include "platform/small_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

#ifdef _WIN32
// The SID of the process token's user, or of its default owner, in string
// form, read here on its own.
std::string TokenSid(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
  DWORD size = 0;
  (void)::GetTokenInformation(token, what, nullptr, 0, &size);
  std::vector<char> buffer(size);
  std::string out;
  if (size > 0 && ::GetTokenInformation(token, what, buffer.data(), size, &size) != 0) {
    const PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    LPSTR text = nullptr;
    if (::ConvertSidToStringSidA(sid, &text) != 0) {
      out = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return out;
}
#endif

// A file this process makes is its user's, read the same by path, from an
// open ByteFile and from a small file's read.
TEST(FileOwner, AFileMadeHereIsTheRunningUsers) {
  TempDir dir;
  WriteFile(dir / "f", "content");
  platform::FileOwner byPath;
  ASSERT_FALSE(platform::GetFileOwner(dir / "f", byPath));
  EXPECT_TRUE(platform::IsRunningUser(byPath)) << byPath.id;
  EXPECT_FALSE(platform::OwnerName(byPath).empty());

  platform::ByteFile file;
  file.Bind(platform::At(dir / "f"));
  ASSERT_FALSE(file.OpenForUpdate());
  platform::FileOwner open;
  ASSERT_FALSE(file.Owner(open));
  EXPECT_EQ(open, byPath);
  ASSERT_FALSE(file.Close());

  std::string content;
  platform::FileOwner read;
  ASSERT_FALSE(platform::ReadSmallFile(dir / "f", 64, content, &read));
  EXPECT_EQ(content, "content");
  EXPECT_EQ(read, byPath);

#ifdef _WIN32
  // The SID path: the owner is the token's user, or its default owner (the
  // Administrators group for an elevated administrator).
  EXPECT_EQ(byPath.id.rfind("S-1-", 0), 0u) << byPath.id;
  const std::string user = TokenSid(TokenUser);
  const std::string byDefault = TokenSid(TokenOwner);
  ASSERT_FALSE(user.empty());
  EXPECT_TRUE(byPath.id == user || byPath.id == byDefault)
      << byPath.id << " is neither " << user << " nor " << byDefault;
  EXPECT_TRUE(platform::IsRunningUser({user}));
  EXPECT_TRUE(platform::IsRunningUser({byDefault}));
#else
  EXPECT_EQ(byPath.id, std::to_string(::geteuid()));
#endif
}

TEST(FileOwner, OthersAreNotTheRunningUser) {
  EXPECT_FALSE(platform::IsRunningUser({}));
  EXPECT_EQ(platform::OwnerName({}), "no owner");
#ifdef _WIN32
  // Local System, which the tests never run as.
  EXPECT_FALSE(platform::IsRunningUser({"S-1-5-18"}));
  // The Administrators group, whose name depends on the system's language.
  EXPECT_NE(platform::OwnerName({"S-1-5-32-544"}).find('\\'), std::string::npos);
  EXPECT_EQ(platform::OwnerName({"S-1-5-21-1-2-3-4242"}), "S-1-5-21-1-2-3-4242");
#else
  const platform::FileOwner other{std::to_string(::geteuid() + 4242)};
  EXPECT_FALSE(platform::IsRunningUser(other));
  EXPECT_EQ(platform::OwnerName({"0"}), "root");
  EXPECT_EQ(platform::OwnerName({"4242424"}), "user 4242424");
#endif
}

TEST(FileOwner, AMissingFileHasNone) {
  TempDir dir;
  platform::FileOwner owner{"untouched"};
  EXPECT_EQ(platform::GetFileOwner(dir / "missing", owner), std::errc::no_such_file_or_directory);
  EXPECT_EQ(owner.id, "untouched");
}

#ifndef _WIN32
// Another user's file, by path and open; the owner of a symbolic link is
// that of the file it leads to.
TEST(FileOwner, AnotherUsersFileIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  TempDir dir;
  WriteFile(dir / "theirs", "x");
  ASSERT_EQ(::chown((dir / "theirs").c_str(), 4242, 4242), 0);
  ASSERT_EQ(::symlink((dir / "theirs").c_str(), (dir / "link").c_str()), 0);
  for (const char* name : {"theirs", "link"}) {
    SCOPED_TRACE(name);
    platform::FileOwner owner;
    ASSERT_FALSE(platform::GetFileOwner(dir / name, owner));
    EXPECT_EQ(owner.id, "4242");
    EXPECT_FALSE(platform::IsRunningUser(owner));
    platform::ByteFile file;
    file.Bind(platform::At(dir / name));
    ASSERT_FALSE(file.OpenForUpdate());
    ASSERT_FALSE(file.Owner(owner));
    EXPECT_EQ(owner.id, "4242");
  }
}
#endif

}  // namespace
}  // namespace blankfill::testing
