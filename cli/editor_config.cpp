#include "cli/editor_config.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>
#include <filesystem>
#include <memory>
#include <string_view>

#ifdef BLANKFILL_EDITORCONFIG
#include <editorconfig/editorconfig.h>
#endif

#include "core/backup_path.h"
#include "core/quote_name.h"
#include "core/rule/language.h"
#include "platform/file_status.h"
#include "platform/folder_handle.h"
#ifdef _WIN32
#include "platform/win32/wide_path.h"
#endif

namespace blankfill::cli {
namespace {

// A whole number from 1 to 64, or nothing ("tab", "unset", garbage).
std::optional<int> Width(std::string_view value) {
  int width = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), width);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  if (width < kMinRuleSize || width > kMaxRuleSize) return std::nullopt;
  return width;
}

}  // namespace

#ifdef BLANKFILL_EDITORCONFIG

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

// `path` made whole, as the library takes it: relative to the current
// folder, "." and ".." resolved. Empty when it cannot be.
std::string Absolute(const std::string& path) {
#ifdef _WIN32
  std::wstring wide, full;
  std::string absolute;
  if (platform::win32::ToWide(path, wide) || platform::win32::FullPath(wide, full) ||
      platform::win32::ToUtf8(full, absolute))
    return {};
  return absolute;
#else
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  return absolute.lexically_normal().string();
#endif
}

// `path` with "/" between names, as the library names the files it reads.
std::string Slashed(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

// The folder that holds `path`, an absolute path ("/" and "C:\" end with
// their separator); empty above a root.
std::string FolderAbove(const std::string& path) {
  const std::size_t cut = path.find_last_of(kSeparators);
  if (cut == std::string::npos || cut + 1 == path.size()) return {};
#ifdef _WIN32
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
#endif
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

}  // namespace

bool EditorConfigSupported() { return true; }

bool EditorConfig::AnyAbove(const std::string& folder) {
  if (folder.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = anyAbove_.find(folder); found != anyAbove_.end()) return found->second;
  }
  // Looked at outside the lock: two threads that ask at once both look,
  // and find the same.
  platform::FileStatus status;
  const bool separated = kSeparators.find(folder.back()) != std::string_view::npos;
  // Only whether one is there: read by the EditorConfig library, which
  // looks in every folder above by path, as every program using it does.
  platform::FilePlace config;
  bool any = !platform::PlaceOf(folder + (separated ? "" : "/") + ".editorconfig", config) &&
             !platform::GetFileStatus(config, status) &&
             status.kind == platform::FileKind::Regular;
  if (!any) any = AnyAbove(FolderAbove(folder));
  std::lock_guard lock(mutex_);
  if (anyAbove_.size() >= kRemembered) anyAbove_.clear();
  anyAbove_.emplace(folder, any);
  return any;
}

bool EditorConfig::Concerns(const std::string& path, std::string& absolute) {
  const std::size_t cut = path.find_last_of(kSeparators);
  const std::string_view given =
      cut == std::string::npos ? std::string_view() : std::string_view(path).substr(0, cut + 1);
  // The last folder this thread asked of this reader, without the lock:
  // a folder's files come one after another.
  struct Last {
    std::uint64_t reader = 0;
    std::string given;
    bool any = false;
  };
  thread_local Last last;
  if (last.reader == id_ && last.given == given && !last.any) return false;
  std::optional<bool> known;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = given_.find(std::string(given)); found != given_.end()) known = found->second;
  }
  if (!known) {
    absolute = Absolute(path);
    if (absolute.empty()) return false;
    known = AnyAbove(FolderAbove(absolute));
    std::lock_guard lock(mutex_);
    if (given_.size() >= kRemembered) given_.clear();
    given_.emplace(given, *known);
  }
  last = {id_, std::string(given), *known};
  return *known;
}

void EditorConfig::Prepare(const std::string& path) {
  std::string absolute;
  (void)Concerns(path, absolute);
}

bool EditorConfig::AnyAt(const std::string& folder) {
  const std::string absolute = Absolute(folder);
  return absolute.empty() || AnyAbove(absolute);
}

