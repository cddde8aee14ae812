#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/posix/posix_util.h"

extern char** environ;

namespace platform {
namespace {

// The program's path in the first folder of PATH that holds it as an
// executable regular file; empty when none does. An empty entry of PATH,
// which would mean the current folder, is passed over.
std::string FindOnPath(const std::string& program) {
  // A program given with a slash is taken as a path and not searched for or checked; the spawn
  // reports if it is missing.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // "/a:/b" yields "/a" and then "/b"; the last entry has no colon and leaves folders empty,
    // which ends the loop.
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = std::string(folder) + "/" + program;
    struct stat status {};
    // The file kind is checked as well because a folder can also pass X_OK.
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

}  // namespace

ChildOutput::~ChildOutput() {
  CloseInput();
  if (pipe_ >= 0) ::close(static_cast<int>(pipe_));
  pipe_ = -1;
  if (process_ > 0) {
    int status = 0;
    (void)Wait(status);
  }
}

std::error_code ChildOutput::Start(const std::string& program,
                                   const std::vector<std::string>& arguments, bool input,
                                   const std::vector<std::string>& environment) {
  const std::string found = FindOnPath(program);
  if (found.empty()) return {ENOENT, std::generic_category()};
  if (auto fault = CheckFault("posix_spawn")) return fault;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return posix::LastErrno();
  int inputEnds[2] = {-1, -1};
  if (input && ::pipe2(inputEnds, O_CLOEXEC) != 0) {
    const std::error_code error = posix::LastErrno();
    ::close(ends[0]);
    ::close(ends[1]);
    return error;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The pipes first: should one have come as descriptor 0, 1 or 2 (this
  // program started with those closed), the null device then takes that
  // place only after it.
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  if (input)
    ::posix_spawn_file_actions_adddup2(&actions, inputEnds[0], 0);
  else
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // This program's environment, but for the names that `environment` sets.
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    bool replaced = false;
    for (const std::string& own : environment)
      if (const auto equals = own.find('='); setting.substr(0, equals + 1) == own.substr(0, equals + 1))
        replaced = true;
    if (!replaced) envp.push_back(*entry);
  }
  std::vector<std::string> settings = environment;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  std::string name = program;
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = ::posix_spawn(&pid, found.c_str(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (input) ::close(inputEnds[0]);
  if (result != 0) {
    ::close(ends[0]);
    if (input) ::close(inputEnds[1]);
    return {result, std::generic_category()};
  }
  pipe_ = ends[0];
  input_ = inputEnds[1];
  process_ = pid;
  return {};
}

std::error_code ChildOutput::Write(std::span<const char> bytes) {
  if (input_ < 0) return {EBADF, std::generic_category()};
  while (!bytes.empty()) {
    // MSG_NOSIGNAL has no pipe's kin: a program gone is told by EPIPE, and
    // the signal, where not ignored, is held off for this write alone.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t put = ::write(static_cast<int>(input_), bytes.data(), bytes.size());
    const int error = errno;
    if (put < 0 && error == EPIPE) {
      // The signal this write raised, if pending now, is taken here.
      const timespec now{0, 0};
      ::sigtimedwait(&pipeSignal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (put < 0) {
      if (error == EINTR) continue;
      return {error, std::generic_category()};
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

void ChildOutput::CloseInput() {
  if (input_ >= 0) ::close(static_cast<int>(input_));
  input_ = -1;
}

std::error_code ChildOutput::Read(std::span<char> buffer, std::size_t& count) {
  count = 0;
  if (pipe_ < 0) return {EBADF, std::generic_category()};
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(pipe_), buffer.data(), buffer.size());
    // A count of 0 for a buffer that is not empty means that every write end is closed.
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      return {};
    }
    if (errno != EINTR) return posix::LastErrno();
  }
}

std::error_code ChildOutput::Wait(int& status) {
  if (process_ <= 0) return {ECHILD, std::generic_category()};
  CloseInput();
  if (pipe_ >= 0) {
    ::close(static_cast<int>(pipe_));
    pipe_ = -1;
  }
  int raw = 0;
  while (::waitpid(static_cast<pid_t>(process_), &raw, 0) < 0) {
    if (errno != EINTR) {
      process_ = -1;
      return posix::LastErrno();
    }
  }
  process_ = -1;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return {};
}

}  // namespace platform
