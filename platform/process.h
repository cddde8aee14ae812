#pragma once

// Another program run without a shell, its standard output read through a
// pipe (and, where asked, its standard input written through another): how
// the tree walk asks git for the files of a work tree and their attributes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

class ChildOutput {
 public:
  ChildOutput() = default;
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;
  // Ends the program's output (it sees a broken pipe if it writes on) and
  // waits for it, when Wait has not.
  ~ChildOutput();

  // Starts `program`, looked for in the folders of PATH only (never the
  // current folder; on Windows with ".exe" added when its name has no
  // extension), with `arguments`, each handed to it as it stands: by
  // posix_spawn on POSIX, on Windows in a command line quoted as the C
  // run-time splits it (CreateProcessW, no console window). Its standard
  // input is the null device, or with `input` a pipe that Write feeds;
  // its standard error is the null device. `environment` ("NAME=VALUE"
  // each) is set in its environment over this program's own. ENOENT when
  // no such program is on PATH.
  std::error_code Start(const std::string& program, const std::vector<std::string>& arguments,
                        bool input = false, const std::vector<std::string>& environment = {});

  // Writes all of `bytes` to the program's standard input (started with
  // `input`), waiting while its pipe is full: the caller must read what the
  // program writes meanwhile where it may write more than a pipe holds.
  std::error_code Write(std::span<const char> bytes);

  // Ends the program's standard input: it reads the end of its input.
  void CloseInput();

  // Reads what the program writes next, up to `buffer.size()` bytes, waiting
  // for some; `count` is 0 at the end of its output.
  std::error_code Read(std::span<char> buffer, std::size_t& count);

  // Ends the program's output, which is read to its end before this call as
  // a rule, waits for the program to end and gives its exit status (-1 when
  // a signal ended it).
  std::error_code Wait(int& status);

 private:
  std::intptr_t pipe_ = -1;     // the read end: a descriptor, or a HANDLE on Windows
  std::intptr_t input_ = -1;    // the write end of its standard input, where there is one
  std::intptr_t process_ = -1;  // the process id, or its HANDLE on Windows
};

// The command line that CreateProcessW is given for `program` and
// `arguments`: each quoted where it holds a space, a tab or a quote, or is
// empty, with backslashes doubled before a quote, as CommandLineToArgvW and
// the C run-time read it back. Open to the tests on every system.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
