#include "core/conversion_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_times.h"
#include "core/pass_record.h"
#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/file_owner.h"
#include "tests/support/encoded_text.h"
#include "tests/support/names.h"
#include "tests/support/recording_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The conversion, byte by byte, as the pass must write it.
std::string Converted(const std::string& in) {
  std::string out;
  for (char c : in) out += c == '\t' ? std::string("  ") : std::string(1, c);
  return out;
}

// The record of an unfinished pass on f.txt, beside its backup f.bak.
const std::string kRecord = ".f.bak.blankfill-unfinished";

// An instant with odd seconds and a fraction, which the job keeps to the
// even second below.
constexpr platform::FileTime kOddTime{1'702'203'337, 800'000'000};  // 2023-12-10
constexpr platform::FileTime kOddTimeCut{1'702'203'336, 0};

// Runs PrepareJob and expects the error it raises.
std::string PrepareError(ConversionJob& job, const std::string& path) {
  try {
    PrepareJob(job, path);
  } catch (const EFileError& error) {
    return error.what();
  }
  ADD_FAILURE() << "PrepareJob accepted " << path;
  return {};
}

// Runs the pass and expects the file error it raises.
std::string PassError(ConversionJob& job, const std::string& path) {
  RecordingProgress progress;
  try {
    RunPass(job, progress);
  } catch (const EFileError& error) {
    return error.what();
  }
  ADD_FAILURE() << "RunPass completed on " << path;
  return {};
}

TEST(ConversionJob, TheRoadOfOneFile) {
  TempDir dir;
  const std::string chosen = dir / "notes.txt";
  WriteFile(chosen, "a\tb\r\n", 0640);
  SetMtime(chosen, kOddTime);

  ConversionJob job;
  PrepareJob(job, chosen);
  EXPECT_EQ(ReadFile(dir / "notes.bak"), "a\tb\r\n");
  EXPECT_EQ(Permissions(dir / "notes.bak"), AsStored(0640));
  EXPECT_EQ(Mtime(dir / "notes.bak"), kOddTime);
  EXPECT_EQ(job.BackupFile.Path(), dir / "notes.bak");
  EXPECT_EQ(job.TargetFile.Path(), chosen);
  EXPECT_FALSE(job.BackupFile.IsOpen());
  EXPECT_FALSE(job.TargetFile.IsOpen());
  EXPECT_NE(job.SavedTime, 0.0);
  EXPECT_DOUBLE_EQ(job.SavedTime, ReadFileTime(chosen));

  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(chosen), "a  b\r\n");
  EXPECT_EQ(progress.max, 5);
  ASSERT_FALSE(progress.positions.empty());
  EXPECT_EQ(progress.positions.front(), 0);
  EXPECT_EQ(progress.positions.back(), 5);
  EXPECT_EQ(Mtime(chosen), kOddTimeCut);
  EXPECT_EQ(Permissions(chosen), AsStored(0640));
  EXPECT_EQ(ReadFile(dir / "notes.bak"), "a\tb\r\n");
  EXPECT_EQ(Mtime(dir / "notes.bak"), kOddTime);
  EXPECT_FALSE(job.BackupFile.IsOpen());
  EXPECT_FALSE(job.TargetFile.IsOpen());
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"notes.txt", "notes.bak"}));
}

TEST(ConversionJob, ConvertsEveryKindOfContent) {
  std::string large;
  std::mt19937 random(7);
  for (int i = 0; i < 700'000; ++i) {
    const auto byte = static_cast<char>(random() % 256);
    large += random() % 12 == 0 ? '\t' : byte;
  }
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"three tabs", "\t\t\t"},
      {"no tabs", "plain text\r\nwith lines\n"},
      {"a tab last", "x\t"},
      {"bytes 0 and 255", std::string("\0\t\xff", 3)},
      {"double-byte characters", "\x95\x5C\t\x82\xa0"},
      {"several blocks, tabs across their edges", large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string chosen = dir / "f.txt";
    WriteFile(chosen, c.content);
    WriteFile(dir / "f.bak", "an older backup, replaced");
    SetMtime(chosen, kOddTime);
    ConversionJob job;
    PrepareJob(job, chosen);
    EXPECT_EQ(ReadFile(dir / "f.bak"), c.content);
    RecordingProgress progress;
    RunPass(job, progress);
    EXPECT_EQ(ReadFile(chosen), Converted(c.content));
    EXPECT_EQ(Mtime(chosen), kOddTimeCut);
    EXPECT_EQ(progress.max, static_cast<int>(c.content.size()));
    EXPECT_EQ(progress.positions.front(), 0);
    EXPECT_EQ(progress.positions.back(), static_cast<int>(c.content.size()));
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
  }
}

