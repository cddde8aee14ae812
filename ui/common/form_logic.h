#pragma once

// The main window's commands, written once for the Qt and the Win32
// windows: each window implements FormControls with its own components and
// calls these from its handlers, through its application's Dispatch.

#include <string>

#include "core/conversion_job.h"
#include "core/progress.h"

namespace blankfill {

// What the commands need of a window. Paths are the system's own strings.
class FormControls {
 public:
  // Runs the open dialog modally: true when the user confirmed a file name.
  virtual bool ExecuteOpenDialog() = 0;
  // The dialog's FileName: the full path last chosen, or "".
  virtual std::string DialogFileName() const = 0;
  virtual void SetDialogFileName(const std::string& path) = 0;
  virtual void SetConvertEnabled(bool enabled) = 0;
  virtual ProgressDisplay& Progress() = 0;
  // A box with the warning icon, for what is no error but needs attention.
  virtual void ShowNotice(const std::string& message) = 0;
  // The toolkit's question box, with the application's title as caption,
  // `question`, and the buttons Yes and No, No the default (Return answers
  // it): true only when the user answers Yes.
  virtual bool AskQuestion(const std::string& question) = 0;

 protected:
  ~FormControls() = default;
};

// The open command: runs the dialog; the convert command is disabled, and
// for a chosen file ChooseFileCommand follows.
void OpenCommand(FormControls& form, ConversionJob& job);

// Chooses the file at `path` (a full path), as every way of choosing one
// does: the dialog's next run starts at it; the job is prepared (the backup
// made, the time stored); then the convert command is enabled, and when the
// file's last conversion did not finish, a notice says so. The convert
// command stays disabled when PrepareJob throws, and the error goes on.
void ChooseFileCommand(FormControls& form, ConversionJob& job, const std::string& path);

// The convert command: runs the pass on the dialog's file, then disables
// itself; an error from the pass leaves it enabled, for a retry. A file
// that looks binary (BackupLooksBinary, core/encoding.h) is converted only
// when the user answers Yes to BinaryFileQuestion; No changes nothing and
// leaves the command enabled.
void ConvertCommand(FormControls& form, ConversionJob& job);

// The question asked before a file at `path` that looks binary is
// converted: it names the file, says that converting its tab bytes would
// damage a binary file, and asks whether to convert it anyway.
std::string BinaryFileQuestion(const std::string& path);

}  // namespace blankfill
