#pragma once

// The program's command line on Windows: the system's own (CommandLineToArgvW
// on GetCommandLineW), in UTF-16, read by the Linux program's parser
// (cli/command_line.h) once it is in UTF-8, so that the options, the texts
// and the exit statuses are the same on both systems. Read before the
// application object exists.

#include <string>
#include <vector>

#include "cli/command_line.h"

// The arguments after the program's name, in UTF-16.
std::vector<std::wstring> ProgramArguments();

// Reads `arguments` as ParseCommandLine does in UTF-8. An argument that
// UTF-8 cannot spell (a lone surrogate, which Windows allows in a command
// line and in a file name) is a usage error that shows it.
blankfill::cli::CommandLine ReadCommandLine(const std::vector<std::wstring>& arguments);

// What WinMain does with a command line whose action is not Window: the
// answer (Answer), the batch (RunConvert), the check (RunCheck) or the
// filter (RunFilter), with no window, and its exit
// status. Its text goes to the program's standard handles, else to the
// console it was started from (cli/terminal.h); what found neither, as
// when it was started from Explorer or a shortcut, is shown at the end in
// one box.
int RunWithoutWindow(const blankfill::cli::CommandLine& commandLine);
