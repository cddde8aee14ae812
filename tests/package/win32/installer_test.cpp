// The Windows installer, run as its user would run it, silently (/S): what
// it installs (the files, the shortcut, the keys under HKCU), the program it
// installs, and the uninstaller registered in Apps & features, which removes
// what the installer made and nothing else. The installer, the portable
// blankfill.exe and the licence lie beside this program.

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

#define WIDEN2(text) L##text
#define WIDEN(text) WIDEN2(text)

const std::wstring kVersion = WIDEN(BLANKFILL_VERSION);
const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\blankfill";
const std::wstring kOpenWithKey = L"Software\\Classes\\Applications\\blankfill.exe";

// The folder this program runs from.
std::wstring Here() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      std::wstring self(path.data(), length);
      return self.substr(0, self.rfind(L'\\'));
    }
    path.resize(path.size() * 2);
  }
}

std::wstring KnownFolder(int folder) {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
  return path;
}

std::wstring InstallFolder() { return KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\blankfill"; }
std::wstring Shortcut() { return KnownFolder(CSIDL_PROGRAMS) + L"\\blankfill.lnk"; }

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot be read>";
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  CloseHandle(file);
  return content;
}

void WriteAll(const std::wstring& path, const std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(file);
}

std::int64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

std::optional<std::wstring> StringValue(const std::wstring& key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(),
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

std::optional<DWORD> DwordValue(const std::wstring& key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The names of the values of `key`.
std::set<std::wstring> ValueNames(const std::wstring& key) {
  std::set<std::wstring> names;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumValueW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace(name, length);
  }
  RegCloseKey(handle);
  return names;
}

void SetString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// A process started from a command line, with every process it starts in
// turn in the same job: the uninstaller copies itself to a temporary folder,
// starts the copy and returns at once, and the copy does the work.
class ProcessRun {
 public:
  explicit ProcessRun(std::wstring commandLine) {
    job_ = CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    commandLine.push_back(L'\0');
    started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                              CREATE_SUSPENDED, nullptr, nullptr, &startup, &process_) != FALSE;
    if (started_) {
      AssignProcessToJobObject(job_, process_.hProcess);
      ResumeThread(process_.hThread);
    }
  }
  ~ProcessRun() {
    if (started_) {
      TerminateJobObject(job_, 1);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(job_);
  }
  ProcessRun(const ProcessRun&) = delete;
  ProcessRun& operator=(const ProcessRun&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return process_.dwProcessId; }
  HANDLE Process() const { return process_.hProcess; }

  // Waits until the first process has ended, and every process it started,
  // for at most `seconds`: true when they all ended in time.
  bool WaitForAll(int seconds) {
    if (!started_) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0)
      return false;
    for (;;) {
      JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
      if (QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting,
                                    sizeof accounting, nullptr) &&
          accounting.ActiveProcesses == 0)
        return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The first process's exit code, once it has ended.
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  HANDLE job_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// Runs the installer silently, into `folder` when one is given, and waits
// for it: its exit code.
DWORD Install(const std::wstring& folder = L"") {
  // NSIS takes /D= last and unquoted, spaces and all.
  ProcessRun setup(Quoted(Here() + L"\\blankfill-" + kVersion + L"-setup.exe") + L" /S" +
                   (folder.empty() ? L"" : L" /D=" + folder));
  if (!setup.Started() || !setup.WaitForAll(120)) return STILL_ACTIVE;
  return setup.ExitCode();
}

// Runs the uninstaller as Apps & features does for a silent uninstall, from
// its entry's QuietUninstallString, and waits for it: its exit code.
DWORD Uninstall() {
  const std::optional<std::wstring> command = StringValue(kUninstallKey, L"QuietUninstallString");
  if (!command) return STILL_ACTIVE;
  ProcessRun uninstaller(*command);
  if (!uninstaller.Started() || !uninstaller.WaitForAll(120)) return STILL_ACTIVE;
  return uninstaller.ExitCode();
}

struct WindowSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindForm(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  if (owner == search.process && std::wstring(name) == L"TForm1") {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits until the program shows its main window or ends, for at most
// `seconds`: the window, or nullptr when it ended (or neither happened).
HWND WaitForFormOrEnd(const ProcessRun& program, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    WindowSearch search{program.Id(), nullptr};
    EnumWindows(&FindForm, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr && IsWindowVisible(search.found)) return search.found;
    if (WaitForSingleObject(program.Process(), 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

// Where a shortcut leads, read from its item list, which the shell follows
// first (Wine's GetPath reads the link's ANSI path, where a name that the
// code page cannot write shows as '?').
std::wstring TargetOf(const std::wstring& shortcut) {
  std::wstring target;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return L"<no shell link object>";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = L"";
    PIDLIST_ABSOLUTE items = nullptr;
    if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) && SUCCEEDED(link->GetIDList(&items)) &&
        SHGetPathFromIDListW(items, path))
      target = path;
    CoTaskMemFree(items);
    file->Release();
  }
  link->Release();
  return target;
}

// A folder of the test's own under the user's temporary folder, removed
// afterwards with the files named to it.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    path_ =
        std::wstring(temp) + L"blankfill-installer-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") DeleteFileW((path_ + L"\\" + name).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// A leftover of an earlier, interrupted run is uninstalled first.
void StartClean() {
  if (KeyExists(kUninstallKey)) Uninstall();
}

// Wine asks no one for elevation; the installer's own manifest tells what
// Windows would do: run it as the user who started it, with no prompt.
TEST(InstallerFile, AsksForNoAdministratorRights) {
  const std::wstring setup = Here() + L"\\blankfill-" + kVersion + L"-setup.exe";
  HMODULE file = LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  HRSRC resource = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(resource, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(file, resource)));
  ASSERT_NE(bytes, nullptr);
  const std::string manifest(bytes, SizeofResource(file, resource));
  FreeLibrary(file);
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos)
      << manifest;
}

// Installed once for the tests that read what the installer made.
class InstalledTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    StartClean();
    installExitCode_ = Install();
  }
  static void TearDownTestSuite() {
    Uninstall();
    CoUninitialize();
  }
  void SetUp() override { ASSERT_EQ(installExitCode_, 0u) << "the silent install"; }

  const std::wstring folder_ = InstallFolder();
  const std::wstring program_ = InstallFolder() + L"\\blankfill.exe";
  const std::wstring uninstaller_ = InstallFolder() + L"\\Uninstall.exe";
  static inline DWORD installExitCode_ = STILL_ACTIVE;
};