// A text whose byte-order mark names UTF-16 or UTF-32 is converted in its
// code units, a tab at any place of it: at its start, at each edge of the
// pass's blocks of 128 KiB, at its end, before an incomplete unit; and
// nothing else changes, bytes 9 in other units included. UTF-8 with its mark
// and text without one are converted byte by byte.
TEST(ConversionJob, ConvertsTheCodeUnitsThatTheMarkNames) {
  constexpr std::size_t kBlock = std::size_t{128} << 10;
  const auto atEveryEdge = [&](Encoding encoding) {
    // Tabs in the last unit of each block and the first of the next, and
    // units that hold bytes 9 without being tabs all along.
    const std::size_t unit = UnitBytes(encoding);
    const std::size_t mark = MarkOf(encoding).size();
    std::u32string text((3 * kBlock + 1000 - mark) / unit, U'x');
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = unit == 1 ? U'.' : U'उ';
    for (std::size_t edge = kBlock; edge < 4 * kBlock; edge += kBlock) {
      text[(edge - mark) / unit - 1] = U'	';
      text[(edge - mark) / unit] = U'	';
    }
    return Encoded(encoding, text);
  };
  const struct {
    const char* what;
    std::function<std::string(Encoding)> content;  // after the mark
  } positions[] = {
      {"only the mark", [](Encoding) { return std::string(); }},
      {"a tab first", [](Encoding e) { return Encoded(e, U"\tab"); }},
      {"tabs at every block edge", atEveryEdge},
      {"a tab last", [](Encoding e) { return Encoded(e, U"ab\t"); }},
      {"a tab, then an odd trailing byte", [](Encoding e) { return Encoded(e, U"a\t") + "\t"; }},
      {"three trailing bytes", [](Encoding e) { return Encoded(e, U"\t") + std::string("\t\0\t", 3); }},
      // U+12409 is the surrogates D809 DC09, with a byte 9 in each half.
      {"a surrogate pair with bytes 9", [](Encoding e) { return Encoded(e, U"\U00012409\t"); }},
      // U+0941 U+2000 in UTF-16LE are the bytes 41 09 00 20: a tab's two
      // bytes across two units.
      {"bytes 9 in other units", [](Encoding e) {
         return Encoded(e, U"\u0941\u2000\u0900\u0909\U00010909\t");
       }},
      {"mark-like units inside", [](Encoding e) { return Encoded(e, U"\uFEFF\t\uFFFE\t"); }},
  };
  const Encoding encodings[] = {Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Utf32Le,
                                Encoding::Utf32Be, Encoding::Utf8,    Encoding::Bytes};
  for (const Encoding encoding : encodings)
    for (const auto& position : positions) {
      const std::string content = MarkOf(encoding) + position.content(encoding);
      SCOPED_TRACE(std::string(position.what) + ", " + NameOf(encoding) + ": " +
                   ::testing::PrintToString(content.substr(0, 24)));
      TempDir dir;
      const std::string chosen = dir / "f.txt";
      WriteFile(chosen, content);
      ConversionJob job;
      PrepareJob(job, chosen);
      RecordingProgress progress;
      RunPass(job, progress);
      const std::string expected = ConvertedAs(encoding, content);
      EXPECT_TRUE(ReadFile(chosen) == expected);
      EXPECT_EQ(FileSize(chosen), static_cast<std::int64_t>(expected.size()));
      EXPECT_EQ(progress.max, static_cast<int>(content.size()));
      EXPECT_EQ(progress.positions.back(), static_cast<int>(content.size()));
    }
}

TEST(ConversionJob, ReportsProgressOncePerBlockNotPerByte) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, std::string(std::size_t{4} << 20, 'x'));
  ConversionJob job;
  PrepareJob(job, chosen);
  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_GT(progress.positions.size(), 2u);
  EXPECT_LT(progress.positions.size(), 1000u);
  EXPECT_EQ(progress.positions.back(), 4 << 20);
}

TEST(ConversionJob, ASecondChoiceOfTheConvertedFileBacksUpTheConvertedContent) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "\tx");
  ConversionJob job;
  PrepareJob(job, chosen);
  RecordingProgress progress;
  RunPass(job, progress);
  PrepareJob(job, chosen);
  EXPECT_EQ(ReadFile(dir / "f.bak"), "  x");
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(chosen), "  x");
}

TEST(ConversionJob, TheJobCanRunAgainAfterACompletedPass) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "a\tb");
  ConversionJob job;
  PrepareJob(job, chosen);
  RecordingProgress progress;
  RunPass(job, progress);
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(chosen), "a  b");
}

TEST(ConversionJob, AReadOnlyFileGivesTheRangeErrorAndIsLeftAlone) {
  TempDir dir;
  const std::string chosen = dir / "ro.txt";
  WriteFile(chosen, "a\tb", 0444);
  SetMtime(chosen, kOddTime);
  ConversionJob job;
  PrepareJob(job, chosen);
  EXPECT_EQ(Permissions(dir / "ro.bak"), 0444u);

  for (int attempt = 0; attempt < 2; ++attempt) {
    RecordingProgress progress;
    try {
      RunPass(job, progress);
      ADD_FAILURE() << "the pass ran over a read-only file";
    } catch (const EInvalidOperation& error) {
      EXPECT_STREQ(error.what(), "TProgressBar property out of range");
    }
    EXPECT_TRUE(progress.positions.empty());
    EXPECT_EQ(ReadFile(chosen), "a\tb");
    EXPECT_EQ(Mtime(chosen), kOddTime);
  }

  // The read-only backup is in the way of a fresh one.
  EXPECT_THAT(PrepareError(job, chosen), HasSubstr(dir / "ro.bak"));
  EXPECT_EQ(ReadFile(dir / "ro.bak"), "a\tb");
}

TEST(ConversionJob, AMissingBackupGivesTheRangeErrorAndLeavesTheFileAlone) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "a\tb");
  SetMtime(chosen, kOddTime);
  ConversionJob job;
  PrepareJob(job, chosen);
  RemovePath(dir / "f.bak");
  RecordingProgress progress;
  EXPECT_THROW(RunPass(job, progress), EInvalidOperation);
  EXPECT_EQ(ReadFile(chosen), "a\tb");
  EXPECT_EQ(Mtime(chosen), kOddTime);
}

TEST(ConversionJob, AnUnboundJobGivesTheRangeError) {
  TempDir dir;
  WriteFile(dir / "f.txt", "a\tb");
  ConversionJob job;
  RecordingProgress progress;
  EXPECT_THROW(RunPass(job, progress), EInvalidOperation);
  EXPECT_EQ(ReadFile(dir / "f.txt"), "a\tb");
}

TEST(ConversionJob, AFailedCopyIsReportedAndLeavesNoUsableJob) {
  TempDir dir;
  WriteFile(dir / "good.txt", "good");
  ConversionJob job;
  PrepareJob(job, dir / "good.txt");

  const std::string message = PrepareError(job, dir / "missing.txt");
  EXPECT_THAT(message, HasSubstr(dir / "missing.bak"));
  EXPECT_THAT(message, HasSubstr(kMissingFileText));
  EXPECT_FALSE(Exists(dir / "missing.bak"));
  EXPECT_FALSE(job.BackupFile.IsBound());
  EXPECT_FALSE(job.TargetFile.IsBound());
  EXPECT_EQ(job.SavedTime, 0.0);
  RecordingProgress progress;
  EXPECT_THROW(RunPass(job, progress), EInvalidOperation);
  EXPECT_FALSE(Exists(dir / "missing.txt"));
}

