// Another program run without a shell: its arguments reach it as they
// stand, its output is read whole, its exit status told; and the command
// line that Windows is given for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// A program fed through its standard input, a block at a time, each
// block's echo read before the next goes in; its environment with a
// setting of the caller's over this program's own.
TEST(ChildOutput, InputWrittenAndEnvironmentSet) {
  ChildOutput echo;
  std::string block(4000, 'x');
  block += "\n";
#ifdef _WIN32
  // cmd reads a line of its input and writes it back.
  ASSERT_FALSE(echo.Start("cmd", {"/v:on", "/c", "set /p line=& echo [!line!]"}, true));
  ASSERT_FALSE(echo.Write(std::string_view("one line\n")));
  echo.CloseInput();
  EXPECT_EQ(ReadAll(echo), "[one line]\r\n");
  int status = -1;
  ASSERT_FALSE(echo.Wait(status));
  EXPECT_EQ(status, 0);
#else
  ASSERT_FALSE(echo.Start("cat", {}, true));
  for (int round = 0; round < 50; ++round) {
    block[0] = static_cast<char>('a' + round % 26);
    ASSERT_FALSE(echo.Write(block));
    std::string got;
    char buffer[1024];
    while (got.size() < block.size()) {
      std::size_t count = 0;
      ASSERT_FALSE(echo.Read(buffer, count));
      ASSERT_GT(count, 0u);
      got.append(buffer, count);
    }
    ASSERT_EQ(got, block);
  }
  echo.CloseInput();
  std::size_t count = 1;
  char buffer[16];
  ASSERT_FALSE(echo.Read(buffer, count));
  EXPECT_EQ(count, 0u);  // its input ended, it ended its output
  int status = -1;
  ASSERT_FALSE(echo.Wait(status));
  EXPECT_EQ(status, 0);
#endif

  ChildOutput shown;
#ifdef _WIN32
  ASSERT_FALSE(shown.Start("cmd", {"/c", "echo", "%BLANKFILL_TEST%"}, false, {"BLANKFILL_TEST=set here"}));
  EXPECT_EQ(ReadAll(shown), "set here\r\n");
#else
  ::setenv("BLANKFILL_TEST", "this program's", 1);
  ASSERT_FALSE(shown.Start("sh", {"-c", "printf '%s|%s' \"$BLANKFILL_TEST\" \"$HOME\""}, false,
                           {"BLANKFILL_TEST=set here"}));
  EXPECT_EQ(ReadAll(shown), std::string("set here|") + std::getenv("HOME"));
  ::unsetenv("BLANKFILL_TEST");
#endif
  ASSERT_FALSE(shown.Wait(status));

  // A program that has ended: a write fails, and the program does not
  // end this one by a signal.
  ChildOutput gone;
#ifndef _WIN32
  ASSERT_FALSE(gone.Start("true", {}, true));
  EXPECT_EQ(ReadAll(gone), "");
  std::error_code error;
  for (int i = 0; i < 100 && !error; ++i) error = gone.Write(block);
  EXPECT_EQ(error, std::errc::broken_pipe);
  ASSERT_FALSE(gone.Wait(status));
#endif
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
