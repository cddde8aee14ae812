// The window's commands over a plain recording form, on real files: the
// order of the convert command's state and the job's steps, and what an
// error leaves.

#include "ui/common/form_logic.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/errors.h"
#include "core/pass_record.h"
#include "platform/file_status.h"
#include "tests/support/recording_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/support/places.h"

namespace blankfill {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::RecordingProgress;
using testing::RemovePath;
using testing::TempDir;
using testing::WriteFile;

// A form whose dialog answers from a list, and which records what the
// commands did to it.
class RecordingForm : public FormControls {
 public:
  std::vector<std::string> answers;  // each run takes the first: a path, or "" to cancel
  std::vector<std::string> startedAt;  // the FileName each run started with
  std::string fileName;
  bool convertEnabled = false;
  // For each time the convert command was enabled: was the backup on disk?
  std::vector<bool> backupOnEnable;
  std::string backupPath;
  std::vector<std::string> notices;
  std::vector<std::string> questions;
  bool answerYes = false;  // the answer to every question
  RecordingProgress progress;

  bool ExecuteOpenDialog() override {
    startedAt.push_back(fileName);
    const std::string answer = answers.front();
    answers.erase(answers.begin());
    if (answer.empty()) return false;
    fileName = answer;
    return true;
  }
  std::string DialogFileName() const override { return fileName; }
  void SetDialogFileName(const std::string& path) override { fileName = path; }
  void SetConvertEnabled(bool enabled) override {
    if (enabled) backupOnEnable.push_back(Exists(backupPath));
    convertEnabled = enabled;
  }
  ProgressDisplay& Progress() override { return progress; }
  void ShowNotice(const std::string& message) override { notices.push_back(message); }
  bool AskQuestion(const std::string& question) override {
    questions.push_back(question);
    return answerYes;
  }
};

class FormLogicTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir / "notes.txt";
  RecordingForm form;
  ConversionJob job;

  void SetUp() override { form.backupPath = dir / "notes.bak"; }
};

TEST_F(FormLogicTest, ChosenFileIsBackedUpBeforeTheConvertCommandIsEnabled) {
  WriteFile(file, "a\tb");
  form.answers = {file};
  OpenCommand(form, job);
  EXPECT_TRUE(form.convertEnabled);
  EXPECT_EQ(form.backupOnEnable, std::vector<bool>{true});
  EXPECT_EQ(ReadFile(dir / "notes.bak"), "a\tb");
  EXPECT_TRUE(form.notices.empty());

  ConvertCommand(form, job);
  EXPECT_FALSE(form.convertEnabled);
  EXPECT_EQ(ReadFile(file), "a  b");
  EXPECT_EQ(form.progress.max, 3);
}

// The window keeps its rule: every tab two spaces, also those that are data
// in the file's language, which the command line keeps.
TEST_F(FormLogicTest, TheWindowConvertsEveryTabWhateverTheLanguage) {
  const std::string script = dir / "run.sh";
  form.backupPath = dir / "run.bak";
  WriteFile(script, "\techo 'a\tb'\n");
  form.answers = {script};
  OpenCommand(form, job);
  ConvertCommand(form, job);
  EXPECT_EQ(ReadFile(script), "  echo 'a  b'\n");
}

// The window converts by the default rule, but a conversion that the
// command line began by tab stops and that was cut short is finished by
// them, and its notice says so.
TEST_F(FormLogicTest, AnUnfinishedPassByAnotherRuleIsFinishedByItAndTold) {
  WriteFile(file, "half done");
  WriteFile(dir / "notes.bak", "ab\tc");
  platform::FileStatus backup;
  ASSERT_FALSE(platform::GetFileStatus(dir / "notes.bak", backup));
  WriteFile(dir / ".notes.bak.blankfill-unfinished",
            FormatRecord({"notes.txt", "notes.bak", backup.size, backup.lastWrite,
                          {ExpansionRule::Kind::TabStops, 4, false}}));
  form.answers = {file};
  OpenCommand(form, job);
  ASSERT_EQ(form.notices.size(), 1u);
  EXPECT_NE(form.notices[0].find("It is finished by the rule it began with, spaces to the next "
                                 "tab stop, every 4 columns, not two spaces for each tab."),
            std::string::npos)
      << form.notices[0];
  ConvertCommand(form, job);
  EXPECT_EQ(ReadFile(file), "ab  c");
  EXPECT_FALSE(Exists(dir / ".notes.bak.blankfill-unfinished"));
}