TEST(ConversionJob, AReadOnlyBackupInTheWayIsReportedAndKept) {
  TempDir dir;
  WriteFile(dir / "f.txt", "new content");
  WriteFile(dir / "f.bak", "an old backup", 0444);
  ConversionJob job;
  const std::string message = PrepareError(job, dir / "f.txt");
  EXPECT_THAT(message, HasSubstr(dir / "f.bak"));
  EXPECT_THAT(message, HasSubstr("Permission denied"));
  EXPECT_EQ(ReadFile(dir / "f.bak"), "an old backup");
  EXPECT_EQ(ReadFile(dir / "f.txt"), "new content");
}

TEST(ConversionJob, RefusesAFileThatWouldBeItsOwnBackup) {
  TempDir dir;
  WriteFile(dir / "old.bak", "a\tb");
  WriteFile(dir / "linked.txt", "c\td");
  // Another name for the same file, as a case-insensitive file system gives.
  MakeHardLink(dir / "linked.txt", dir / "linked.bak");
  for (const char* name : {"old.bak", "linked.txt"}) {
    SCOPED_TRACE(name);
    ConversionJob job;
    EXPECT_THAT(PrepareError(job, dir / name), HasSubstr("its backup would be the file itself"));
    EXPECT_FALSE(job.TargetFile.IsBound());
  }
  EXPECT_EQ(ReadFile(dir / "old.bak"), "a\tb");
  EXPECT_EQ(ReadFile(dir / "linked.txt"), "c\td");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"old.bak", "linked.txt", "linked.bak"}));
}

TEST(ConversionJob, RefusesWhatIsNoRegularFileWithoutBlocking) {
  TempDir dir;
  MakeFolder(dir / "folder.d");
  std::set<std::string> names{"folder.d"};
  std::vector<std::string> paths{dir / "folder.d", kDevicePath};
#ifndef _WIN32
  // Windows has no FIFOs; its NUL device is tried on both.
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
  names.insert("fifo.txt");
  paths.push_back(dir / "fifo.txt");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ConversionJob job;
    EXPECT_THAT(PrepareError(job, path), HasSubstr("is not a regular file"));
  }
  EXPECT_EQ(dir.Names(), names);
}

TEST(ConversionJob, RefusesAFileChangedSinceItsBackup) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "a\tb");
  ConversionJob job;
  PrepareJob(job, chosen);
  WriteFile(chosen, "saved by another program");
  EXPECT_THAT(PassError(job, chosen), HasSubstr("has changed since its backup was made"));
  EXPECT_EQ(ReadFile(chosen), "saved by another program");

  // Replaced by a new file of the same size and time: another file all the same.
  PrepareJob(job, chosen);
  const auto time = Mtime(chosen);
  WriteFile(dir / "other", "saved by another program");
  SetMtime(dir / "other", time);
  RenameOver(dir / "other", chosen);
  EXPECT_THAT(PassError(job, chosen), HasSubstr("has changed"));

  // Deleted: refused, and not made anew.
  PrepareJob(job, chosen);
  RemovePath(chosen);
  EXPECT_THAT(PassError(job, chosen), HasSubstr(kMissingFileText));
  EXPECT_FALSE(Exists(chosen));
}

TEST(ConversionJob, AFileThatCannotBeOpenedForWritingKeepsItsContent) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "a\tb");
  ConversionJob job;
  PrepareJob(job, chosen);
  SetPermissions(chosen, 0444);
  EXPECT_THAT(PassError(job, chosen), HasSubstr("for writing"));
  EXPECT_EQ(ReadFile(chosen), "a\tb");
}

TEST(ConversionJob, AFileDatedOutsideThePackedRangeIsConvertedAndKeepsItsNewTime) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "a\tb");
  SetMtime(chosen, {157'766'400, 0});  // 1975
  ConversionJob job;
  PrepareJob(job, chosen);
  EXPECT_EQ(job.SavedTime, 0.0);
  const auto before = std::time(nullptr);
  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(chosen), "a  b");
  EXPECT_GE(Mtime(chosen).seconds, before - 1);
}

TEST(ConversionJob, AFileOfTwoGibibytesAndMore) {
  TempDir dir;
  const std::string chosen = dir / "big.txt";
  const std::int64_t size = (std::int64_t{1} << 31) + 3;
  WriteFile(chosen, "\t");
  SetFileSize(chosen, size - 1);
  {
    std::FILE* f = std::fopen(chosen.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputc('\t', f);
    std::fclose(f);
  }
  ConversionJob job;
  PrepareJob(job, chosen);
  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_EQ(FileSize(chosen), size + 2);
  EXPECT_GT(progress.max, 0);
  EXPECT_EQ(progress.positions.back(), progress.max);
  EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
  EXPECT_EQ(ReadAt(chosen, 0, 3), std::string("  \0", 3));
  EXPECT_EQ(ReadAt(chosen, size - 1, 3), std::string("\0  ", 3));
}

// A read or write failure midway: the pass stops, sets no time, names the
// backup, leaves the record that keeps the backup, and a retry completes.
TEST(ConversionJob, AFailureMidwayIsReportedAndTheJobCanBeRetried) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  const std::string content = std::string(600'000, 'x') + "\t";
  WriteFile(chosen, content);
  SetMtime(chosen, kOddTime);
  ConversionJob job;
  PrepareJob(job, chosen);

  // The content takes five blocks: fail the third read, then the third write.
  for (const char* operation : {kReadCall, kWriteCall}) {
    SCOPED_TRACE(operation);
    platform::FailAt(3, operation);
    const std::string message = PassError(job, chosen);
    platform::FailAt(0);
    EXPECT_THAT(message, HasSubstr("failed: Input/output error"));
    EXPECT_THAT(message, HasSubstr("kept in the backup \"" + dir / "f.bak" + "\""));
    EXPECT_NE(ReadFile(chosen), Converted(content));
    EXPECT_NE(Mtime(chosen), kOddTimeCut);
    EXPECT_EQ(ReadFile(dir / "f.bak"), content);
    EXPECT_TRUE(Exists(dir / kRecord));
  }
  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(chosen), Converted(content));
  EXPECT_EQ(Mtime(chosen), kOddTimeCut);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
}

