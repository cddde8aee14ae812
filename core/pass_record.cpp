/*
 * Turns records of unfinished passes into text and back, singly or as the index at the end of a
 * batch record, and derives the hidden file names they lie under. Writing and reading mirror each
 * other: FormatBatchIndex adds its lines to what FormatRecord gives, and ParseBatchRecord cuts the
 * index into entries and hands each to ParseRecord. Both parsers give nothing at the first
 * deviation, so a torn or foreign text never yields a partial result. The path functions touch no
 * record; they only ask the platform for the folder's name limit, remembered per thread.
 */
#include "core/pass_record.h"

#include <charconv>
#include <cstdio>

#include "core/backup_path.h"
#include "platform/folder.h"

namespace blankfill {
namespace {

// The batch header is this line plus an "s", so a comparison must take in the end of the line, or
// a batch index would pass for a single record.
constexpr std::string_view kHeader = "blankfill unfinished conversion";
constexpr std::string_view kBatchHeader = "blankfill unfinished conversions";
constexpr std::string_view kSuffix = ".blankfill-unfinished";
constexpr std::string_view kTempSuffix = ".blankfill-unfinished.new";
constexpr std::string_view kTransientSuffix = ".blankfill-backup";
constexpr std::string_view kKeptLine = "data-tabs: kept\n";

// Names may hold any byte but "/" and NUL; a line must not break, so bytes
// below 0x20, "%" and 0x7F are written as "%XX".
std::string Escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // Unsigned, because where char is signed the bytes of UTF-8 characters are negative and would
    // count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == '%' || byte == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    // Both digits must lie within the text before from_chars is pointed at them: "%4" at the end
    // is refused, "%41" gives "A". The check of `end` below refuses "%4g", where only one digit
    // was read.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (error != std::errc{} || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

template <typename T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of the line "key: value" at the front of `text`, which then
// starts at the next line.
std::optional<std::string_view> Take(std::string_view& text, std::string_view key) {
  // A wrong key still uses up its line, so a caller cannot try another key on it. The value may be
  // empty, and is a view into the caller's text.
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, newline);
  text.remove_prefix(newline + 1);
  if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
      line.substr(key.size(), 2) != ": ")
    return std::nullopt;
  return line.substr(key.size() + 2);
}

// The hash becomes part of file names on disk: if it changed, a later run would look for a
// shortened record under another name.
std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// The longest name `folder` takes. A batch asks it for each file, and the
// files of a folder come together: each thread keeps the last answer.
std::size_t NameLimit(const std::string& folder) {
  thread_local std::string lastFolder;
  thread_local std::size_t lastLimit = 0;
  // A limit of 0 stands for "not asked yet".
  if (lastLimit == 0 || folder != lastFolder) {
    lastLimit = platform::MaxNameLength(folder);
    lastFolder = folder;
  }
  return lastLimit;
}

}  // namespace

std::string FormatRecord(const PassRecord& record) {
  char time[48];
  // Nine digits, padded with zeros, because ParseRecord demands exactly nine: 5 seconds and 7
  // nanoseconds are "5.000000007".
  std::snprintf(time, sizeof time, "%lld.%09d", static_cast<long long>(record.backupTime.seconds),
                static_cast<int>(record.backupTime.nanoseconds));
  return std::string(kHeader) + "\nfile: " + Escaped(record.file) + "\nbackup: " +
         Escaped(record.backup) + "\nbackup-size: " + std::to_string(record.backupSize) +
         "\nbackup-time: " + time + "\n" +
         (IsDefault(record.rule) ? std::string() : "rule: " + RuleText(record.rule) + "\n") +
         (record.tabs == DataTabs::Kept ? std::string(kKeptLine) : std::string());
}

