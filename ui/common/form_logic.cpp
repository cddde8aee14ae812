#include "ui/common/form_logic.h"

#include "core/encoding.h"

namespace blankfill {

void OpenCommand(FormControls& form, ConversionJob& job) {
  const bool chosen = form.ExecuteOpenDialog();
  form.SetConvertEnabled(false);
  if (!chosen) return;
  ChooseFileCommand(form, job, form.DialogFileName());
}

void ChooseFileCommand(FormControls& form, ConversionJob& job, const std::string& path) {
  form.SetDialogFileName(path);
  // Enabled only once the job is prepared: a backup that fails leaves
  // nothing to convert.
  form.SetConvertEnabled(false);
  // The window's rule: every tab two spaces, data too, whatever the language.
  PrepareJob(job, path, ExpansionRule{}, DataTabs::Converted);
  form.SetConvertEnabled(true);
  if (job.Unfinished) form.ShowNotice(UnfinishedNotice(job));
}

void ConvertCommand(FormControls& form, ConversionJob& job) {
  // In a binary file a byte 9 is no tab: the user decides, No unless told.
  if (BackupLooksBinary(job) && !form.AskQuestion(BinaryFileQuestion(form.DialogFileName())))
    return;
  RunPass(job, form.Progress());
  form.SetConvertEnabled(false);
}

std::string BinaryFileQuestion(const std::string& path) {
  return "\"" + path +
         "\" looks like a binary file (it holds a zero byte near its start). Converting its "
         "tab bytes into spaces would damage a binary file.\n\nConvert it anyway?";
}

}  // namespace blankfill