// Every platform operation of a whole job fails in turn. Whatever fails,
// the original content stays on disk, in the chosen file or whole in the
// backup, and a chosen file left other than converted was reported. Where
// the record of an unfinished pass is left, choosing the file again
// finishes the job from the kept backup.
TEST(ConversionJob, AFailureOfAnyOperationLosesNoDataAndIsReportedWhenItMatters) {
  const std::string content = std::string(300'000, 'a') + "\tb\t" + std::string(300'000, 'c');
  const auto run = [&](const TempDir& dir, RecordingProgress& progress) {
    ConversionJob job;
    PrepareJob(job, dir / "f.txt");
    RunPass(job, progress);
  };
  std::int64_t operations = 0;
  {
    TempDir dir;
    WriteFile(dir / "f.txt", content);
    RecordingProgress progress;
    platform::FailAt(0);
    run(dir, progress);
    operations = platform::OperationCount();
  }
  ASSERT_GT(operations, 15);

  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operations) +
                 " fails");
    TempDir dir;
    WriteFile(dir / "f.txt", content);
    WriteFile(dir / "f.bak", "an earlier backup");
    RecordingProgress progress;
    bool reported = false;
    platform::FailAt(n);
    try {
      run(dir, progress);
    } catch (const std::exception&) {
      reported = true;
    }
    platform::FailAt(0);
    const std::string chosen = ReadFile(dir / "f.txt");
    const std::string backup = ReadFile(dir / "f.bak");
    EXPECT_TRUE(chosen == content || backup == content);
    if (chosen != Converted(content)) {
      EXPECT_TRUE(reported);
    }
    if (Exists(dir / kRecord)) {
      EXPECT_EQ(backup, content);
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak", kRecord}));
      ConversionJob job;
      PrepareJob(job, dir / "f.txt");
      EXPECT_TRUE(job.Unfinished);
      RunPass(job, progress);
      EXPECT_EQ(ReadFile(dir / "f.txt"), Converted(content));
    }
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
  }
}

}  // namespace
}  // namespace blankfill::testing

namespace blankfill::testing {
namespace {

// Leaves `chosen` as a pass that failed midway leaves it: partly rewritten,
// the record beside its backup.
void InterruptAPass(const std::string& chosen, const ExpansionRule& rule = {}) {
  ConversionJob job;
  PrepareJob(job, chosen, rule);
  platform::FailAt(3, kWriteCall);  // the record, the first block, then this
  RecordingProgress progress;
  EXPECT_THROW(RunPass(job, progress), EFileError);
  platform::FailAt(0);
}

// `text` `count` times over.
std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Five blocks, with tabs in the first and the middle.
std::string LargeContent() {
  return "\t" + std::string(300'000, 'a') + "\tb\t" + std::string(300'000, 'c');
}

TEST(UnfinishedPass, ChoosingTheFileAgainFinishesItFromTheKeptBackup) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  const std::string content = LargeContent();
  WriteFile(chosen, content);
  SetMtime(chosen, kOddTime);
  InterruptAPass(chosen);
  ASSERT_TRUE(Exists(dir / kRecord));
  ASSERT_TRUE(ReadFile(chosen) != content) << "the pass changed nothing";
  const auto backupInode = [&] {
    platform::FileStatus status;
    EXPECT_FALSE(platform::GetFileStatus(dir / "f.bak", status));
    return status.inode;
  };
  const auto inode = backupInode();

  ConversionJob job;
  PrepareJob(job, chosen);
  EXPECT_TRUE(job.Unfinished);
  EXPECT_THAT(UnfinishedNotice(job), HasSubstr("\"" + chosen + "\" did not finish"));
  EXPECT_THAT(UnfinishedNotice(job), HasSubstr("kept in the backup \"" + dir / "f.bak" + "\""));
  EXPECT_EQ(backupInode(), inode) << "the backup was not copied over";
  EXPECT_TRUE(ReadFile(dir / "f.bak") == content);
  EXPECT_EQ(Mtime(dir / "f.bak"), kOddTime);
  EXPECT_DOUBLE_EQ(job.SavedTime, ReadFileTime(dir / "f.bak"));

  RecordingProgress progress;
  RunPass(job, progress);
  EXPECT_FALSE(job.Unfinished);
  EXPECT_TRUE(ReadFile(chosen) == Converted(content));
  EXPECT_EQ(Mtime(chosen), kOddTimeCut);
  EXPECT_EQ(progress.positions.back(), static_cast<int>(content.size()));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));

  // Done: the next choice makes a fresh backup again.
  PrepareJob(job, chosen);
  EXPECT_FALSE(job.Unfinished);
  EXPECT_TRUE(ReadFile(dir / "f.bak") == Converted(content));
}

// Text of several blocks in `encoding`, with wide, combining and invalid
// characters among tabs at every column, so that some fall on the blocks'
// edges.
std::string RuleContent(Encoding encoding) {
  const std::u32string line = U"\tx\tx\u5B57\ty e\u0301\t=\U0001F600\tz\r\n  \tend\n";
  std::string text = MarkOf(encoding);
  for (int i = 0; text.size() < 700'000; ++i) {
    text += Encoded(encoding, line.substr(0, line.size() - static_cast<std::size_t>(i % 5)));
    if (UnitBytes(encoding) == 1 && i % 7 == 0) text += "\xFF\xE5\t";
  }
  return text;
}

constexpr ExpansionRule kStops8{ExpansionRule::Kind::TabStops, 8, false};
constexpr ExpansionRule kSpaces4{ExpansionRule::Kind::Spaces, 4, false};

TEST(ConversionJob, ConvertsByTheRuleItIsGiven) {
  const ExpansionRule rules[] = {kStops8, kSpaces4, {ExpansionRule::Kind::TabStops, 3, true}};
  for (Encoding encoding : {Encoding::Bytes, Encoding::Utf8, Encoding::Utf16Be, Encoding::Utf32Le})
    for (const ExpansionRule& rule : rules) {
      SCOPED_TRACE(std::string(NameOf(encoding)) + " " + RuleOptions(rule));
      TempDir dir;
      const std::string chosen = dir / "f.txt";
      const std::string content = RuleContent(encoding);
      WriteFile(chosen, content);
      ConversionJob job;
      PrepareJob(job, chosen, rule);
      EXPECT_EQ(job.Rule, rule);
      RecordingProgress progress;
      RunPass(job, progress);
      EXPECT_TRUE(ReadFile(chosen) == ConvertedBy(rule, encoding, content));
      EXPECT_TRUE(ReadFile(dir / "f.bak") == content);
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
    }
}

