#pragma once

// What a program prints: the oracles of some tests are real programs (git,
// zstd), run through the shell.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef _WIN32
namespace blankfill::testing {

// The standard output of the shell command `command`, which must succeed.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  return out;
}

}  // namespace blankfill::testing
#endif