std::optional<PassRecord> ParseRecord(std::string_view text) {
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos || text.substr(0, newline) != kHeader) return std::nullopt;
  text.remove_prefix(newline + 1);
  // The order is fixed as FormatRecord writes it. A missing line is not noticed at once: the four
  // results are checked together, after the optional lines.
  const auto file = Take(text, "file");
  const auto backup = Take(text, "backup");
  const auto size = Take(text, "backup-size");
  const auto time = Take(text, "backup-time");
  PassRecord record;
  // Whatever follows the four lines, unless it is the line of kept tabs, has to be a valid rule;
  // an unknown line thus refuses the whole record.
  if (!text.empty() && !text.starts_with(kKeptLine)) {
    const auto rule = Take(text, "rule");
    const auto parsed = rule ? ParseRuleText(*rule) : std::nullopt;
    if (!parsed) return std::nullopt;
    record.rule = *parsed;
  }
  // The last line, which only a pass that keeps data tabs writes.
  if (text.starts_with(kKeptLine)) {
    record.tabs = DataTabs::Kept;
    text.remove_prefix(kKeptLine.size());
  }
  if (!file || !backup || !size || !time || !text.empty()) return std::nullopt;

  const auto fileName = Unescaped(*file);
  const auto backupName = Unescaped(*backup);
  const auto backupSize = Number<std::int64_t>(*size);
  const auto dot = time->find('.');
  if (!fileName || !backupName || !backupSize || dot == std::string_view::npos ||
      time->size() - dot - 1 != 9)
    return std::nullopt;
  const auto seconds = Number<std::int64_t>(time->substr(0, dot));
  const auto nanoseconds = Number<std::int32_t>(time->substr(dot + 1));
  // The sign needs its own check: "-12345678" is nine characters long and a valid number.
  if (!seconds || !nanoseconds || *nanoseconds < 0 || fileName->empty() || backupName->empty())
    return std::nullopt;
  record.file = *fileName;
  record.backup = *backupName;
  record.backupSize = *backupSize;
  record.backupTime = {*seconds, *nanoseconds};
  return record;
}

std::string FormatBatchIndex(const std::vector<BatchEntry>& entries, std::int64_t packedBytes) {
  std::string text = std::string(kBatchHeader) + "\n";
  for (const BatchEntry& entry : entries) {
    text += FormatRecord(entry.record);
    // An original packed as it is gets no length here; PackedLength() takes it from the record's
    // backup-size.
    if (entry.Packed()) {
      char line[96];
      if (entry.compressed)
        std::snprintf(line, sizeof line, "packed: %lld %o zstd %lld\n",
                      static_cast<long long>(entry.packedAt), static_cast<unsigned>(entry.packedMode),
                      static_cast<long long>(entry.packedLength));
      else
        std::snprintf(line, sizeof line, "packed: %lld %o\n",
                      static_cast<long long>(entry.packedAt), static_cast<unsigned>(entry.packedMode));
      text += line;
    }
  }
  return text + "index-at: " + std::to_string(packedBytes) + "\n";
}

