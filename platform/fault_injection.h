#pragma once

// A seam through which tests make one platform operation fail, and watch
// every operation that changes or flushes a file.
//
// Every system call that the platform layer makes on behalf of its callers
// first asks CheckFault(), but for the opening of a folder (FolderHandle,
// folder_handle.h), which changes nothing and which tests do themselves to
// name their files, armed or not. While a test has armed the seam with FailAt(n),
// the n-th such call (counting from 1 after the arming) fails with EIO
// without touching the system; all other calls go through. With the seam
// disarmed, calls are only counted, which lets a test learn how many
// operations a piece of work makes.
//
// After each call that succeeded and changed a file or a folder, or flushed
// one, the layer tells the observer, if one is set, what it did: enough to
// replay the work on a model of the file system and ask which states a
// crash could leave (see Operation).
//
// The counters and the observer are process-wide. The layer may be called
// from several threads at once: the observer is then called under a lock,
// one operation at a time, so that it sees one order of them all. Arming and
// setting are for a test's own thread, between pieces of work.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/file_time.h"

namespace platform {

// Resets the count to 0 and makes the n-th call from now fail (n >= 1),
// counting only the calls named `what` when it is given, with `error` (EIO
// when none is given: a full disk is ENOSPC); n = 0 disarms the seam.
void FailAt(std::int64_t n, std::string_view what = {}, std::error_code error = {});

// How many operations were made since the last FailAt().
std::int64_t OperationCount();

// Called by the implementation before each operation, named after its
// system call ("open", "read", "write", ... on POSIX; "CreateFileW",
// "ReadFile", "WriteFile", ... on Windows). Returns the armed error when
// this is the armed operation.
std::error_code CheckFault(const char* what);

// One operation that changed or flushed a file or a folder. Handles are the
// system's (descriptors, HANDLEs as integers); a handle names the file that
// the Open which gave it named, until its Close. Paths are as the caller
// gave them.
struct Operation {
  enum class Kind {
    Open,         // `path` opened as `handle`; `create`: made if missing;
                  // `truncate`: cut to 0 bytes
    Write,        // `data` written to `handle` at `offset`
    Copy,         // `length` bytes of `source` from `sourceOffset` written to
                  // `handle` at `offset`
    SetSize,      // `handle` cut or grown to `length` bytes
    SetMode,      // `handle` given the permission bits `mode`
    SetTime,      // the last-write time of `handle`, or of `path` when
                  // `handle` is -1, set to `time`
    Flush,        // `handle`'s data and metadata made durable
    FlushFolder,  // the names in the folder `path` made durable
    FlushFileSystem,  // everything written, set, made, renamed or removed on
                      // the file system that holds `path` made durable
    WriteBack,    // a write to disk of `handle` started, durable or not
    MakeUnnamed,  // a file without a name made in the folder `path`, open as
                  // `handle`
    Link,         // the file open as `handle` given the name `newPath`
    Rename,       // `path` renamed to `newPath`, replacing what it named
    Remove,       // the name `path` removed
    Close,        // `handle` closed
  };
  Kind kind = Kind::Open;
  std::string_view path{};
  std::string_view newPath{};
  std::int64_t handle = -1;
  std::int64_t source = -1;
  std::int64_t offset = 0;
  std::int64_t sourceOffset = 0;
  std::int64_t length = 0;
  std::span<const std::byte> data{};
  bool create = false;
  bool truncate = false;
  FileTime time{};
  std::uint32_t mode = 0;
};

// Sets the observer that is told of each such operation after it succeeded;
// an empty function removes it.
void SetOperationObserver(std::function<void(const Operation&)> observer);

// Called by the implementation after each such operation.
void Observe(const Operation& operation);

}  // namespace platform
