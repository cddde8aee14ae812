/*
 * Generates test files, puts a work file back to a known state before a measurement, and checks
 * and times what follows. Three of the generators turn one seeded stream of ASCII lines into
 * plain, UTF-8 or UTF-16 files, while the tabbed file is computed unit by unit. A job is measured
 * in a fixed order: make a master, take its converted size, copy it to a fresh work file, run the
 * job, then check the result against that size. Nothing is kept between calls except what lies on
 * disk, and failures are reported as exceptions.
 */
#include "bench/support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/backup_path.h"
#include "core/conversion_job.h"
#include "core/pass_record.h"

extern char** environ;

namespace bench {
namespace {

// Takes the reason from errno, so it must directly follow the call that failed, before another
// call can overwrite the value.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns a descriptor for the length of a step.
class Fd {
 public:
  Fd(const std::string& path, int flags, mode_t mode = 0) : fd_(::open(path.c_str(), flags, mode)) {
    // Throwing from the constructor means the destructor does not run, so a failed open never
    // leads to a close of -1.
    if (fd_ < 0) Fail("cannot open " + path);
  }
  ~Fd() { ::close(fd_); }
  // A copy would close the same descriptor a second time, perhaps after the number had been given
  // to another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Copies with read and write, so that no file system can share the blocks.
void CopyBytes(const std::string& from, const std::string& to) {
  Fd in(from, O_RDONLY | O_CLOEXEC);
  // O_EXCL makes the open fail if the target exists, so the caller has to remove an old file
  // first.
  Fd out(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) Fail("cannot read " + from);
    if (got == 0) break;
    // write may take fewer bytes than it was offered, so the rest is offered again from where it
    // stopped.
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = ::write(out.get(), buffer.data() + put, static_cast<std::size_t>(got - put));
      if (n < 0) Fail("cannot write " + to);
      put += n;
    }
  }
  // The data is forced to disk here so that its write-back does not fall into the time of the job
  // measured next.
  if (::fsync(out.get()) != 0) Fail("cannot flush " + to);
}

}  // namespace

Options ParseOptions(int argc, char** argv, int first, Options options) {
  if (options.base.empty()) options.base = std::filesystem::temp_directory_path().string();
  // Arguments are read in pairs of flag and value, so a flag in last place has no partner and is
  // refused. Text that is no number makes stoll or stoi throw.
  for (int i = first; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("option " + flag + " needs a value");
    const std::string value = argv[i + 1];
    if (flag == "--size-mib") options.sizeMiB = std::stoll(value);
    else if (flag == "--runs") options.runs = std::max(1, std::stoi(value));
    else if (flag == "--dir") options.base = value;
    else throw std::runtime_error("unknown option " + flag);
  }
  return options;
}

namespace {

// Writes `size` bytes of source-like text through `put`, a line at a time.
template <typename Put>
void SourceLines(std::int64_t size, Put put) {
  static const char* const kWords[] = {"if",     "return", "value", "count", "=",     "+",
                                       "(",      ")",      "{",     "}",     "index", "buffer",
                                       "size_t", "const",  "while", "->",    "0",     "1"};
  // The fixed seed makes the text repeatable. The C++ standard fixes the numbers mt19937 yields,
  // and taking remainders avoids the standard distributions, whose results differ between
  // libraries.
  std::mt19937 random(42);
  std::string line;
  std::int64_t written = 0;
  while (written < size) {
    line.assign(random() % 3, '\t');
    const int words = 2 + static_cast<int>(random() % 7);
    for (int w = 0; w < words; ++w) {
      line += kWords[random() % std::size(kWords)];
      line += random() % 6 == 0 ? '\t' : ' ';
    }
    line += '\n';
    // The last line is cut to meet the size exactly and may lack its line break: with 100 bytes
    // wanted and 90 written, a line of 25 gives its first 10.
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(line.size()), size - written);
    put(std::string_view(line).substr(0, static_cast<std::size_t>(n)));
    written += n;
  }
}

}  // namespace

void MakeSource(const std::string& path, std::int64_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  SourceLines(size, [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); });
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

