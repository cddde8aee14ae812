#pragma once

// `blankfill --convert FILE...`: the window's job on each file, with no
// window (the batch, core/batch_job.h).

#include "cli/command_line.h"

namespace blankfill::cli {

// Converts every file of `commandLine` by its rule and gives the exit status: 0 when
// all were converted, 1 when some were not. Each that was not is named on
// standard error with its reason, and the others are still converted; a
// file that looks binary (LooksBinary, core/encoding.h) is one of them,
// unless --binary was given. On success nothing is printed, unless --verbose: then a line
// "converted FILE" for each on standard output. A finished unfinished
// conversion is told on standard error, unless --quiet; one that its
// record says began by another rule than the command's is finished by
// that rule, and told even under --quiet. When standard
// error is a terminal, and not --quiet, a progress line is drawn there
// (progress_line.h) and cleared at the end.
int RunConvert(const CommandLine& commandLine);

}  // namespace blankfill::cli
