#include "platform/file_copy.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/folder.h"
#include "platform/win32/win32_util.h"

// <windows.h> makes CopyFile a macro for CopyFileA or CopyFileW.
#undef CopyFile

namespace platform {
namespace {

using win32::Errno;
using win32::Handle;
using win32::LastError;

// The attributes that the copy takes over from its source, as the system's
// copy does; the rest (compressed, encrypted, sparse...) belong to how the
// data is kept, not to the file.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The hidden temporary name beside `to`: ".NAME.XXXXXX", with NAME cut
// short (between UTF-8 characters) where the whole would be longer than
// the folder takes, and `unique` as the six hex digits.
std::string TempName(const std::string& to, unsigned unique) {
  const std::size_t last = win32::LastSeparator(to);
  const std::size_t start = last == std::string::npos ? 0 : last + 1;
  std::string name = to.substr(start);
  constexpr std::size_t kAdded = 8;  // "." and ".XXXXXX"
  const std::size_t max = MaxNameLength(FolderOf(to));
  if (name.size() + kAdded > max) {
    const std::size_t limit = max > kAdded ? max - kAdded : 0;
    std::size_t keep = std::min(limit, name.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
      --keep;
    name.resize(keep);
  }
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%06x", unique & 0xFFFFFF);
  return to.substr(0, start) + "." + name + suffix;
}

// Makes the temporary file, hidden while it is one, under a name no file
// has yet.
std::error_code MakeTemp(const std::string& to, std::string& temp, Handle& out) {
  unsigned unique = ::GetTickCount() ^ (::GetCurrentProcessId() << 12);
  for (int attempt = 0; attempt < 100; ++attempt, unique = unique * 1103515245u + 12345u) {
    if (auto fault = CheckFault("CreateFileW")) return fault;
    temp = TempName(to, unique >> 8);
    std::wstring wide;
    if (auto error = win32::SystemPath(temp, wide)) return error;
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      out.Reset(handle);
      Observe({.kind = Operation::Kind::Open, .path = temp, .handle = win32::AsInteger(handle),
               .create = true});
      return {};
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return LastError();
  }
  return Errno(EEXIST);
}

// Copies all of `in` to `out` through a buffer.
std::error_code CopyContent(HANDLE in, HANDLE out, const std::string& temp) {
  std::vector<char> buffer(std::size_t{256} << 10);
  std::int64_t offset = 0;
  for (;;) {
    if (auto fault = CheckFault("ReadFile")) return fault;
    DWORD got = 0;
    if (::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0)
      return LastError();
    if (got == 0) return {};
    for (DWORD done = 0; done < got;) {
      if (auto fault = CheckFault("WriteFile")) return fault;
      DWORD put = 0;
      if (::WriteFile(out, buffer.data() + done, got - done, &put, nullptr) == 0) return LastError();
      if (put == 0) return Errno(ENOSPC);
      Observe({.kind = Operation::Kind::Write, .path = temp, .handle = win32::AsInteger(out),
               .offset = offset + done, .data = std::as_bytes(std::span(buffer.data() + done, put))});
      done += put;
    }
    offset += got;
  }
}

// Writes the copy into the open temporary file `out`, gives it the time and
// the attributes of the source (which makes it visible), flushes it and
// closes it.
std::error_code Fill(HANDLE in, const FileStatus& source, DWORD attributes, Handle& out,
                     const std::string& temp) {
  if (auto error = CopyContent(in, out.get(), temp)) return error;
  const std::int64_t handle = win32::AsInteger(out.get());
  if (auto fault = CheckFault("SetFileTime")) return fault;
  FILETIME written;
  if (!win32::ToFileTime(source.lastWrite, written)) return Errno(EINVAL);
  if (::SetFileTime(out.get(), nullptr, nullptr, &written) == 0) return LastError();
  Observe({.kind = Operation::Kind::SetTime, .path = temp, .handle = handle,
           .time = source.lastWrite});
  // Zero times leave the times alone; zero attributes would too, so a
  // source without any gets "normal", which clears "hidden". "Read-only"
  // comes in a second call: Wine keeps "hidden" when both change at once.
  if (auto fault = CheckFault("SetFileInformationByHandle")) return fault;
  FILE_BASIC_INFO basic{};
  const DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  basic.FileAttributes = writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(out.get(), FileBasicInfo, &basic, sizeof basic) == 0)
    return LastError();
  basic.FileAttributes = attributes;
  if (writable != attributes &&
      ::SetFileInformationByHandle(out.get(), FileBasicInfo, &basic, sizeof basic) == 0)
    return LastError();
  Observe({.kind = Operation::Kind::SetMode, .path = temp, .handle = handle,
           .mode = source.permissions});
  if (auto fault = CheckFault("FlushFileBuffers")) return fault;
  if (::FlushFileBuffers(out.get()) == 0) return LastError();
  Observe({.kind = Operation::Kind::Flush, .path = temp, .handle = handle});
  const std::error_code closed = out.Close();
  Observe({.kind = Operation::Kind::Close, .path = temp, .handle = handle});
  return closed;
}

// Removes the temporary file after a failure; it may be read-only already.
void RemoveTemp(const std::string& temp) {
  std::wstring wide;
  if (win32::SystemPath(temp, wide)) return;
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (::DeleteFileW(wide.c_str()) != 0) Observe({.kind = Operation::Kind::Remove, .path = temp});
}

// Opens `from`, checks it and `to`, and writes the copy, flushed, under a
// temporary name beside `to`. On failure nothing is left.
std::error_code WriteCopy(const FilePlace& fromPlace, const FilePlace& toPlace, std::string& temp,
                          FileStatus& source) {
  const std::string& from = fromPlace.shown;
  const std::string& to = toPlace.shown;
  if (auto fault = CheckFault("CreateFileW")) return fault;
  std::wstring wideFrom;
  if (auto error = win32::SystemPath(from, wideFrom)) return error;
  Handle in(::CreateFileW(wideFrom.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.IsValid()) return win32::OpenError(wideFrom);
  Observe({.kind = Operation::Kind::Open, .path = from, .handle = win32::AsInteger(in.get())});
  DWORD attributes = 0;
  if (auto error = win32::StatHandle(in.get(), source, &attributes)) return error;
  if (source.kind != FileKind::Regular) return win32::NotRegular(source);

  // A read-only target is kept, as the system's copy keeps it.
  FileStatus target;
  if (auto error = GetFileStatus(toPlace, target)) {
    if (error != std::errc::no_such_file_or_directory) return error;
  } else if (target.ReadOnly()) {
    return Errno(EACCES);
  }

  Handle out;
  if (auto error = MakeTemp(to, temp, out)) return error;
  // Nothing can write to `from` while it is open for sharing reads only,
  // but its times and attributes can still change: read again after the
  // last byte, they tell.
  std::error_code error = Fill(in.get(), source, attributes & kCopiedAttributes, out, temp);
  FileStatus after;
  if (!error) error = win32::StatHandle(in.get(), after);
  if (!error && !UnchangedBetween(source, after)) error = CopyError::SourceChanged;
  if (error) {
    out.Reset();
    RemoveTemp(temp);
    return error;
  }
  return {};
}


// The temporary file's place, beside `to`.
FilePlace TempPlace(const FilePlace& to, const std::string& temp) {
  const std::size_t last = win32::LastSeparator(temp);
  return Beside(to, last == std::string::npos ? temp : temp.substr(last + 1));
}

}  // namespace

std::error_code CopyFile(const FilePlace& from, const FilePlace& to, FileStatus* copied,
                         const BeforePlace& beforePlace) {
  std::string temp;
  FileStatus source;
  if (auto error = WriteCopy(from, to, temp, source)) return error;
  const StagedFile staged{TempPlace(to, temp), to};
  std::error_code error = beforePlace ? beforePlace(source) : std::error_code{};
  if (!error) error = PlaceStaged(staged);
  if (error) {
    RemoveTemp(temp);
    return error;
  }
  if (auto flushed = FlushFolder(*to.folder)) return flushed;
  if (copied != nullptr) *copied = source;
  return {};
}

std::error_code StageCopy(const FilePlace& from, const FilePlace& to, StagedFile& staged,
                          FileStatus* copied) {
  std::string temp;
  FileStatus source;
  if (auto error = WriteCopy(from, to, temp, source)) return error;
  staged = {TempPlace(to, temp), to};
  if (copied != nullptr) *copied = source;
  return {};
}

}  // namespace platform
