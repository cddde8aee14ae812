#pragma once

// Whether a file looks binary, so that the batch skips it unless asked
// (--binary). The command line's own copy of the rule, until the core
// carries it for both programs and the window's question.

#include <string>
#include <string_view>

namespace blankfill::cli {

// How much of a file's beginning the rule reads.
inline constexpr std::size_t kBinaryProbeSize = 8000;

// True when `head` (a file's first bytes) begins with no byte-order mark
// (UTF-8, UTF-16 or UTF-32, either order) and holds a NUL byte within its
// first kBinaryProbeSize bytes.
bool LooksBinary(std::string_view head);

// The rule on the file at `path`: false when it cannot be read (the job
// then says why) or is not a regular file.
bool FileLooksBinary(const std::string& path);

}  // namespace blankfill::cli