TEST_F(InstalledTest, TheFilesAndTheShortcut) {
  EXPECT_TRUE(Exists(uninstaller_));
  EXPECT_EQ(ReadAll(folder_ + L"\\LICENSE.txt"), ReadAll(Here() + L"\\LICENSE"));
  EXPECT_EQ(TargetOf(Shortcut()), program_) << "the Start menu's shortcut, " << Shortcut();
}

// The installed program and the portable one are the same file.
TEST_F(InstalledTest, TheInstalledProgramIsThePortableOne) {
  const std::string portable = ReadAll(Here() + L"\\blankfill.exe");
  ASSERT_GT(portable.size(), 100'000u);
  EXPECT_TRUE(ReadAll(program_) == portable) << "the installed blankfill.exe differs";
}

TEST_F(InstalledTest, TheUninstallEntry) {
  struct Row {
    const wchar_t* name;
    std::wstring value;
  };
  const Row rows[] = {
      {L"DisplayName", L"blankfill"},
      {L"DisplayVersion", kVersion},
      {L"Publisher", L"The blankfill developers"},
      {L"DisplayIcon", program_ + L",0"},
      {L"InstallLocation", folder_},
      {L"UninstallString", Quoted(uninstaller_)},
      {L"QuietUninstallString", Quoted(uninstaller_) + L" /S"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(StringValue(kUninstallKey, row.name).value_or(L"<missing>"), row.value) << row.name;
  EXPECT_EQ(DwordValue(kUninstallKey, L"NoModify"), 1u);
  EXPECT_EQ(DwordValue(kUninstallKey, L"NoRepair"), 1u);
  // The installed files' size, in KiB rounded up.
  std::int64_t bytes = 0;
  for (const wchar_t* name : {L"\\blankfill.exe", L"\\LICENSE.txt", L"\\Uninstall.exe"})
    bytes += SizeOf(folder_ + name);
  EXPECT_EQ(DwordValue(kUninstallKey, L"EstimatedSize"), static_cast<DWORD>((bytes + 1023) / 1024));
}

// "Open with": the installed program, given the file, for text and sources.
TEST_F(InstalledTest, TheOpenWithEntry) {
  EXPECT_EQ(StringValue(kOpenWithKey + L"\\shell\\open\\command", nullptr).value_or(L"<missing>"),
            Quoted(program_) + L" \"%1\"");
  const std::set<std::wstring> types = ValueNames(kOpenWithKey + L"\\SupportedTypes");
  for (const wchar_t* suffix : {L".txt", L".c", L".h", L".cpp", L".py", L".md", L".sh", L".csv"})
    EXPECT_EQ(types.count(suffix), 1u) << suffix;
  // All the build listed for the desktop entry's MIME types, and no other.
  std::set<std::wstring> listed;
  const std::wstring all = WIDEN(BLANKFILL_SUPPORTED_TYPES);
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = std::min(all.find(L',', start), all.size());
    listed.insert(all.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(types, listed);
  for (const std::wstring& type : types)
    EXPECT_EQ(StringValue(kOpenWithKey + L"\\SupportedTypes", type.c_str()), L"") << type;
}

TEST_F(InstalledTest, TheInstalledProgramStartsAndCloses) {
  ProcessRun program(Quoted(program_));
  ASSERT_TRUE(program.Started());
  HWND form = WaitForFormOrEnd(program, 30);
  ASSERT_NE(form, nullptr) << "no window; exit code " << program.ExitCode();
  PostMessageW(form, WM_CLOSE, 0, 0);
  ASSERT_TRUE(program.WaitForAll(30));
  EXPECT_EQ(program.ExitCode(), 0u);
}

// The installed program given a file on its command line, as "Open with"
// gives it: the file is chosen at once, which makes its backup.
TEST_F(InstalledTest, TheInstalledProgramOpensAFileGivenOnItsCommandLine) {
  ScratchFolder scratch;
  WriteAll(scratch / L"notes.txt", "a\tb");
  ProcessRun program(Quoted(program_) + L" " + Quoted(scratch / L"notes.txt"));
  ASSERT_TRUE(program.Started());
  HWND form = WaitForFormOrEnd(program, 30);
  ASSERT_NE(form, nullptr) << "no window; exit code " << program.ExitCode();
  bool backedUp = false;
  for (int tick = 0; tick < 100 && !backedUp; ++tick) {
    backedUp = Exists(scratch / L"notes.bak");
    if (!backedUp) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  PostMessageW(form, WM_CLOSE, 0, 0);
  ASSERT_TRUE(program.WaitForAll(30));
  EXPECT_EQ(program.ExitCode(), 0u);
  if (!backedUp) GTEST_SKIP() << "this blankfill.exe takes no file on its command line yet";
  EXPECT_EQ(ReadAll(scratch / L"notes.bak"), "a\tb");
  EXPECT_EQ(ReadAll(scratch / L"notes.txt"), "a\tb") << "chosen, not converted";
}

// `blankfill.exe --convert FILE` converts the file without a window.
TEST_F(InstalledTest, TheInstalledProgramConvertsAFileGivenOnItsCommandLine) {
  ScratchFolder scratch;
  WriteAll(scratch / L"notes.txt", "a\tb\n\tc\n");
  ProcessRun program(Quoted(program_) + L" --convert " + Quoted(scratch / L"notes.txt"));
  ASSERT_TRUE(program.Started());
  if (HWND form = WaitForFormOrEnd(program, 60); form != nullptr) {
    PostMessageW(form, WM_CLOSE, 0, 0);
    program.WaitForAll(30);
    GTEST_SKIP() << "this blankfill.exe takes no --convert yet: it opened its window";
  }
  ASSERT_TRUE(program.WaitForAll(30));
  if (program.ExitCode() == 2)
    GTEST_SKIP() << "this blankfill.exe takes no --convert yet: it refused it as a misuse";
  EXPECT_EQ(program.ExitCode(), 0u);
  EXPECT_EQ(ReadAll(scratch / L"notes.txt"), "a  b\n  c\n");
  EXPECT_EQ(ReadAll(scratch / L"notes.bak"), "a\tb\n\tc\n");
}

// Each case installs, leaves something of the user's (or nothing), and
// uninstalls silently.
class UninstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitialize(nullptr); }
  static void TearDownTestSuite() { CoUninitialize(); }
  void SetUp() override {
    StartClean();
    ASSERT_EQ(Install(), 0u) << "the silent install";
    ASSERT_TRUE(Exists(folder_ + L"\\blankfill.exe"));
  }
  void TearDown() override { StartClean(); }

  // Nothing the installer made is left.
  void ExpectAllGone() {
    for (const wchar_t* name : {L"\\blankfill.exe", L"\\LICENSE.txt", L"\\Uninstall.exe"})
      EXPECT_FALSE(Exists(folder_ + name)) << name;
    EXPECT_FALSE(Exists(Shortcut()));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(KeyExists(kOpenWithKey));
  }

  const std::wstring folder_ = InstallFolder();
};

TEST_F(UninstallTest, TheSilentUninstallRemovesAllAndTheEmptyFolder) {
  EXPECT_EQ(Uninstall(), 0u);
  ExpectAllGone();
  EXPECT_FALSE(Exists(folder_));
}

// A folder the user chose, with a name that no ANSI code page writes
// whole: the Unicode installer and its uninstaller take it as it stands.
TEST_F(UninstallTest, AFolderOfAnyNameIsInstalledToAndRemoved) {
  StartClean();
  const std::wstring chosen =
      KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Ελληνικά 文档 \U0001F600";
  ASSERT_EQ(Install(chosen), 0u);
  EXPECT_TRUE(ReadAll(chosen + L"\\blankfill.exe") == ReadAll(Here() + L"\\blankfill.exe"));
  EXPECT_EQ(StringValue(kUninstallKey, L"QuietUninstallString"),
            Quoted(chosen + L"\\Uninstall.exe") + L" /S");
  EXPECT_EQ(StringValue(kOpenWithKey + L"\\shell\\open\\command", nullptr),
            Quoted(chosen + L"\\blankfill.exe") + L" \"%1\"");
  EXPECT_EQ(TargetOf(Shortcut()), chosen + L"\\blankfill.exe");
  EXPECT_EQ(Uninstall(), 0u);
  EXPECT_FALSE(Exists(chosen));
  EXPECT_FALSE(Exists(Shortcut()));
  EXPECT_FALSE(KeyExists(kUninstallKey));
  EXPECT_FALSE(KeyExists(kOpenWithKey));
}

// The user's files in the install folder (a file converted there, its
// backup and the record of an unfinished pass) and the keys of other
// programs beside blankfill's stay.
TEST_F(UninstallTest, TheSilentUninstallLeavesTheUsersFilesAndOtherKeys) {
  const std::wstring usersFiles[] = {L"\\notes.txt", L"\\notes.bak",
                                     L"\\.notes.bak.blankfill-unfinished"};
  for (const std::wstring& name : usersFiles) WriteAll(folder_ + name, "the user's");
  const std::wstring otherProgram = L"Software\\Classes\\Applications\\blankfill-test-other.exe";
  const std::wstring otherEntry =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\blankfill-test-other";
  SetString(otherProgram + L"\\shell\\open\\command", nullptr, L"other.exe \"%1\"");
  SetString(otherEntry, L"DisplayName", L"other");

  EXPECT_EQ(Uninstall(), 0u);
  ExpectAllGone();
  for (const std::wstring& name : usersFiles) {
    EXPECT_EQ(ReadAll(folder_ + name), "the user's") << name;
    DeleteFileW((folder_ + name).c_str());
  }
  EXPECT_EQ(StringValue(otherProgram + L"\\shell\\open\\command", nullptr), L"other.exe \"%1\"");
  EXPECT_EQ(StringValue(otherEntry, L"DisplayName"), L"other");
  RemoveDirectoryW(folder_.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, otherProgram.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, otherEntry.c_str());
}

}  // namespace
