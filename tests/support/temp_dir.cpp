/*
 * Makes, reads, changes and removes real files for tests through the system's own calls, with one
 * body per platform chosen by `_WIN32`. Failures are thrown as exceptions, so a test's setup
 * cannot go on after a step that did not work; `Fail` takes its code from the last failed system
 * call and so has to follow it closely. On Windows, UTF-8 paths pass through `Wide` before a call,
 * and names the system gives come back through `Utf8`. A `TempDir` makes a folder of its own when
 * constructed and removes it with its contents when destroyed.
 */
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace blankfill::testing {
namespace {

// The code is read here, not passed in: GetLastError or errno must still hold the failure when
// this runs. Another system call in between could replace it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
#ifdef _WIN32
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what + " " + path);
#else
  throw std::system_error(errno, std::system_category(), what + " " + path);
#endif
}

#ifdef _WIN32
// `path` as the wide calls take it, through the program's own seam: UTF-8
// names beyond the ANSI code page, and paths beyond 260 characters.
std::wstring Wide(const std::string& path) {
  std::wstring wide;
  if (const auto error = platform::win32::SystemPath(path, wide))
    throw std::system_error(error, "SystemPath " + path);
  return wide;
}

// The way back from `Wide` for names and folders that the system reports, so callers see UTF-8
// alone. A failed conversion throws instead of giving a partial name.
std::string Utf8(const std::wstring& wide) {
  std::string utf8;
  if (const auto error = platform::win32::ToUtf8(wide, utf8))
    throw std::system_error(error, "ToUtf8");
  return utf8;
}

// Never gives INVALID_HANDLE_VALUE: a failed open throws. The caller owns the handle and must
// close it. Others may read and write the file meanwhile, but not delete or rename it, since
// FILE_SHARE_DELETE is not given; a handle left open would thus block later removals.
HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail("CreateFileW", path);
  return handle;
}

// Throws for a missing path. `RemoveAll` and `SetTime` ask the system directly instead, because a
// failure there is not an error at that point.
DWORD AttributesOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) Fail("GetFileAttributesW", path);
  return attributes;
}

// The names in `folder`, "." and ".." left out.
std::set<std::string> NamesOf(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) Fail("FindFirstFileW", folder);
  // FindFirstFileW has already filled `found` with the first entry, so the body runs before the
  // first FindNextFileW; a plain while loop would skip that entry.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(Utf8(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Removes `path` and all it holds; read-only files cannot be removed on
// Windows, so their attribute goes first.
void RemoveAll(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Nothing at `path` counts as already removed.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  // A folder that is a reparse point, such as a junction or a link to a folder, is removed as a
  // link, without going into it. Otherwise the removal would reach files outside the folder that
  // the test made.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // `NamesOf` has collected the names and closed its search before the first removal, so no
    // search is open on the folder when RemoveDirectoryW is called. The folder must be empty by
    // then, hence contents first.
    for (const std::string& name : NamesOf(path)) RemoveAll(path + "\\" + name);
    ::RemoveDirectoryW(wide.c_str());
  } else {
    ::DeleteFileW(wide.c_str());
  }
}

// 100 ns steps between 1601 and 1970.
constexpr std::int64_t kEpochDifference = 116444736000000000;

// A FILETIME counts 100 ns steps from 1601, so finer digits are dropped: 1 s and 250 ns after 1970
// become 10,000,002 steps plus the difference, and the last 50 ns are gone. The time must not lie
// before 1601, where the sum would be negative.
FILETIME ToFileTime(platform::FileTime time) {
  const auto ticks = static_cast<std::uint64_t>(time.seconds * 10'000'000 + time.nanoseconds / 100 +
                                                kEpochDifference);
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

platform::FileTime FromFileTime(FILETIME time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
      kEpochDifference;
  // Rounds down, not toward zero, so that the nanoseconds are never negative before 1970. One step
  // before 1970 is ticks = -1: the seconds are -((1 + 9,999,999) / 10,000,000) = -1, and the rest
  // is 9,999,999 steps, or 999,999,900 ns.
  const std::int64_t seconds = ticks >= 0 ? ticks / 10'000'000 : -((-ticks + 9'999'999) / 10'000'000);
  return {seconds, static_cast<std::int32_t>((ticks - seconds * 10'000'000) * 100)};
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so times can be read and set
// on folders as well as files.
HANDLE OpenForTimes(const std::string& path, DWORD access) {
  return Open(path, access, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// Times: 0 for creation, 1 for last access, 2 for last write.
platform::FileTime GetTime(const std::string& path, int which) {
  const HANDLE handle = OpenForTimes(path, FILE_READ_ATTRIBUTES);
  FILETIME times[3];
  const BOOL ok = ::GetFileTime(handle, &times[0], &times[1], &times[2]);
  ::CloseHandle(handle);
  if (!ok) Fail("GetFileTime", path);
  return FromFileTime(times[which]);
}

// Wine, unlike Windows, refuses to open a read-only file to set its times:
// the attribute is lifted meanwhile.
void SetTime(const std::string& path, int which, platform::FileTime time) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  const bool readOnly =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) ::SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  const HANDLE handle = OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
  const FILETIME value = ToFileTime(time);
  // A null pointer leaves that time as it is, so only the one chosen by `which` changes. Creation
  // time is never set: with `which` 0 all three are null.
  const BOOL ok = ::SetFileTime(handle, nullptr, which == 1 ? &value : nullptr,
                                which == 2 ? &value : nullptr);
  ::CloseHandle(handle);
  // Put back before `ok` is looked at, so the file is read-only again even when SetFileTime failed
  // and this function throws.
  if (readOnly) ::SetFileAttributesW(wide.c_str(), attributes);
  if (!ok) Fail("SetFileTime", path);
}
#endif

}  // namespace

bool UnderWine() {
#ifdef _WIN32
  // Asked once and kept for later calls. Wine's ntdll exports wine_get_version, which that of
  // Windows does not have.
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
#else
  return false;
#endif
}

TempDir::TempDir() {
#ifdef _WIN32
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  // On success the length leaves out the final null, so MAX_PATH still fits in the buffer; a
  // larger value is the room needed, with no usable path written.
  if (length == 0 || length > MAX_PATH) Fail("GetTempPathW", "");
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    // GetTempPathW ends its path with a backslash, so none is added here.
    const std::string path = Utf8(base) + "blankfill-test-" + std::to_string(random() % 1000000000);
    if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) {
      path_ = path;
      return;
    }
    // Only a name already taken is worth another try with a new number; any other error throws at
    // once. The limit ends the loop if names keep colliding.
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) Fail("CreateDirectoryW", path);
  }
