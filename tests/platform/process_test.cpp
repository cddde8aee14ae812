// Another program run without a shell: its arguments reach it as they
// stand, its output is read whole, its exit status told; and the command
// line that Windows is given for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_path.h"
#endif

namespace platform {
namespace {

std::string ReadAll(ChildOutput& child) {
  std::string out;
  char buffer[7];  // small, so that the output comes in several reads
  for (std::size_t count = 0; !child.Read(buffer, count) && count > 0;) out.append(buffer, count);
  return out;
}

TEST(ChildOutput, ArgumentsReachTheProgramAsTheyStand) {
  ChildOutput child;
#ifdef _WIN32
  ASSERT_FALSE(child.Start("cmd", {"/c", "echo", "one", "two"}));
  EXPECT_EQ(ReadAll(child), "one two\r\n");
#else
  const std::vector<std::string> arguments{"[%s]", "a b", "'q'", "$HOME", "-n", "", ";ls", "\\"};
  ASSERT_FALSE(child.Start("printf", arguments));
  EXPECT_EQ(ReadAll(child), "[a b]['q'][$HOME][-n][][;ls][\\]");
#endif
  int status = -1;
  ASSERT_FALSE(child.Wait(status));
  EXPECT_EQ(status, 0);
}

TEST(ChildOutput, TheExitStatusAndAProgramNotOnPath) {
  ChildOutput failing;
#ifdef _WIN32
  ASSERT_FALSE(failing.Start("cmd", {"/c", "exit", "3"}));
#else
  ASSERT_FALSE(failing.Start("sh", {"-c", "exit 3"}));
#endif
  EXPECT_EQ(ReadAll(failing), "");
  int status = -1;
  ASSERT_FALSE(failing.Wait(status));
  EXPECT_EQ(status, 3);

  ChildOutput missing;
  EXPECT_EQ(missing.Start("no-such-program-blankfill", {}), std::errc::no_such_file_or_directory);
}

// Each argument comes back whole from the command line, as the C run-time
// and CommandLineToArgvW split it (on Windows, by the system itself).
TEST(WindowsCommandLine, EachArgumentIsReadBackWhole) {
  const struct {
    std::vector<std::string> arguments;
    const char* line;
  } cases[] = {
      {{"ls-files", "-z"}, "git ls-files -z"},
      {{"-C", "C:\\my files\\tree"}, "git -C \"C:\\my files\\tree\""},
      {{"-C", "C:\\trailing\\"}, "git -C C:\\trailing\\"},
      {{"-C", "C:\\with space\\"}, "git -C \"C:\\with space\\\\\""},
      {{"a\"b"}, "git \"a\\\"b\""},
      {{"a\\\"b"}, "git \"a\\\\\\\"b\""},
      {{""}, "git \"\""},
      {{"tab\there"}, "git \"tab\there\""},
  };
  for (const auto& c : cases) {
    const std::string line = WindowsCommandLine("git", c.arguments);
    EXPECT_EQ(line, c.line);
#ifdef _WIN32
    std::wstring wide;
    ASSERT_FALSE(win32::ToWide(line, wide));
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::string> back;
    for (int i = 1; i < count; ++i) back.push_back(win32::ToUtf8ForDisplay(split[i]));
    ::LocalFree(split);
    EXPECT_EQ(back, c.arguments) << line;
#endif
  }
}

}  // namespace
}  // namespace platform