// The record names the rule of its pass, and the pass that finishes it
// takes that rule, whatever the next job asks; an old record without a
// rule means the default.
TEST(UnfinishedPass, IsFinishedByTheRuleItBeganWith) {
  const struct {
    ExpansionRule began, asked;
    const char* recorded;  // the record's rule line, "" for none
  } cases[] = {
      {kStops8, kSpaces4, "rule: tab-stops 8\n"},
      {{ExpansionRule::Kind::Spaces, 3, true}, {}, "rule: spaces 3 initial\n"},
      {{}, kStops8, ""},
      {kStops8, kStops8, "rule: tab-stops 8\n"},
  };
  for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(NameOf(encoding)) + ", began by " + RuleOptions(c.began) +
                   ", asked " + RuleOptions(c.asked));
      TempDir dir;
      const std::string chosen = dir / "f.txt";
      const std::string content = RuleContent(encoding);
      WriteFile(chosen, content);
      InterruptAPass(chosen, c.began);
      const std::string record = ReadFile(dir / kRecord);
      EXPECT_EQ(record.substr(record.find('\n', record.find("backup-time: ")) + 1), c.recorded)
          << "the lines after the backup's time";

      ConversionJob job;
      PrepareJob(job, chosen, c.asked);
      EXPECT_TRUE(job.Unfinished);
      EXPECT_EQ(job.Rule, c.began);
      if (c.began == c.asked)
        EXPECT_THAT(UnfinishedNotice(job, c.asked), Not(HasSubstr("rule")));
      else
        EXPECT_THAT(UnfinishedNotice(job, c.asked),
                    HasSubstr("It is finished by the rule it began with, " + RuleWords(c.began) +
                              ", not " + RuleWords(c.asked) + "."));
      RecordingProgress progress;
      RunPass(job, progress);
      EXPECT_TRUE(ReadFile(chosen) == ConvertedBy(c.began, encoding, content));
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
    }
}

