#include "core/tab_scan.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>

#include <string>

#include "tests/support/encoded_text.h"
#include "tests/support/expand_in_pieces.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill {
namespace {

using namespace blankfill::testing;

constexpr Encoding kAll[] = {Encoding::Bytes,   Encoding::Utf8,    Encoding::Utf16Le,
                             Encoding::Utf16Be, Encoding::Utf32Le, Encoding::Utf32Be};

// A file holds a tab exactly when the pass would change it: the scan is
// held against the pass's own rule, for a tab at the first unit, on both
// sides of the scan's block edges and at the last unit, and for the byte 9
// inside units that are no tab.
TEST(ScanFile, FindsATabWhereverThePassWouldConvertOne) {
  TempDir dir;
  constexpr std::size_t kBlock = 64 << 10;
  // The first read takes 16 KiB, the later ones a block each.
  constexpr std::size_t kFirst = 16 << 10;
  for (Encoding encoding : kAll) {
    const std::size_t unit = UnitBytes(encoding);
    const std::string mark = MarkOf(encoding);
    const std::string filler = Unit(encoding, 'x');
    // Units that hold a byte 9 without being a tab (U+0900, U+0109,
    // U+090000 where the unit is wide enough).
    const std::string notTabs =
        unit == 1 ? std::string() : Unit(encoding, 0x0900) + Unit(encoding, 0x0109);
    const std::size_t units = (kFirst + 2 * kBlock + 64) / unit;
    std::vector<std::size_t> places = {0, units - 1};
    for (std::size_t edge : {kFirst, kBlock, kFirst + kBlock, 2 * kBlock, kFirst + 2 * kBlock})
      for (std::size_t at = edge - 2 * unit; at <= edge + unit; at += unit)
        places.push_back(at / unit - mark.size() / unit);
    for (std::size_t place : places) {
      std::string content = mark + notTabs;
      for (std::size_t i = 0; i < units; ++i) content += i == place ? Unit(encoding, '\t') : filler;
      for (const std::string& text : {content, mark + notTabs + std::string(units * unit, 'x')}) {
        SCOPED_TRACE(std::string(NameOf(encoding)) + " tab at unit " + std::to_string(place));
        // An odd trailing byte 9 is no whole unit, and no tab.
        const std::string file = unit > 1 ? text + "\t" : text;
        WriteFile(dir / "f", file);
        TabScan scan;
        ASSERT_FALSE(ScanFile(dir / "f", scan));
        EXPECT_EQ(scan.encoding, encoding == Encoding::Bytes ? Encoding::Bytes : encoding);
        EXPECT_EQ(scan.holdsTab, ConvertedAs(encoding, file) != file);
        EXPECT_FALSE(scan.looksBinary);
      }
    }
  }
}

// A file that ends just at the edge of a read, or a byte past it, is read
// to its end and no further, its last byte a tab or not; with a lexer too.
TEST(ScanFile, AFileEndingAtTheEdgeOfARead) {
  TempDir dir;
  constexpr std::size_t kFirst = 16 << 10, kBlock = 64 << 10;
  for (const std::size_t size : {kFirst - 1, kFirst, kFirst + 1, kFirst + kBlock, kFirst + kBlock + 1}) {
    for (const bool tab : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (tab ? " with a tab last" : " without a tab"));
      std::string text(size, 'x');
      for (std::size_t i = 99; i < size; i += 100) text[i] = '\n';
      if (tab) text.back() = '\t';
      WriteFile(dir / "f.c", text);
      TabScan scan;
      ASSERT_FALSE(ScanFile(dir / "f.c", scan));
      EXPECT_EQ(scan.holdsTab, tab);
      ASSERT_FALSE(ScanFile(dir / "f.c", scan, DataTabs::Kept, true));
      EXPECT_EQ(scan.holdsTab, tab);
      EXPECT_EQ(scan.dataTabs, 0u);
      // The tab last inside a string: data, and counted as such.
      if (tab) {
        text[size - 2] = '"';
        text += '"';
        WriteFile(dir / "f.c", text);
        ASSERT_FALSE(ScanFile(dir / "f.c", scan, DataTabs::Kept, true));
        EXPECT_FALSE(scan.holdsTab);
        EXPECT_EQ(scan.dataTabs, 1u);
      }
    }
  }
}

