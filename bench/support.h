#pragma once

// What the benchmarks share: their options, their test data and its fresh
// state before each measurement, the reference commands, their clock and
// their medians, and a progress display that shows nothing.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/expansion_rule.h"
#include "core/progress.h"

namespace bench {

// The options every benchmark takes: --size-mib N, --runs N, --dir DIR
// (the folder the benchmark's own folder is made in; the system's
// temporary folder by default).
struct Options {
  std::int64_t sizeMiB = 256;
  int runs = 5;
  std::string base;
};

// Reads the options from argv[first] on, after the defaults `options`
// holds; throws std::runtime_error for an unknown option or one without
// its value.
Options ParseOptions(int argc, char** argv, int first = 1, Options options = {});

// Writes `size` bytes of source-like text to `path`: indented lines of
// identifiers and operators, with tabs for indentation and alignment, about
// 8 % of all bytes. The same size always gives the same bytes.
void MakeSource(const std::string& path, std::int64_t size);

// The same text, `size` bytes of it, in UTF-8 (without a mark) with about
// 5 % of its characters beyond ASCII (accented, Cyrillic and CJK letters in
// place of some of its letters), as text in most languages but English is.
void MakeUtf8Source(const std::string& path, std::int64_t size);

// The share of characters beyond ASCII in the UTF-8 file at `path`, in per cent.
double MultiByteShare(const std::string& path);

// The same text, `size` bytes of it, in UTF-16LE with its byte-order mark,
// as Windows' editors save "Unicode" text: each tab the two bytes 09 00.
void MakeUtf16Source(const std::string& path, std::int64_t size);

// `size` bytes of lines of 64 units, `tabs` of its units tabs spread
// evenly among letters, in UTF-16LE with its mark where `utf16`: a file
// whose default job writes as many bytes as a job by another rule writes
// for another file, so that the two jobs' difference is the rule's cost
// alone, the disk's share taken out.
void MakeTabbedFile(const std::string& path, std::int64_t size, std::int64_t tabs, bool utf16);

// The share of tab bytes in the file at `path`, in per cent.
double TabShare(const std::string& path);

// The size of the file at `path` once every tab is two spaces.
std::int64_t ConvertedSize(const std::string& path);

// Runs a command (no shell) and waits for it; throws when it cannot start
// or does not exit with 0.
void Spawn(const std::vector<std::string>& args);

// Makes `work` a fresh copy of `master` for a job: it and anything an
// earlier job left beside it (its backup, a record) are removed first;
// the copy shares no blocks with `master` (byte for byte, as a user's file
// is, where a kernel copy could clone it); it is on disk and in the page
// cache, and the file system has finished freeing what was removed. Every
// measurement of a job starts from this same state.
void FreshFile(const std::string& master, const std::string& work);

// The whole job of the core on `path` by `rule`: PrepareJob, then RunPass
// with a display that draws nothing. Throws what they throw.
void RunJob(const std::string& path, const blankfill::ExpansionRule& rule = {});

// Throws unless the job on `work` ended whole: the file of `convertedSize`
// bytes, its backup beside it, and no record left. `road` names the way
// the job went, for the message.
void CheckConverted(const std::string& work, std::int64_t convertedSize, const std::string& road);

// The seconds of the reference: `cp --reflink=never from to`, then `sync`
// of `to`, a plain durable copy. An earlier `to` is removed first, and the
// file system made to finish freeing it, outside the time.
double CopyAndSyncSeconds(const std::string& from, const std::string& to);

// Waits until the file system of `path` has written out and freed what was
// pending, so that it does not run into the next measurement.
void SettleFileSystem(const std::string& path);

// The seconds that `work` takes.
template <typename F>
double Seconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values);

class NullProgress : public blankfill::ProgressDisplay {
 public:
  void SetMax(int) override {}
  void SetPosition(int) override {}
};

}  // namespace bench
