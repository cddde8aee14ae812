#pragma once

// Another program run as a user runs it, with no display: its exit status
// and what it prints, read through pipes. POSIX only.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern char** environ;

namespace blankfill::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The environment of a machine with no display: DISPLAY and WAYLAND_DISPLAY
// unset, and a Qt platform that does not exist (starting it would abort).
inline std::vector<std::string> NoDisplay() {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    environment.push_back(entry);
  }
  environment.push_back("QT_QPA_PLATFORM=no-such-platform");
  return environment;
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs `program` (found on PATH when it has no "/") in `folder` with
// `arguments`, its output in pipes.
inline Outcome RunProgram(const std::string& folder, const std::string& program,
                   std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  std::vector<std::string> environment = NoDisplay();
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execvpe(program.c_str(), Pointers(arguments).data(), Pointers(environment).data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  // Small outputs: read one pipe, then the other.
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) outcome.out.append(buffer, n);
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) outcome.err.append(buffer, n);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace blankfill::testing