void MakeUtf8Source(const std::string& path, std::int64_t size) {
  // These sequences are two or three bytes long, so each letter replaced lengthens the line by one
  // or two bytes.
  static const char* const kLetters[] = {"\xC3\xA9", "\xC3\xBC", "\xD0\xB6", "\xD1\x8F",
                                         "\xE5\xAD\x97", "\xE6\x96\x87"};
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  std::mt19937 random(7);
  std::string line;
  std::int64_t written = 0;
  SourceLines(size, [&](std::string_view text) {
    line.clear();
    for (char c : text) {
      // About one letter in twelve: some 5 % of all characters.
      if (std::isalpha(static_cast<unsigned char>(c)) && random() % 12 == 0)
        line += kLetters[random() % std::size(kLetters)];
      else
        line += c;
    }
    // Since lines grow, the file fills up before SourceLines has finished. The line is cut to the
    // room left, and once written equals size, later lines shrink to nothing.
    line.resize(static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(line.size()), size - written)));
    // Never a character cut in two at the end.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80) != 0 &&
           written + static_cast<std::int64_t>(line.size()) == size)
      line.back() = 'x';
    std::fwrite(line.data(), 1, line.size(), out);
    written += static_cast<std::int64_t>(line.size());
  });
  // The lines came out longer than they went in: the rest, in ASCII lines.
  for (; written < size; ++written) std::fputc(written % 64 == 63 ? '\n' : 'x', out);
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

double MultiByteShare(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + path);
  std::vector<unsigned char> buffer(1 << 20);
  std::int64_t characters = 0, multiByte = 0;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
    for (std::size_t i = 0; i < n; ++i) {
      // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters,
      // and bytes from 0xC0 up start the multi-byte ones. The bytes 61 C3 A9 give two characters,
      // one of them multi-byte: 50 per cent. Each byte is judged alone, so a character split
      // between two reads still counts once.
      characters += (buffer[i] & 0xC0) != 0x80;
      multiByte += buffer[i] >= 0xC0;
    }
  std::fclose(in);
  // An empty file gives 0 instead of a division by zero.
  return characters > 0 ? 100.0 * static_cast<double>(multiByte) / static_cast<double>(characters)
                        : 0;
}

void MakeUtf16Source(const std::string& path, std::int64_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite("\xFF\xFE", 1, 2, out);
  std::string units;
  // Two bytes go to the mark and two to each unit: size 10 gives 4 units, 2 + 8 bytes. The size
  // must be even to be met exactly.
  SourceLines((size - 2) / 2, [&](std::string_view text) {
    units.clear();
    for (char c : text) {
      // The generated text is ASCII, so the character itself is the low byte and a zero is the
      // high byte, low byte first.
      units += c;
      units += '\0';
    }
    std::fwrite(units.data(), 1, units.size(), out);
  });
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

void MakeTabbedFile(const std::string& path, std::int64_t size, std::int64_t tabs, bool utf16) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  const std::int64_t unit = utf16 ? 2 : 1;
  if (utf16) std::fwrite("\xFF\xFE", 1, 2, out);
  const std::int64_t units = (size - (utf16 ? 2 : 0)) / unit;
  std::string text;
  std::int64_t placed = 0;
  for (std::int64_t i = 0; i < units; ++i) {
    char c = 'x';
    // A line break wins over a tab due at the same unit; placed then lags behind, and the next
    // unit takes the tab. With 128 units and 32 tabs, the tabs fall on units 0, 4, 8 and so on.
    // The count is met only if enough units are left beside the line breaks.
    if (i % 64 == 63)
      c = '\n';
    else if (placed * units < tabs * (i + 1)) {  // as many tabs as their share so far
      c = '\t';
      ++placed;
    }
    text += c;
    if (utf16) text += '\0';
    // Text goes out in blocks of about 1 MiB, and the last unit flushes whatever remains.
    if (text.size() >= (1u << 20) || i + 1 == units) {
      std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

namespace {
// The file's tabs and bytes.
std::pair<std::int64_t, std::int64_t> CountTabs(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + path);
  std::vector<char> buffer(1 << 20);
  std::int64_t tabs = 0, total = 0;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    tabs += std::count(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), '\t');
    total += static_cast<std::int64_t>(n);
  }
  std::fclose(in);
  return {tabs, total};
}
}  // namespace