std::optional<std::vector<BatchEntry>> ParseBatchRecord(std::string_view text) {
  // The last line says where the index begins.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  // Searched from the end, since packed originals may hold any bytes, even lines that look like an
  // index. Starting at size - 2 skips the final newline.
  const auto lastStart = text.rfind('\n', text.size() - 2);
  if (lastStart == std::string_view::npos) return std::nullopt;
  std::string_view last = text.substr(lastStart + 1);
  const auto indexAt = Take(last, "index-at");
  const auto packedBytes = indexAt ? Number<std::int64_t>(*indexAt) : std::nullopt;
  if (!packedBytes || *packedBytes < 0 || static_cast<std::size_t>(*packedBytes) > lastStart)
    return std::nullopt;
  // The index keeps its own last newline and leaves out the "index-at" line. With 100 packed bytes
  // and no entries, the 33 bytes of the header line are at 100 to 132, lastStart is 132, and the
  // length is 33.
  std::string_view index = text.substr(static_cast<std::size_t>(*packedBytes),
                                       lastStart + 1 - static_cast<std::size_t>(*packedBytes));
  if (index.substr(0, kBatchHeader.size() + 1) != std::string(kBatchHeader) + "\n")
    return std::nullopt;
  index.remove_prefix(kBatchHeader.size() + 1);

  // Each entry begins with a record's own first line, which no escaped
  // name can spell.
  const std::string start = std::string(kHeader) + "\n";
  std::vector<BatchEntry> entries;
  while (!index.empty()) {
    if (index.substr(0, start.size()) != start) return std::nullopt;
    // The newline found before the next header still belongs to this entry, hence next + 1.
    const auto next = index.find("\n" + start);
    std::string_view one = index.substr(0, next == std::string_view::npos ? index.size() : next + 1);
    index.remove_prefix(one.size());
    BatchEntry entry;
    const auto packedLine = one.rfind("\npacked: ");
    if (packedLine != std::string_view::npos) {
      std::string_view rest = one.substr(packedLine + 1);
      one = one.substr(0, packedLine + 1);
      const auto value = Take(rest, "packed");
      const auto space = value ? value->find(' ') : std::string_view::npos;
      // The packed line must be the entry's last. A missing value has left `space` at npos, so
      // `value` is not read below without one.
      if (!rest.empty() || space == std::string_view::npos) return std::nullopt;
      const auto at = Number<std::int64_t>(value->substr(0, space));
      unsigned mode = 0;
      std::string_view octal = value->substr(space + 1);
      // "zstd LENGTH" after the mode: the original compressed.
      constexpr std::string_view kCompressed = " zstd ";
      const auto codec = octal.find(kCompressed);
      // "0 644 zstd 120" gives offset 0, length 120, and leaves "644" to be read as octal.
      if (codec != std::string_view::npos) {
        const auto length = Number<std::int64_t>(octal.substr(codec + kCompressed.size()));
        if (!length || *length <= 0) return std::nullopt;
        entry.compressed = true;
        entry.packedLength = *length;
        octal = octal.substr(0, codec);
      }
      const auto [end, error] = std::from_chars(octal.data(), octal.data() + octal.size(), mode, 8);
      if (!at || *at < 0 || error != std::errc{} || end != octal.data() + octal.size() ||
          octal.empty() || mode > 07777)
        return std::nullopt;
      entry.packedAt = *at;
      entry.packedMode = mode;
    }
    const auto record = ParseRecord(one);
    if (!record) return std::nullopt;
    entry.record = *record;
    // Subtracting cannot overflow, as both numbers are known not to be negative; adding offset and
    // length could. With 100 packed bytes, an original at 60 may take 40 bytes, not 41.
    if (entry.Packed() && (entry.record.backupSize < 0 ||
                           entry.PackedLength() > *packedBytes - entry.packedAt))
      return std::nullopt;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string HiddenSideName(std::string_view name, std::string_view suffix, std::size_t maxLength) {
  std::string whole = "." + std::string(name) + std::string(suffix);
  if (whole.size() <= maxLength) return whole;
  char hash[10];
  std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(Fnv1a(name)));
  const std::size_t fixed = 1 + 9 + suffix.size();
  // For a limit of 255 and a suffix of 21 bytes, 31 are fixed and 224 of the name stay. If byte
  // 224 continues a UTF-8 character, the cut moves back to that character's start.
  std::size_t keep = maxLength > fixed ? maxLength - fixed : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + std::string(name.substr(0, keep)) + hash + std::string(suffix);
}

RecordPaths RecordPathsOf(const std::string& backupPath, std::string_view backupName) {
  const std::string folderPart = backupPath.substr(0, backupPath.size() - backupName.size());
  // Only the question to the platform uses "."; the paths returned keep the empty folder part, so
  // a bare name stays bare.
  const std::size_t max = NameLimit(folderPart.empty() ? "." : folderPart);
  return {folderPart + HiddenSideName(backupName, kSuffix, max),
          folderPart + HiddenSideName(backupName, kTempSuffix, max)};
}

// "src/a.txt" gives "src/.a.txt.blankfill-backup". The name is a view into `path`, and its length
// alone separates the folder part, delimiter included.
std::string TransientBackupPath(const std::string& path) {
  const std::string_view name = FileNameOf(path);
  const std::string folderPart = path.substr(0, path.size() - name.size());
  const std::size_t max = NameLimit(folderPart.empty() ? "." : folderPart);
  return folderPart + HiddenSideName(name, kTransientSuffix, max);
}

}  // namespace blankfill