#ifdef __linux__
// The system's own files tell a size of 0 and hold more: they are read to
// the end a read finds, not to the size. A process's environment, its one
// tab beyond the first read, and its status, which holds tabs at once.
TEST(ScanFile, AFileWhoseSizeSaysNothingIsReadToItsEnd) {
  TabScan scan;
  ASSERT_FALSE(ScanFile(platform::At("/proc/self/status"), scan));
  EXPECT_TRUE(scan.holdsTab);

  const std::string big = "BIG=" + std::string(40000, 'x') + "\t";
  char* const env[] = {const_cast<char*>(big.c_str()), nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execle("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr), env);
    ::_exit(127);
  }
  const std::string environ = "/proc/" + std::to_string(child) + "/environ";
  // Until the child runs sleep, its environment is this process's.
  bool execed = false;
  for (int i = 0; i < 200 && !execed; ++i) {
    std::ifstream in(environ, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    execed = head == "BIG=";
    if (!execed) ::usleep(10000);
  }
  ASSERT_TRUE(execed);
  struct stat status {};
  ASSERT_EQ(::stat(environ.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  const std::error_code error = ScanFile(platform::At(environ), scan);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(error);
  EXPECT_TRUE(scan.holdsTab);
}
#endif

TEST(ScanFile, TellsABinaryFileAndAnEmptyOne) {
  TempDir dir;
  const struct {
    const char* what;
    std::string content;
    bool binary, tab;
  } cases[] = {
      {"empty", "", false, false},
      {"a zero byte", std::string("ELF\0\t", 5), true, true},
      {"a zero byte beyond the first 8000", std::string(8000, 'a') + std::string(1, '\0'), false,
       false},
      {"UTF-16 (zero bytes in its units)", MarkOf(Encoding::Utf16Le) + Unit(Encoding::Utf16Le, 'a'),
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "f", c.content);
    TabScan scan;
    ASSERT_FALSE(ScanFile(dir / "f", scan));
    EXPECT_EQ(scan.looksBinary, c.binary);
    EXPECT_EQ(scan.holdsTab, c.tab);
  }
}

// Looking at a file changes nothing of it, a read-only one included; what
// cannot be read is an error, and the scan is left as it was.
TEST(ScanFile, ReadsWithoutChangingTheFileAndFailsOnWhatItCannotRead) {
  TempDir dir;
  WriteFile(dir / "read-only", "a\tb", 0444);
  const platform::FileTime old{1'500'000'000, 123'456'700};  // in Windows' 100 ns
  SetMtime(dir / "read-only", old);
  SetAccessTime(dir / "read-only", old);
  TabScan scan;
  ASSERT_FALSE(ScanFile(dir / "read-only", scan));
  EXPECT_TRUE(scan.holdsTab);
  EXPECT_EQ(Mtime(dir / "read-only"), old);
  if (!kWindows) {
    EXPECT_EQ(AccessTime(dir / "read-only"), old);  // kept where the system allows
  }
  EXPECT_EQ(ReadFile(dir / "read-only"), "a\tb");

  MakeFolder(dir / "folder");
  TabScan untouched;
  untouched.holdsTab = true;
  EXPECT_EQ(ScanFile(dir / "missing", untouched), std::errc::no_such_file_or_directory);
  EXPECT_EQ(ScanFile(dir / "folder", untouched), std::errc::is_a_directory);
  EXPECT_TRUE(untouched.holdsTab);
}

// Where data tabs are kept, only a tab of layout makes the file one to
// convert, wherever the lexer's pieces and the scan's blocks end: the scan
// agrees with the expansion of the whole text, and a whole scan counts the
// data tabs and finds the first one's line.
TEST(ScanFile, WithALexerOnlyATabOfLayoutCounts) {
  TempDir dir;
  constexpr std::size_t kBlock = 64 << 10;
  const std::string line = "echo 'a\tb'\n";  // one data tab a line
  std::string text = "#!/bin/sh\n";
  while (text.size() < 2 * kBlock + 100) text += line;
  for (std::size_t at : {std::size_t{11}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 50}) {
    SCOPED_TRACE(at);
    std::string content = text;
    content.insert(at, "\t");  // lands between words or inside a quote
    WriteFile(dir / "script", content);
    const std::string expanded = ExpandInPieces({}, content, {}, nullptr, Language::Shell);
    TabScan scan;
    ASSERT_FALSE(ScanFile(dir / "script", scan, DataTabs::Kept));
    EXPECT_EQ(scan.language, Language::Shell);
    EXPECT_EQ(scan.holdsTab, expanded != content);
  }
  WriteFile(dir / "script", text);
  TabScan scan;
  ASSERT_FALSE(ScanFile(dir / "script", scan, DataTabs::Kept, true));
  EXPECT_FALSE(scan.holdsTab);
  EXPECT_EQ(scan.dataTabs, (text.size() - 10) / line.size());
  ASSERT_TRUE(scan.firstData.has_value());
  EXPECT_EQ(scan.firstData->reason, DataReason::Quote);
  EXPECT_EQ(scan.firstDataLine, 2u);
  // Without a lexer every tab counts.
  ASSERT_FALSE(ScanFile(dir / "script", scan));
  EXPECT_TRUE(scan.holdsTab);
  // A lexed language in UTF-16: its tabs all stay.
  WriteFile(dir / "w.c", std::string("\xFF\xFE\t\0x\0", 6));
  ASSERT_FALSE(ScanFile(dir / "w.c", scan, DataTabs::Kept));
  EXPECT_FALSE(scan.holdsTab);
}

}  // namespace
}  // namespace blankfill