double TabShare(const std::string& path) {
  const auto [tabs, total] = CountTabs(path);
  return total > 0 ? 100.0 * static_cast<double>(tabs) / static_cast<double>(total) : 0;
}

std::int64_t ConvertedSize(const std::string& path) {
  const auto [tabs, total] = CountTabs(path);
  // A one-byte tab becomes two spaces, so each adds one byte: 100 bytes with 8 tabs become 108.
  // This holds for ASCII and UTF-8, where a tab is a single byte.
  return total + tabs;
}

void Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the call. args must hold at least the
  // program's name.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH and returns its error number instead of setting errno, so Fail
  // would have no reason to report.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  // A command ended by a signal counts as failed too, as it has no exit status.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed");
}

void SettleFileSystem(const std::string& path) {
  Fd fs(path, O_RDONLY | O_CLOEXEC);
  // Freed blocks may be given back a little after the sync (XFS frees a
  // removed file's blocks on a worker): wait until the free count holds.
  fsblkcnt_t free = 0;
  // Returns once two checks in a row see the same number of free blocks. Other writers can keep
  // that number moving, so after 100 checks, about two seconds of sleeping, it returns without an
  // error.
  for (int check = 0; check < 100; ++check) {
    if (::syncfs(fs.get()) != 0) Fail("cannot sync the file system of " + path);
    struct statvfs status {};
    if (::fstatvfs(fs.get(), &status) != 0) Fail("cannot read the file system of " + path);
    // The first check has nothing to compare with: on a full disk its count would equal the
    // initial 0 and end the wait too early.
    if (check > 0 && status.f_bfree == free) return;
    free = status.f_bfree;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void FreshFile(const std::string& master, const std::string& work) {
  const std::string backup = blankfill::BackupPath(work);
  const auto record = blankfill::RecordPathsOf(backup, blankfill::FileNameOf(backup));
  // remove accepts a missing file, so the first run needs no special case. The old work file must
  // go before CopyBytes, which refuses an existing target.
  for (const std::string& path : {work, backup, record.record, record.temp})
    std::filesystem::remove(path);
  CopyBytes(master, work);
  // Settling comes last so that it covers both the removals and the new copy. work needs a folder
  // in its path, since a bare name leaves an empty parent that cannot be opened.
  SettleFileSystem(std::filesystem::path(work).parent_path().string());
}

void RunJob(const std::string& path, const blankfill::ExpansionRule& rule) {
  blankfill::ConversionJob job;
  NullProgress progress;
  blankfill::PrepareJob(job, path, rule);
  blankfill::RunPass(job, progress);
}

void CheckConverted(const std::string& work, std::int64_t convertedSize, const std::string& road) {
  const std::string backup = blankfill::BackupPath(work);
  const auto record = blankfill::RecordPathsOf(backup, blankfill::FileNameOf(backup));
  // Only the size is compared, not the text. convertedSize has to come from the unconverted file,
  // because the converted one has lost its tabs. If work is missing, file_size itself throws.
  if (static_cast<std::int64_t>(std::filesystem::file_size(work)) != convertedSize ||
      !std::filesystem::exists(backup) || std::filesystem::exists(record.record))
    throw std::runtime_error("the job through " + road + " did not complete");
}

double CopyAndSyncSeconds(const std::string& from, const std::string& to) {
  std::filesystem::remove(to);
  SettleFileSystem(std::filesystem::path(to).parent_path().string());
  // The time includes starting both commands, as Spawn waits for each to end.
  return Seconds([&] {
    Spawn({"cp", "--reflink=never", from, to});
    Spawn({"sync", to});
  });
}

// Sorts its own copy, so the caller's values keep the order of the runs. It needs at least one
// value. An even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