#else
  // An empty TMPDIR counts as unset; used as it is, it would put the folder at the root.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/blankfill-test-XXXXXX";
  // mkdtemp replaces the six X in place and makes the folder in the same step, so `pattern` holds
  // the real path afterwards and no other process can take the name in between.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", pattern);
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
#ifdef _WIN32
  try {
    RemoveAll(path_);
  } catch (const std::exception&) {
    // Left behind in the temporary folder; a destructor must not throw.
  }
#else
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing from the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
#endif
}

std::string TempDir::operator/(const std::string& name) const {
  return path_ + (kWindows ? "\\" : "/") + name;
}

std::set<std::string> TempDir::Names() const { return NamesIn(path_); }

std::set<std::string> NamesIn(const std::string& folder) {
#ifdef _WIN32
  return NamesOf(folder);
#else
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
#endif
}

void WriteFile(const std::string& path, const std::string& content, std::uint32_t mode) {
#ifdef _WIN32
  // Opened, then cut: CREATE_ALWAYS would refuse a hidden file.
  const HANDLE handle = Open(path, GENERIC_WRITE, OPEN_ALWAYS);
  // Stays 0 when `content` is empty and the write is skipped, so the size check below holds for
  // that case too.
  DWORD put = 0;
  const BOOL ok = ::SetEndOfFile(handle) &&
                  (content.empty() || ::WriteFile(handle, content.data(),
                                                  static_cast<DWORD>(content.size()), &put, nullptr));
  ::CloseHandle(handle);
  if (!ok || put != content.size()) Fail("WriteFile", path);
#else
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
#endif
  // Set last and explicitly, since a file that already existed keeps its old permissions through
  // the rewrite, and a new one gets the process's defaults. A read-only `mode` also has to wait
  // until the content is written.
  SetPermissions(path, mode);
}

std::string ReadFile(const std::string& path) {
#ifdef _WIN32
  // The size is taken first, then that many bytes are read through a second open, so bytes
  // appended in between are not seen.
  return ReadAt(path, 0, static_cast<std::size_t>(FileSize(path)));
#else
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
#endif
}

std::string ReadAt(const std::string& path, std::int64_t offset, std::size_t count) {
  std::string out(count, '\0');
#ifdef _WIN32
  const HANDLE handle = Open(path, GENERIC_READ, OPEN_EXISTING);
  LARGE_INTEGER at;
  at.QuadPart = offset;
  DWORD got = 0;
  const BOOL ok = ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) &&
                  ::ReadFile(handle, out.data(), static_cast<DWORD>(count), &got, nullptr);
  ::CloseHandle(handle);
  if (!ok) Fail("ReadFile", path);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open", path);
  const ssize_t got = ::pread(fd, out.data(), count, offset);
  ::close(fd);
  if (got < 0) Fail("pread", path);
#endif
  // Fewer bytes than asked for is not an error: reading 10 bytes at offset 4 of a 6-byte file
  // gives 2, and an offset at the end gives an empty string.
  out.resize(static_cast<std::size_t>(got));
  return out;
}

bool Exists(const std::string& path) {
#ifdef _WIN32
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  // lstat looks at the name itself, so a symbolic link whose target is gone still exists here.
  return ::lstat(path.c_str(), &st) == 0;
#endif
}

