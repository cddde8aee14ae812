#pragma once

// Bytes read and written in order, as a filter takes them: standard input
// and standard output, and named files read from their start to their end
// whatever they are (a regular file, a FIFO, a terminal, a device). No
// buffering of the C library's, no translation of line ends: on Windows
// the handles are read and written by ReadFile and WriteFile, in binary,
// so that CR LF stays the two bytes it is, from and to pipes, files and the
// console alike.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace platform {

// A stream read from its start to its end. It owns the handle of a file it
// opened and closes it when it is destroyed or moved from; standard input
// it only borrows.
class InputStream {
 public:
  InputStream() = default;
  ~InputStream();
  InputStream(InputStream&& other) noexcept;
  InputStream& operator=(InputStream&& other) noexcept;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The program's standard input (descriptor 0; STD_INPUT_HANDLE on
  // Windows, else, for a program started from a command prompt with none,
  // that prompt's console). A stream with no handle fails its reads with
  // EBADF.
  static InputStream StandardInput();

  // Opens `path` for reading only. Anything but a folder opens (EISDIR):
  // a FIFO is waited on until a writer opens it, as `cat` waits. On Linux
  // the last-access time is kept where the system allows it, as
  // ByteFile::OpenForReading keeps it; on Windows the open shares reading,
  // writing and deletion.
  std::error_code Open(const std::string& path);

  // Reads up to buffer.size() bytes, waiting for at least one; `count` is
  // the number read, 0 at the end (on Windows also when the writer of a
  // pipe has closed it, and on a console a read that starts with Ctrl+Z)
  // and on failure, which the result tells apart. A
  // read cut short by a signal is tried again, and a descriptor that
  // another program made non-blocking is waited on.
  std::error_code Read(std::span<std::byte> buffer, std::size_t& count);

  // Whether this stream reads the very regular file that standard output
  // writes to (`blankfill --stdout a.c >> a.c`), which would grow for as
  // long as it is read. False where either is no regular file, or cannot
  // be told.
  bool IsStandardOutput() const;

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  bool owned_ = false;
};

// Writes all of `bytes` to the program's standard output (descriptor 1;
// STD_OUTPUT_HANDLE on Windows, else the console of the command prompt
// that started the program), retrying writes that signals cut short and
// waiting on a non-blocking descriptor. A failure may leave part of them
// written. On Linux a reader that has closed its end ends the program by
// SIGPIPE, unless that signal is ignored: then the write fails with EPIPE.
std::error_code WriteStandardOutput(std::span<const std::byte> bytes);

// Whether `error`, from WriteStandardOutput, says that the reader has
// closed its end of the pipe (EPIPE; ERROR_BROKEN_PIPE or ERROR_NO_DATA
// on Windows): the reader stopped, which is no fault of the writer.
bool IsReaderGone(const std::error_code& error);

}  // namespace platform
