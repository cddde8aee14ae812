#include "ui/common/form_logic.h"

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
  PrepareJob(job, path);
  form.SetConvertEnabled(true);
  if (job.Unfinished) form.ShowNotice(UnfinishedNotice(job));
}

void ConvertCommand(FormControls& form, ConversionJob& job) {
  RunPass(job, form.DialogFileName(), form.Progress());
  form.SetConvertEnabled(false);
}

}  // namespace blankfill