// A record that cannot be trusted is an error that touches nothing, and
// says which file to restore or remove.
TEST(UnfinishedPass, ARecordThatCannotBeTrustedIsReportedAndTouchesNothing) {
  const struct {
    const char* what;
    const char* choose;  // f.txt was interrupted; f.c shares its backup f.bak
    std::function<void(const TempDir&)> spoil;
    std::vector<std::string> hints;
  } cases[] = {
      {"a file that shares the backup", "f.c", [](const TempDir&) {},
       {"holds the original content of \"f.txt\"", "Choose \"f.txt\" first"}},
      {"the backup gone", "f.txt",
       [](const TempDir& dir) { RemovePath(dir / "f.bak"); },
       {"cannot be found", "remove \"<record>\""}},
      {"the backup changed", "f.txt",
       [](const TempDir& dir) { WriteFile(dir / "f.bak", "something else"); },
       {"has changed since", "copy it over the file", "remove"}},
      {"the backup retimed", "f.txt",
       [](const TempDir& dir) { SetMtime(dir / "f.bak", {1'000'000'000, 0}); },
       {"has changed since"}},
      {"an unreadable record", "f.txt",
       [](const TempDir& dir) { WriteFile(dir / kRecord, "garbage\n"); },
       {"not one that blankfill can read", "restore it from there", "remove"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "f.txt", LargeContent());
    WriteFile(dir / "f.c", "int\tx;");
    InterruptAPass(dir / "f.txt");
    c.spoil(dir);
    const auto names = dir.Names();
    std::map<std::string, std::string> before;
    for (const auto& name : names) before[name] = ReadFile(dir / name);

    ConversionJob job;
    const std::string message = PrepareError(job, dir / c.choose);
    for (std::string hint : c.hints) {
      const std::string placeholder = "<record>";
      if (const auto at = hint.find(placeholder); at != std::string::npos)
        hint.replace(at, placeholder.size(), dir / kRecord);
      EXPECT_THAT(message, HasSubstr(hint));
    }
    EXPECT_THAT(message, HasSubstr("Nothing was changed"));
    EXPECT_FALSE(job.TargetFile.IsBound());
    EXPECT_EQ(dir.Names(), names);
    for (const auto& [name, content] : before) EXPECT_TRUE(ReadFile(dir / name) == content) << name;
  }
}

// Names of the longest legal length (255 bytes of UTF-8), of characters of
// one, two, three and four bytes: the backup's name is as long, and the
// names the job makes beside it (the copy's temporary file, the record)
// must not be longer than the folder takes, nor cut inside a character.
TEST(UnfinishedPass, NamesOfTheLongestLegalLengthWork) {
  const struct {
    const char* what;
    std::string stem;  // the name without ".txt"
  } cases[] = {
      {"ASCII", std::string(251, 'n')},
      {"Greek, two bytes each", Repeated("λ", 125) + "n"},
      {"Chinese, three bytes each", Repeated("文", 83) + "nn"},
      {"outside the BMP, four bytes each", Repeated("😀", 62) + "nnn"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string name = c.stem + ".txt";
    ASSERT_EQ(name.size(), 255u) << c.what;
    const std::string chosen = dir / name;
    const std::string content = LargeContent();
    WriteFile(chosen, content);

    ConversionJob job;
    PrepareJob(job, chosen);
    EXPECT_TRUE(ReadFile(dir / (c.stem + ".bak")) == content) << c.what;
    InterruptAPass(chosen);
    PrepareJob(job, chosen);
    EXPECT_TRUE(job.Unfinished) << c.what;
    RecordingProgress progress;
    RunPass(job, progress);
    EXPECT_TRUE(ReadFile(chosen) == Converted(content)) << c.what;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{name, c.stem + ".bak"})) << c.what;
  }
}

// Names that no ANSI code page spells, and a path longer than the 260
// characters of MAX_PATH: the whole job, an interrupted pass included.
TEST(UnfinishedPass, NamesBeyondTheAnsiCodePageAndLongPathsWork) {
  TempDir dir;
  std::string deep = dir.path();
  for (const char* part : {"Φάκελος", "文件夹", "😀"}) {
    deep += (kWindows ? "\\" : "/") + Repeated(part, 6) + std::string(60, 'd');
    MakeFolder(deep);
  }
  ASSERT_GT(deep.size(), 260u);
  for (const std::string& folder : {dir.path(), deep}) {
    for (const NamedFile& file : kUnicodeNames) {
      const std::string what = std::string(file.what) + " in " + folder;
      const std::string chosen = folder + (kWindows ? "\\" : "/") + file.name;
      const std::string backup = folder + (kWindows ? "\\" : "/") + file.backup;
      const std::string content = LargeContent();
      WriteFile(chosen, content);
      SetMtime(chosen, kOddTime);

      ConversionJob job;
      PrepareJob(job, chosen);
      EXPECT_FALSE(job.Unfinished) << what;
      EXPECT_TRUE(ReadFile(backup) == content) << what;
      EXPECT_EQ(Mtime(backup), kOddTime) << what;
      InterruptAPass(chosen);
      PrepareJob(job, chosen);
      EXPECT_TRUE(job.Unfinished) << what;
      EXPECT_THAT(UnfinishedNotice(job), HasSubstr("\"" + backup + "\"")) << what;
      RecordingProgress progress;
      RunPass(job, progress);
      EXPECT_TRUE(ReadFile(chosen) == Converted(content)) << what;
      EXPECT_EQ(Mtime(chosen), kOddTimeCut) << what;
      EXPECT_EQ(NamesIn(folder).size(), folder == deep ? 2u : 3u)
          << what << ": the file and its backup, and nothing left behind";
      RemovePath(chosen);
      RemovePath(backup);
    }
  }
}

}  // namespace
}  // namespace blankfill::testing

namespace blankfill::testing {
namespace {

// Whose record and backup the job trusts. The users: the owner of the
// chosen file, another user, and root as the administrator.
#ifndef _WIN32
constexpr uid_t kRoot = 0;
constexpr uid_t kOwner = 4242;
constexpr uid_t kOther = 4343;

const char* const kNeedsRoot =
    "files of other users, and a process of another user, take root (CI runs the tests as root)";

void GiveTo(const std::string& path, uid_t uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

std::string NameOf(uid_t uid) { return platform::OwnerName({std::to_string(uid)}); }

// Runs `work` as the user `uid` (with that user's group alone) and gives
// what it returned: in a child process when that is not who runs the tests.
// A child that cannot become the user, or that throws, says so instead.
std::string AsUser(uid_t uid, const std::function<std::string()>& work) {
  if (uid == ::geteuid()) return work();
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    std::string result;
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
      result = "could not become user " + std::to_string(uid);
    } else {
      try {
        result = work();
      } catch (const std::exception& error) {
        result = std::string("threw: ") + error.what();
      }
    }
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t put = ::write(channel[1], result.data() + done, result.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended badly";
  return result;
}

// Chooses the file and converts it: "finished" when PrepareJob took the
// backup for the original of an unfinished pass and the pass ran, else the
// message of the refusal.
std::string ChooseAndFinish(const std::string& chosen) {
  ConversionJob job;
  try {
    PrepareJob(job, chosen);
    if (!job.Unfinished) return "not taken for an unfinished pass";
    RecordingProgress progress;
    RunPass(job, progress);
  } catch (const EFileError& error) {
    return error.what();
  }
  return "finished";
}

// What a folder holds, content and time, to see that nothing changed.
std::map<std::string, std::pair<std::string, platform::FileTime>> Snapshot(const TempDir& dir) {
  std::map<std::string, std::pair<std::string, platform::FileTime>> out;
  for (const auto& name : dir.Names()) out[name] = {ReadFile(dir / name), Mtime(dir / name)};
  return out;
}
#endif

// A record and a backup are taken for the chosen file's original only when
// each belongs to the file's owner or to the user running the program. In
// a shared sticky folder, as /tmp is, another user's files are refused,
// named with their owner, and nothing changes; the administrator can still
// finish the job on a user's file.
TEST(UnfinishedPass, OnlyTheFilesOwnersOrTheRunningUsersRecordAndBackupAreTrusted) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine gives every file the same owner, the user it runs as, so no file of "
                  "another user can be made there; the owner SIDs are read in the tests of the "
                  "user's own files (FileOwner, UnfinishedPass)";
#else
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  const struct {
    const char* what;
    uid_t file, record, backup, runner;
    bool foreignRecord, foreignBackup;
  } cases[] = {
      {"all the owner's, run by the owner", kOwner, kOwner, kOwner, kOwner, false, false},
      {"all the owner's, run by the administrator", kOwner, kOwner, kOwner, kRoot, false, false},
      {"the running user's, on another user's file", kOther, kOwner, kOwner, kOwner, false, false},
      {"another user left both", kOwner, kOther, kOther, kOwner, true, true},
      {"another user's record, the owner's backup", kOwner, kOther, kOwner, kOwner, true, false},
      {"the owner's record, another user's backup", kOwner, kOwner, kOther, kOwner, false, true},
      {"another user left both, run by the administrator", kOwner, kOther, kOther, kRoot, true,
       true},
      {"the administrator's, run by the owner", kOwner, kRoot, kRoot, kOwner, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    const std::string chosen = dir / "f.txt";
    const std::string content = LargeContent();
    WriteFile(chosen, content, 0666);
    InterruptAPass(chosen);
    GiveTo(chosen, c.file);
    GiveTo(dir / kRecord, c.record);
    GiveTo(dir / "f.bak", c.backup);
    const auto before = Snapshot(dir);

    const std::string outcome = AsUser(c.runner, [&] { return ChooseAndFinish(chosen); });
    if (!c.foreignRecord && !c.foreignBackup) {
      EXPECT_EQ(outcome, "finished");
      EXPECT_TRUE(ReadFile(chosen) == Converted(content));
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
      continue;
    }
    EXPECT_THAT(outcome, HasSubstr("not to you or to the owner of \"" + chosen + "\" (" +
                                   NameOf(c.file) + ")"));
    EXPECT_THAT(outcome, HasSubstr("Nothing was changed"));
    const std::string record = "record of an unfinished conversion \"" + dir / kRecord + "\"";
    const std::string backup = "backup \"" + dir / "f.bak" + "\"";
    if (c.foreignRecord)
      EXPECT_THAT(outcome, HasSubstr(record + " belongs to " + NameOf(c.record)));
    else
      EXPECT_THAT(outcome, Not(HasSubstr(kRecord)));
    if (c.foreignBackup)
      EXPECT_THAT(outcome, HasSubstr(backup + (c.foreignRecord ? " to " : " belongs to ") +
                                     NameOf(c.backup)));
    else
      EXPECT_THAT(outcome, Not(HasSubstr(backup)));
    EXPECT_EQ(Snapshot(dir), before);
  }
#endif
}

// The backup's owner is that of the file the pass would read: a symbolic
// link at the backup's name is judged by what it leads to, not by whose
// the link is.
TEST(UnfinishedPass, TheBackupIsJudgedByTheFileItsNameLeadsTo) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links takes a privilege on Windows, and Wine gives every file "
                  "the same owner";
#else
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  const struct {
    uid_t link, target;
    bool refused;
  } cases[] = {{kOwner, kOther, true}, {kOther, kOwner, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("a link of user " + std::to_string(c.link) + " to a file of user " +
                 std::to_string(c.target));
    TempDir dir;
    const std::string chosen = dir / "f.txt";
    const std::string content = LargeContent();
    WriteFile(chosen, content, 0666);
    InterruptAPass(chosen);
    GiveTo(chosen, kOwner);
    GiveTo(dir / kRecord, kOwner);
    RenameOver(dir / "f.bak", dir / "kept");
    ASSERT_EQ(::symlink("kept", (dir / "f.bak").c_str()), 0);
    GiveTo(dir / "kept", c.target);
    GiveTo(dir / "f.bak", c.link);
    const auto before = Snapshot(dir);

    const std::string outcome = ChooseAndFinish(chosen);
    if (c.refused) {
      EXPECT_THAT(outcome, HasSubstr("backup \"" + dir / "f.bak" + "\" belongs to " +
                                     NameOf(c.target)));
      EXPECT_EQ(Snapshot(dir), before);
    } else {
      EXPECT_EQ(outcome, "finished");
      EXPECT_TRUE(ReadFile(chosen) == Converted(content));
    }
  }
#endif
}

// The pass checks the backup it opened: one that another user put in its
// place after it was chosen is not read into the file.
TEST(ConversionJob, ABackupThatAnotherUserPutInPlaceIsNotReadIntoTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine gives every file the same owner, the user it runs as";
#else
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "mine\tto convert", 0666);
  GiveTo(chosen, kOwner);
  ConversionJob job;
  PrepareJob(job, chosen);
  WriteFile(dir / "theirs", "their\tcontent");
  GiveTo(dir / "theirs", kOther);
  RenameOver(dir / "theirs", dir / "f.bak");

  const std::string message = PassError(job, chosen);
  EXPECT_THAT(message, HasSubstr("The backup \"" + dir / "f.bak" + "\" was replaced since \"" +
                                 chosen + "\" was chosen: it now belongs to " + NameOf(kOther) +
                                 ", not to " + NameOf(kRoot)));
  EXPECT_THAT(message, HasSubstr("Nothing was changed"));
  EXPECT_EQ(ReadFile(chosen), "mine\tto convert");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
#endif
}

// One job per file at a time: while another job holds the file's lock (here
// the test, as another window or `--convert` would), a choice of the file
// and a pass on it are refused at once, with words that say so, and
// nothing of either changes: the file, its earlier backup, the display.
TEST(OneJobPerFile, AJobOnAFileThatAnotherJobHoldsIsRefusedAtOnceAndChangesNothing) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, "a\tb");
  SetMtime(chosen, kOddTime);
  WriteFile(dir / "f.bak", "an earlier backup");
  const platform::FileTime earlier{1'600'000'000, 0};
  SetMtime(dir / "f.bak", earlier);
  const std::string refusal = "Another conversion of \"" + chosen + "\" is under way";

  platform::FileLock other;
  ASSERT_FALSE(other.Lock(platform::At(chosen)));
  ConversionJob job;
  EXPECT_THAT(PrepareError(job, chosen), HasSubstr(refusal));
  EXPECT_TRUE(job.BackupFile.Path().empty()) << "the job is left unbound";
  EXPECT_EQ(ReadFile(dir / "f.bak"), "an earlier backup");
  EXPECT_EQ(Mtime(dir / "f.bak"), earlier);
  other.Unlock();

  // The window's road: the file chosen, its lock let go while the window
  // waits for the click; another job takes it before the pass.
  PrepareJob(job, chosen);
  ASSERT_FALSE(other.Lock(platform::At(chosen)));
  RecordingProgress progress;
  try {
    RunPass(job, progress);
    ADD_FAILURE() << "RunPass converted a file another job holds";
  } catch (const EFileError& error) {
    EXPECT_THAT(error.what(), HasSubstr(refusal));
  }
  EXPECT_TRUE(progress.positions.empty()) << "the display was not touched";
  EXPECT_EQ(progress.max, 100);
  EXPECT_EQ(ReadFile(chosen), "a\tb");
  EXPECT_EQ(Mtime(chosen), kOddTime);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
  other.Unlock();

  // Let go, the same job converts it.
  RunPass(job, progress);
  EXPECT_EQ(ReadFile(chosen), "a  b");
  EXPECT_EQ(ReadFile(dir / "f.bak"), "a\tb");
}

// Makes `change` once, from the observer, after the first bytes of a copy
// were written, while `work` runs.
void ChangedDuringTheCopy(const std::function<void()>& change, const std::function<void()>& work) {
  bool changed = false;
  platform::SetOperationObserver([&](const platform::Operation& op) {
    if ((op.kind == platform::Operation::Kind::Write ||
         op.kind == platform::Operation::Kind::Copy) && !changed) {
      changed = true;
      change();
    }
  });
  work();
  platform::SetOperationObserver({});
  EXPECT_TRUE(changed) << "the copy wrote nothing";
}

// A backup is a whole copy of the file at one instant: a file that another
// program writes to (or dates anew) while its backup is made is refused, the
// copy discarded, and the earlier backup left as it was.
TEST(ConversionJob, AFileChangedWhileItsBackupIsMadeIsRefusedAndTheEarlierBackupKept) {
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  const struct {
    const char* what;
    bool windows;  // Windows lets no one write a file while it is copied
    std::function<void()> change;
  } cases[] = {
      {"appended", false,
       [&] { std::ofstream(chosen, std::ios::app | std::ios::binary) << "\tmore"; }},
      {"dated anew", true, [&] { SetMtime(chosen, {1'650'000'000, 0}); }},
  };
  for (const auto& c : cases) {
    if (kWindows && !c.windows) continue;
    SCOPED_TRACE(c.what);
    WriteFile(chosen, LargeContent());
    WriteFile(dir / "f.bak", "an earlier backup");
    ConversionJob job;
    std::string error;
    ChangedDuringTheCopy(c.change, [&] { error = PrepareError(job, chosen); });
    EXPECT_EQ(error, "\"" + chosen + "\" changed while its backup was made; nothing was changed");
    EXPECT_TRUE(job.BackupFile.Path().empty());
    EXPECT_EQ(ReadFile(dir / "f.bak"), "an earlier backup");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"f.txt", "f.bak"}));
  }
}

// A backup that the record of another file's unfinished conversion keeps
// ("a.txt" and "a.c" both back up to "a.bak") is never replaced, even when
// the record appears while the copy is being made, after the file was chosen.
TEST(UnfinishedPass, ARecordThatAppearsWhileTheBackupIsMadeKeepsTheBackup) {
  TempDir dir;
  const std::string chosen = dir / "a.txt";
  WriteFile(chosen, LargeContent());
  WriteFile(dir / "a.bak", "the original of a.c");
  const platform::FileTime time{1'600'000'000, 0};
  SetMtime(dir / "a.bak", time);
  WriteFile(dir / "a.c", "the half-converted a.c");
  const std::string record = FormatRecord({"a.c", "a.bak", 19, time, {}});

  ConversionJob job;
  std::string error;
  ChangedDuringTheCopy([&] { WriteFile(dir / ".a.bak.blankfill-unfinished", record); },
                       [&] { error = PrepareError(job, chosen); });
  EXPECT_THAT(error, HasSubstr("holds the original content of \"a.c\""));
  EXPECT_THAT(error, HasSubstr("Nothing was changed"));
  EXPECT_EQ(ReadFile(dir / "a.bak"), "the original of a.c");
  EXPECT_EQ(Mtime(dir / "a.bak"), time);
  EXPECT_EQ(dir.Names(),
            (std::set<std::string>{"a.txt", "a.c", "a.bak", ".a.bak.blankfill-unfinished"}));
}


// A symbolic link at the record's name is not read through, even to a
// record that would match.
TEST(UnfinishedPass, ARecordIsNeverReadThroughASymbolicLink) {
#ifdef _WIN32
  GTEST_SKIP() << "making symbolic links takes a privilege on Windows";
#else
  TempDir dir;
  const std::string chosen = dir / "f.txt";
  WriteFile(chosen, LargeContent());
  InterruptAPass(chosen);
  RenameOver(dir / kRecord, dir / "elsewhere");
  ASSERT_EQ(::symlink("elsewhere", (dir / kRecord).c_str()), 0);
  const auto before = Snapshot(dir);

  ConversionJob job;
  const std::string message = PrepareError(job, chosen);
  EXPECT_THAT(message, HasSubstr("\"" + dir / kRecord + "\", the name of the record of a "
                                 "conversion here that did not finish, is a symbolic link"));
  EXPECT_THAT(message, HasSubstr("Nothing was changed"));
  EXPECT_FALSE(job.TargetFile.IsBound());
  EXPECT_EQ(Snapshot(dir), before);
#endif
}

// A pass cut short, the file half rewritten with other content, is
// finished from the backup as it began: by the record's choice of data
// tabs, whatever the job was asked (a record without one, as every
// blankfill before the lexers wrote it, converts every tab), the language
// told from the chosen file's name and the backup's first line.
TEST(ConversionJob, AnUnfinishedPassKeepsTheDataTabsOfTheBackupsLanguage) {
  const struct {
    DataTabs recorded, asked;
    const char* out;
  } cases[] = {
      {DataTabs::Kept, DataTabs::Converted, "#!/bin/sh\n  echo 'a\tb'\n"},
      {DataTabs::Kept, DataTabs::Kept, "#!/bin/sh\n  echo 'a\tb'\n"},
      {DataTabs::Converted, DataTabs::Kept, "#!/bin/sh\n  echo 'a  b'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded == DataTabs::Kept ? "recorded kept" : "recorded converted");
    TempDir dir;
    const std::string chosen = dir / "run";
    const std::string original = "#!/bin/sh\n\techo 'a\tb'\n";
    WriteFile(dir / "run.bak", original);
    WriteFile(chosen, "half done, no #! line");
    platform::FileStatus backup;
    ASSERT_FALSE(platform::GetFileStatus(dir / "run.bak", backup));
    WriteFile(dir / ".run.bak.blankfill-unfinished",
              FormatRecord({"run", "run.bak", backup.size, backup.lastWrite, {}, c.recorded}));
    ConversionJob job;
    PrepareJob(job, chosen, {}, c.asked);
    ASSERT_TRUE(job.Unfinished);
    EXPECT_EQ(job.Tabs, c.recorded);
    // The window's notice says so where the choice differs from the asked.
    if (c.recorded != c.asked)
      EXPECT_THAT(UnfinishedNotice(job, {}, c.asked), HasSubstr("It is finished as it began, "));
    else
      EXPECT_THAT(UnfinishedNotice(job, {}, c.asked), Not(HasSubstr("as it began")));
    RecordingProgress progress;
    RunPass(job, progress);
    EXPECT_EQ(ReadFile(chosen), c.out);
    EXPECT_FALSE(Exists(dir / ".run.bak.blankfill-unfinished"));
  }
  // Where the file's language has no lexer the choice makes no difference,
  // and the notice says nothing of it.
  TempDir dir;
  WriteFile(dir / "notes.bak", "a\tb");
  WriteFile(dir / "notes.txt", "half");
  platform::FileStatus backup;
  ASSERT_FALSE(platform::GetFileStatus(dir / "notes.bak", backup));
  WriteFile(dir / ".notes.bak.blankfill-unfinished",
            FormatRecord({"notes.txt", "notes.bak", backup.size, backup.lastWrite, {},
                          DataTabs::Kept}));
  ConversionJob job;
  PrepareJob(job, dir / "notes.txt");
  ASSERT_TRUE(job.Unfinished);
  EXPECT_THAT(UnfinishedNotice(job), Not(HasSubstr("as it began")));
}

}  // namespace
}  // namespace blankfill::testing
