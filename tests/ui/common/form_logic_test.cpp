// The window's commands over a plain recording form, on real files: the
// order of the convert command's state and the job's steps, and what an
// error leaves.

#include "ui/common/form_logic.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/errors.h"
#include "tests/support/recording_progress.h"
#include "tests/support/temp_dir.h"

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

}  // namespace
}  // namespace blankfill
