#pragma once

// `blankfill --stdout [FILE]...`: the conversion as a filter, for pipes,
// editors and git's clean filter. Each FILE (none, or "-": standard input)
// is read from its start to its end and its conversion written to standard
// output; nothing on disk changes. The rules are those of --convert and
// --check: the expansion rule, the encodings by byte-order mark, the binary
// rule, the tabs of a makefile or a *.tsv kept by its name (KeptBecause,
// tree_walk.h), and the tabs that are data by its language (LanguageOf, of
// the name and the first bytes; --every-tab converts them), standard input
// taking the name of --stdin-filename. It streams: a few blocks held at a time whatever the
// size, lines of any length, a line's column carried from one read to the
// next.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <system_error>

#include "cli/command_line.h"
#include "core/expansion_rule.h"
#include "core/rule/language.h"

namespace blankfill::cli {

// Writes the conversion of each FILE of `commandLine`, in order, to
// standard output (platform/byte_stream.h), and gives the exit status:
// 0 when all was written; 1 when a FILE could not be read (named on
// standard error, the others still written) or standard output could not
// be written (said on standard error, and the rest left); a FILE, or
// standard input, that is the very file standard output writes to is not
// read, and counts as one that could not be. A reader that
// closes its end early ends the program as it ends `cat`: by SIGPIPE on
// Linux, where that signal is not ignored; else, as on Windows, the filter
// stops at once with no message and exit status 1. A stream that looks
// binary (LooksBinary, core/encoding.h) is copied as it is, with a notice
// on standard error unless --quiet, unless --binary; --verbose names on
// standard error each stream whose tabs its name keeps.
int RunFilter(const CommandLine& commandLine);

// What one stream is converted by.
struct StreamRules {
  ExpansionRule rule;
  // Whether the tabs that are data in the stream's language stay, and the
  // name the language is told by, with the stream's first bytes
  // (LanguageOf): the file's, or --stdin-filename's.
  DataTabs tabs = DataTabs::Converted;
  std::string name{};
  bool keep = false;    // its name keeps its tabs: copied as it is
  bool binary = false;  // --binary: converted even where it looks binary
  // Threads that may share the expansion beside the caller's, which reads
  // and writes: 0 for none.
  unsigned threads = 0;
};

struct StreamOutcome {
  enum class End { Written, ReadFailed, WriteFailed };
  End end = End::Written;
  std::error_code error;      // of the read or the write that failed
  bool lookedBinary = false;  // copied as it is for LooksBinary
};

using StreamReader =
    std::function<std::error_code(std::span<std::byte> buffer, std::size_t& count)>;
using StreamWriter = std::function<std::error_code(std::span<const std::byte> bytes)>;

// Reads a stream through `read` (a count of 0 at its end) until its end,
// and writes its conversion by `rules` through `write`, block by block, so
// that what is held is a few blocks whatever the stream's size. Whether it
// looks binary is told from its first kBinaryCheckBytes bytes, which are
// read before anything is written (unless the stream is kept or --binary
// holds). A read that gives less than it was asked for writes out all that
// was read before the next read waits, so that a slow source (a terminal,
// a pipe fed line by line) sees its lines come out as they go in. A failed
// read ends the stream after what was read before it is written; a failed
// write ends it at once.
StreamOutcome FilterStream(const StreamRules& rules, const StreamReader& read,
                           const StreamWriter& write);

}  // namespace blankfill::cli