TEST_F(FormLogicTest, CancelDisablesAndKeepsTheLastPathForTheNextRun) {
  WriteFile(file, "x");
  form.answers = {"", file, "", ""};
  OpenCommand(form, job);  // the very first dialog, cancelled
  EXPECT_FALSE(form.convertEnabled);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"notes.txt"});

  OpenCommand(form, job);
  EXPECT_TRUE(form.convertEnabled);
  OpenCommand(form, job);  // cancelled after a choice
  EXPECT_FALSE(form.convertEnabled);
  EXPECT_TRUE(Exists(dir / "notes.bak"));
  OpenCommand(form, job);
  EXPECT_EQ(form.startedAt, (std::vector<std::string>{"", "", file, file}));
}

TEST_F(FormLogicTest, RefusedFileLeavesTheConvertCommandDisabled) {
  WriteFile(file, "x");
  form.answers = {file, dir / "missing.txt"};
  OpenCommand(form, job);
  ASSERT_TRUE(form.convertEnabled);
  EXPECT_THROW(OpenCommand(form, job), EFileError);  // a typed name of a missing file
  EXPECT_FALSE(form.convertEnabled);
  EXPECT_EQ(form.fileName, dir / "missing.txt");

  // A file chosen from outside the dialog (the command line, a drop).
  ChooseFileCommand(form, job, file);
  ASSERT_TRUE(form.convertEnabled);
  EXPECT_THROW(ChooseFileCommand(form, job, dir / "missing.txt"), EFileError);
  EXPECT_FALSE(form.convertEnabled);
  EXPECT_EQ(form.fileName, dir / "missing.txt");
}

TEST_F(FormLogicTest, PassErrorLeavesTheConvertCommandEnabledForARetry) {
  WriteFile(file, "a\tb");
  form.answers = {file};
  OpenCommand(form, job);
  RemovePath(dir / "notes.bak");
  EXPECT_THROW(ConvertCommand(form, job), EInvalidOperation);
  EXPECT_TRUE(form.convertEnabled);
  EXPECT_EQ(ReadFile(file), "a\tb");
}

// A file that looks binary is converted only when the user says Yes; No
// changes nothing and leaves the command for another try.
TEST_F(FormLogicTest, ABinaryFileIsConvertedOnlyWhenTheUserSaysYes) {
  const std::string binary("\x7f" "ELF\x01\t\0\0\t", 9);
  WriteFile(file, binary);
  form.answers = {file};
  OpenCommand(form, job);
  ASSERT_TRUE(form.convertEnabled);
  EXPECT_TRUE(form.questions.empty()) << "asked when the file is converted, not chosen";

  ConvertCommand(form, job);
  ASSERT_EQ(form.questions.size(), 1u);
  EXPECT_EQ(form.questions[0], BinaryFileQuestion(file));
  EXPECT_NE(form.questions[0].find("\"" + file + "\""), std::string::npos);
  EXPECT_NE(form.questions[0].find("damage a binary file"), std::string::npos);
  EXPECT_TRUE(form.convertEnabled);
  EXPECT_EQ(ReadFile(file), binary);
  EXPECT_TRUE(form.progress.positions.empty()) << "no pass ran";

  form.answerYes = true;
  ConvertCommand(form, job);
  EXPECT_EQ(form.questions.size(), 2u);
  EXPECT_FALSE(form.convertEnabled);
  EXPECT_EQ(ReadFile(file), std::string("\x7f" "ELF\x01  \0\0  ", 11)) << "byte by byte";
}

TEST_F(FormLogicTest, OnlyAZeroByteInTheFirstBytesOfAFileWithoutAMarkAsks) {
  const struct {
    const char* what;
    std::string content;
    bool asks;
  } cases[] = {
      {"text", "a\tb\r\n", false},
      {"a zero byte first", std::string("\0\tb", 3), true},
      {"a zero byte at the last byte looked at", std::string(7999, 'x') + '\0', true},
      {"a zero byte beyond", std::string(8000, '\t') + '\0', false},
      {"UTF-16LE", std::string("\xff\xfe\t\0a\0", 6), false},
      {"UTF-16BE", std::string("\xfe\xff\0\t\0a", 6), false},
      {"UTF-8 with a mark", std::string("\xef\xbb\xbf\0\t", 5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.content);
    form.questions.clear();
    ChooseFileCommand(form, job, file);
    ConvertCommand(form, job);
    EXPECT_EQ(form.questions.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(form.convertEnabled, c.asks);
  }
}

}  // namespace
}  // namespace blankfill