EditorConfigRules EditorConfig::For(const std::string& path) {
  EditorConfigRules rules;
  std::string absolute;
  if (!Concerns(path, absolute)) return rules;
  if (absolute.empty()) absolute = Absolute(path);
  if (absolute.empty()) return rules;
  consulted_.store(true, std::memory_order_relaxed);
  {
    // Below a .editorconfig already found broken: the same answer.
    std::lock_guard lock(mutex_);
    if (!broken_.empty()) {
      for (std::string folder = Slashed(FolderAbove(absolute)); !folder.empty();
           folder = FolderAbove(folder)) {
        if (const auto found = broken_.find(folder); found != broken_.end()) {
          rules.unreadable = found->second;
          return rules;
        }
      }
    }
  }
#ifdef _WIN32
  // The library opens each .editorconfig by a narrow name, in the code
  // page: a path beyond it cannot be given, and what the files say of it
  // is unknown.
  std::wstring wide;
  std::string named;
  if (platform::win32::ToWide(absolute, wide) || platform::win32::ToCodePage(wide, named)) {
    rules.unreadable = ".editorconfig not read: the path has characters beyond the system's code page";
    return rules;
  }
#else
  const std::string& named = absolute;
#endif
  const std::unique_ptr<void, void (*)(void*)> handle(editorconfig_handle_init(), [](void* h) {
    editorconfig_handle_destroy(h);
  });
  if (!handle) throw std::bad_alloc();
  const int error = editorconfig_parse(named.c_str(), handle.get());
  if (error == EDITORCONFIG_PARSE_MEMORY_ERROR) throw std::bad_alloc();
  if (error != 0) {
    const char* file = editorconfig_handle_get_err_file(handle.get());
    rules.unreadable = ".editorconfig cannot be parsed: " +
                       QuoteName(file != nullptr ? file : ".editorconfig") +
                       (error > 0 ? ", line " + std::to_string(error)
                                  : ": " + std::string(editorconfig_get_error_msg(error)));
    if (file != nullptr && error > 0) {
      std::lock_guard lock(mutex_);
      broken_.emplace(FolderAbove(Slashed(file)), rules.unreadable);
    }
    return rules;
  }
  std::optional<int> indentSize;
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* value = nullptr;
    editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
    if (name == nullptr || value == nullptr) continue;
    const std::string_view key = name;
    // The library gives names and values in lower case.
    if (key == "indent_style") rules.tabIndent = std::string_view(value) == "tab";
    else if (key == "tab_width") rules.tabWidth = Width(value);
    else if (key == "indent_size") indentSize = Width(value);
  }
  if (!rules.tabWidth) rules.tabWidth = indentSize;
  return rules;
}

#else

bool EditorConfigSupported() { return false; }

bool EditorConfig::AnyAbove(const std::string&) { return false; }

bool EditorConfig::Concerns(const std::string&, std::string&) { return false; }

void EditorConfig::Prepare(const std::string&) {}

bool EditorConfig::AnyAt(const std::string&) { return false; }

EditorConfigRules EditorConfig::For(const std::string&) { return {}; }

#endif

FileRule RuleFor(const CommandLine& commandLine, const std::string& path, EditorConfig* config) {
  // Without a rule given, a format that fixes its tabs' width has it
  // (Markdown, reStructuredText: FormatRule), unless .editorconfig says more.
  FileRule result{commandLine.ruleGiven
                      ? commandLine.rule
                      : FormatRule(LanguageOf(FileNameOf(path), {}), commandLine.rule),
                  {}};
  if (!commandLine.editorConfig || config == nullptr) return result;
  const EditorConfigRules rules = config->For(path);
  if (!commandLine.allFiles) {
    if (!rules.unreadable.empty()) {
      result.kept = rules.unreadable;
      return result;
    }
    if (rules.tabIndent) {
      result.kept = ".editorconfig: indent_style = tab";
      return result;
    }
  }
  if (!commandLine.ruleGiven && rules.tabWidth) {
    result.rule = ExpansionRule{ExpansionRule::Kind::TabStops, *rules.tabWidth};
    result.rule.lines = commandLine.rule.lines;
  }
  return result;
}

}  // namespace blankfill::cli