std::int64_t FileSize(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
    Fail("GetFileAttributesExW", path);
  return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
#else
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw std::system_error(error, "file_size " + path);
  return static_cast<std::int64_t>(size);
#endif
}

void SetFileSize(const std::string& path, std::int64_t size) {
#ifdef _WIN32
  const HANDLE handle = Open(path, GENERIC_WRITE, OPEN_EXISTING);
  LARGE_INTEGER at;
  at.QuadPart = size;
  const BOOL ok = ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
  ::CloseHandle(handle);
  if (!ok) Fail("SetEndOfFile", path);
#else
  std::error_code error;
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), error);
  if (error) throw std::system_error(error, "resize_file " + path);
#endif
}

platform::FileTime Mtime(const std::string& path) {
#ifdef _WIN32
  return GetTime(path, 2);
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) Fail("stat", path);
  return {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
#endif
}

void SetMtime(const std::string& path, platform::FileTime time) {
#ifdef _WIN32
  SetTime(path, 2, time);
#else
  // The first entry is the access time and the second the modification time. UTIME_OMIT leaves its
  // entry untouched, so setting one does not disturb the other.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time.seconds, time.nanoseconds}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail("utimensat", path);
#endif
}

platform::FileTime AccessTime(const std::string& path) {
#ifdef _WIN32
  return GetTime(path, 1);
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) Fail("stat", path);
  return {st.st_atim.tv_sec, static_cast<std::int32_t>(st.st_atim.tv_nsec)};
#endif
}

void SetAccessTime(const std::string& path, platform::FileTime time) {
#ifdef _WIN32
  SetTime(path, 1, time);
#else
  const struct timespec times[2] = {{time.seconds, time.nanoseconds}, {0, UTIME_OMIT}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail("utimensat", path);
#endif
}

std::uint32_t Permissions(const std::string& path) {
#ifdef _WIN32
  // Windows keeps just a read-only attribute, so one of two modes stands for it; `AsStored` gives
  // the same two.
  return (AttributesOf(path) & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) Fail("stat", path);
  // Drops the file type bits and keeps the permissions with set-user-ID, set-group-ID and sticky.
  return st.st_mode & 07777;
#endif
}

void SetPermissions(const std::string& path, std::uint32_t mode) {
#ifdef _WIN32
  const DWORD attributes = AttributesOf(path);
  // Read-only means no write bit for anyone: 0444 sets the attribute, while 0644 or 0200 clears
  // it. The other attributes, such as hidden, are kept.
  const DWORD wanted = (mode & 0222) == 0 ? attributes | FILE_ATTRIBUTE_READONLY
                                          : attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (!::SetFileAttributesW(Wide(path).c_str(), wanted)) Fail("SetFileAttributesW", path);
#else
  if (::chmod(path.c_str(), mode) != 0) Fail("chmod", path);
#endif
}

// What `Permissions` gives back after `SetPermissions` with `mode`, for comparisons that hold on
// both platforms: 0600 stays 0600 on POSIX but reads as 0666 on Windows, and 0555 as 0444.
std::uint32_t AsStored(std::uint32_t mode) {
  if (!kWindows) return mode;
  return (mode & 0222) == 0 ? 0444 : 0666;
}

#ifdef _WIN32
void MakeFolder(const std::string& path) {
  if (!::CreateDirectoryW(Wide(path).c_str(), nullptr)) Fail("CreateDirectoryW", path);
}

void MakeHardLink(const std::string& existing, const std::string& link) {
  if (!::CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr))
    Fail("CreateHardLinkW", link);
}

// Removes one file or one empty folder, and throws when there is nothing at `path`, because
// `AttributesOf` does. A read-only file is refused here, unlike in `RemoveAll`.
void RemovePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = AttributesOf(path);
  const BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(wide.c_str())
                                                               : ::DeleteFileW(wide.c_str());
  if (!ok) Fail("DeleteFileW", path);
}

void RenameOver(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    Fail("MoveFileExW", from);
}
#else
void MakeFolder(const std::string& path) { std::filesystem::create_directory(path); }

void MakeHardLink(const std::string& existing, const std::string& link) {
  std::filesystem::create_hard_link(existing, link);
}

void RemovePath(const std::string& path) {
  // std::filesystem::remove reports a missing path by returning false, not by throwing, so that
  // case is turned into an exception to match the Windows body.
  if (!std::filesystem::remove(path)) throw std::runtime_error("nothing to remove at " + path);
}

void RenameOver(const std::string& from, const std::string& to) {
  std::filesystem::rename(from, to);
}
#endif

#ifdef _WIN32
// Names and texts that differ by platform, so a test can state one expectation for both: the null
// device, the wording for a missing file, and the system calls that read and write.
const char* const kDevicePath = "NUL";
const char* const kMissingFileText = "File not found";
const char* const kReadCall = "ReadFile";
const char* const kWriteCall = "WriteFile";
#else
const char* const kDevicePath = "/dev/null";
const char* const kMissingFileText = "No such file or directory";
const char* const kReadCall = "read";
const char* const kWriteCall = "write";
#endif

}  // namespace blankfill::testing
