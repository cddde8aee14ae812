// The native Win32 window, driven through its controls' messages (BM_CLICK)
// on real files: the form as stored, the road of one file, the open
// dialog's settings and the real dialog, the enabled states, the bar, and
// the boxes' captions, texts and icons, read from the boxes themselves.

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/fault_injection.h"
#include "platform/win32/wide_path.h"
#include "tests/support/names.h"
#include "tests/support/temp_dir.h"
#include "ui/win32/application.h"
#include "ui/win32/command_line.h"
#include "ui/win32/main.h"

namespace {

using namespace blankfill::testing;

// The file dialog's name box and its buttons, as the system numbers them.
constexpr int kNameBox = 0x047C;      // cmb13, the Explorer-style dialog's
constexpr int kOldNameBox = 0x0480;   // edt1, the older dialog's
constexpr int kBoxText = 0xFFFF;      // a message box's text
constexpr char kRecord[] = ".f.bak.blankfill-unfinished";

// The program's strings are UTF-8, the system's UTF-16.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  EXPECT_FALSE(platform::win32::ToWide(utf8, wide)) << utf8;
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  std::string utf8;
  EXPECT_FALSE(platform::win32::ToUtf8(wide, utf8));
  return utf8;
}

std::string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return Utf8(text);
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT RectInParent(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ExpectRect(const RECT& rect, int left, int top, int width, int height, const char* what) {
  EXPECT_EQ(rect.left, left) << what;
  EXPECT_EQ(rect.top, top) << what;
  EXPECT_EQ(rect.right - rect.left, width) << what;
  EXPECT_EQ(rect.bottom - rect.top, height) << what;
}

std::pair<int, int> RangeOf(const TProgressBar& bar) {
  PBRANGE range{};
  SendMessageA(bar.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return {range.iLow, range.iHigh};
}

int PositionOf(const TProgressBar& bar) {
  return static_cast<int>(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0));
}

void Click(const TButton& button) { SendMessageA(button.Handle(), BM_CLICK, 0, 0); }

// A message box as the user sees it.
struct Box {
  std::string caption;
  std::string text;
  HICON icon = nullptr;
  bool formEnabled = true;  // the main form, while the box was up
};

BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  if (ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    return FALSE;
  }
  return TRUE;
}

// The icon a message box shows.
HICON IconOf(HWND box) {
  HICON icon = nullptr;
  EnumChildWindows(box, &FindIcon, reinterpret_cast<LPARAM>(&icon));
  return icon;
}

Box ReadBox(HWND box) {
  Box seen{TextOf(box), "", IconOf(box), IsWindowEnabled(Form1->Handle()) != FALSE};
  wchar_t text[4096] = L"";
  GetDlgItemTextW(box, kBoxText, text, 4096);
  seen.text = Utf8(text);
  return seen;
}

// Presses the box's button `id`.
void Press(HWND box, int id) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

Box ReadAndClose(HWND box) {
  const Box seen = ReadBox(box);
  Press(box, IDOK);
  return seen;
}

// The identifier of the file dialog's name box, or 0 for another window.
int NameBoxOf(HWND window) {
  if (GetDlgItem(window, kNameBox) != nullptr) return kNameBox;
  return GetDlgItem(window, kOldNameBox) != nullptr ? kOldNameBox : 0;
}

// Answers the modal windows (boxes, the file dialog) that this thread
// opens while a click runs, from a timer that their modal loops serve:
// each new one goes to `answer`, which must close it. One that stays open
// is cancelled after a while, and the test fails, rather than hangs.
class ModalAnswerer {
 public:
  using Answer = std::function<void(HWND window, int index)>;

  explicit ModalAnswerer(Answer answer) : answer_(std::move(answer)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, kTickMs, &ModalAnswerer::Tick);
  }
  ~ModalAnswerer() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

 private:
  static constexpr UINT kTickMs = 50;
  static constexpr int kPatienceTicks = 200;  // 10 s

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_ == nullptr) return;
    EnumThreadWindows(GetCurrentThreadId(), &ModalAnswerer::Visit, 0);
  }

  static BOOL CALLBACK Visit(HWND window, LPARAM) {
    ModalAnswerer& self = *current_;
    if (ClassOf(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
    const auto seen = self.ticksOpen_.find(window);
    if (seen == self.ticksOpen_.end()) {
      const int index = static_cast<int>(self.ticksOpen_.size());
      self.ticksOpen_[window] = 0;
      self.answer_(window, index);
      return FALSE;
    }
    if (++seen->second == kPatienceTicks) {
      ADD_FAILURE() << "\"" << TextOf(window) << "\" stayed open; cancelled";
      PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
  }

  static inline ModalAnswerer* current_ = nullptr;
  Answer answer_;
  UINT_PTR timer_ = 0;
  std::map<HWND, int> ticksOpen_;  // each window answered, and for how long it is open since
};

// Types `name` into the file dialog's name box and confirms it.
void TypeAndConfirm(HWND dialog, const std::string& name) {
  SetDlgItemTextW(dialog, NameBoxOf(dialog), Wide(name).c_str());
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

std::string NameBoxText(HWND dialog) {
  wchar_t text[MAX_PATH] = L"";
  GetDlgItemTextW(dialog, NameBoxOf(dialog), text, MAX_PATH);
  return Utf8(text);
}

std::string FolderOf(HWND dialog) {
  wchar_t folder[MAX_PATH] = L"";
  SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
  return Utf8(folder);
}

// True when this process may write a file whose read-only attribute is
// set: Wine run as root may, and then the read-only rules cannot be shown.
bool WritesReadOnlyFiles(const TempDir& dir) {
  const std::string probe = dir / "probe.txt";
  WriteFile(probe, "x", 0444);
  HANDLE handle = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool writes = handle != INVALID_HANDLE_VALUE;
  if (writes) CloseHandle(handle);
  SetPermissions(probe, 0644);
  RemovePath(probe);
  return writes;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TApplication application(GetModuleHandleA(nullptr));
    application.Initialize();
  }

  void SetUp() override {
    Application->CreateForm(Form1);
    ShowWindow(Form1->Handle(), SW_SHOWNORMAL);
    UpdateWindow(Form1->Handle());
  }
  void TearDown() override { platform::FailAt(0); }

  // The dialog answers with `answers` in turn, without showing: a path, or
  // "" for a cancelled run; what each run was given is kept.
  void AnswerDialog(std::vector<std::string> answers) {
    Form1->OpenDialog->SetRunner([this, answers](OPENFILENAMEW& dialog) mutable {
      runs_.push_back(dialog);
      startNames_.push_back(Utf8(dialog.lpstrFile));
      if (answers.empty()) return false;
      const std::wstring answer = Wide(answers.front());
      answers.erase(answers.begin());
      if (answer.empty()) return false;
      dialog.lpstrFile[answer.copy(dialog.lpstrFile, dialog.nMaxFile - 1)] = L'\0';
      return true;
    });
  }

  // Clicks `button` and reads each box it shows, closing it.
  std::vector<Box> ClickAndReadBoxes(const TButton& button) {
    std::vector<Box> boxes;
    ModalAnswerer answerer([&](HWND box, int) { boxes.push_back(ReadAndClose(box)); });
    Click(button);
    return boxes;
  }

  TempDir dir;
  std::vector<OPENFILENAMEW> runs_;
  std::vector<std::string> startNames_;
};

TEST_F(Win32WindowTest, TheFormIsAsStored) {
  HWND form = Form1->Handle();
  EXPECT_EQ(ClassOf(form), "TForm1");
  EXPECT_EQ(TextOf(form), "!!!");
  RECT frame;
  GetWindowRect(form, &frame);
  ExpectRect(frame, 408, 263, 143, 98, "the whole window, frame included");
  const LONG style = GetWindowLongA(form, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW)
      << "a sizeable frame with the system menu and both boxes";
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(form, GCLP_HICON)), Application->Icon());
  EXPECT_NE(Application->Icon(), nullptr);

  struct Row {
    HWND control;
    const char* className;
    const char* caption;
    RECT bounds;
    bool enabled;
    bool tabStop;
  };
  const Row rows[] = {
      {Form1->OpenBtn->Handle(), "Button", "OpenBtn", {8, 8, 89, 25}, true, true},
      {Form1->BlankfillBtn->Handle(), "Button", "BlankfillBtn", {8, 40, 89, 25}, false, true},
      {Form1->ProgressBar->Handle(), PROGRESS_CLASSA, "", {104, 8, 25, 57}, true, false},
  };
  // The tab order is the order of the children.
  HWND child = GetWindow(form, GW_CHILD);
  for (const Row& row : rows) {
    ASSERT_EQ(child, row.control) << row.caption;
    EXPECT_EQ(ClassOf(child), row.className);
    EXPECT_EQ(TextOf(child), row.caption);
    ExpectRect(RectInParent(child), row.bounds.left, row.bounds.top, row.bounds.right,
               row.bounds.bottom, row.className);
    EXPECT_EQ(IsWindowEnabled(child) != FALSE, row.enabled) << row.caption;
    EXPECT_EQ((GetWindowLongA(child, GWL_STYLE) & WS_TABSTOP) != 0, row.tabStop) << row.caption;
    LOGFONTA font{};
    ASSERT_EQ(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)),
                         sizeof font, &font),
              static_cast<int>(sizeof font))
        << row.caption;
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "no other control";
  EXPECT_EQ(RangeOf(*Form1->ProgressBar), std::make_pair(0, 100));
  EXPECT_EQ(PositionOf(*Form1->ProgressBar), 0);
  EXPECT_EQ(GetWindowLongA(Form1->ProgressBar->Handle(), GWL_STYLE) & PBS_VERTICAL, 0)
      << "the bar fills along its width";

  // Tab goes from the open command to the convert command once it is
  // enabled.
  EXPECT_EQ(GetNextDlgTabItem(form, Form1->OpenBtn->Handle(), FALSE), Form1->OpenBtn->Handle());
  EnableWindow(Form1->BlankfillBtn->Handle(), TRUE);
  EXPECT_EQ(GetNextDlgTabItem(form, Form1->OpenBtn->Handle(), FALSE),
            Form1->BlankfillBtn->Handle());
}

TEST_F(Win32WindowTest, TheTitleComesFromThisProgramsName) {
  EXPECT_EQ(Application->Title(), "win32_window_tests");
}

TEST_F(Win32WindowTest, TheIconAndTheVersionAreInTheResources) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC group = FindResourceA(self, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
  ASSERT_NE(directory, nullptr);
  // The header (reserved, type, count), then one entry: width, height,
  // colours, reserved, planes, bits per pixel...
  EXPECT_EQ(directory[4] | directory[5] << 8, 1) << "one image";
  EXPECT_EQ(directory[6], 32);
  EXPECT_EQ(directory[7], 32);
  EXPECT_EQ(directory[8], 16) << "16 colours";
  EXPECT_EQ(directory[12] | directory[13] << 8, 4) << "4 bits per pixel";

  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeA(path, &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, static_cast<DWORD>(info.size()), info.data()));
  char* version = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\ProductVersion",
                             reinterpret_cast<void**>(&version), &length));
  EXPECT_STREQ(version, BLANKFILL_VERSION);
}

// The form's layout at one DPI: the whole window, frame included, then
// each control's bounds inside it (left, top, width, height), and the font.
struct Layout {
  int dpi;
  RECT frame, openBtn, blankfillBtn, progressBar;
  int fontHeight;
};
// At 96 DPI, as stored; at 144, each edge 1.5 x as far, rounded.
constexpr Layout kLayouts[] = {
    {96, {408, 263, 143, 98}, {8, 8, 89, 25}, {8, 40, 89, 25}, {104, 8, 25, 57}, -11},
    {144, {612, 395, 215, 147}, {12, 12, 134, 38}, {12, 60, 134, 38}, {156, 12, 38, 86}, -17},
};

const Layout* LayoutAt(int dpi) {
  for (const Layout& layout : kLayouts)
    if (layout.dpi == dpi) return &layout;
  return nullptr;
}

int FontHeightOf(HWND control) {
  LOGFONTA font{};
  if (GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font,
                 &font) != static_cast<int>(sizeof font))
    return 0;
  return font.lfHeight;
}

// The controls' bounds and font as laid out for `layout` (the frame is
// checked by the caller, which knows where the window should be).
void ExpectControlsAt(const Layout& layout) {
  const std::pair<HWND, RECT> rows[] = {{Form1->OpenBtn->Handle(), layout.openBtn},
                                        {Form1->BlankfillBtn->Handle(), layout.blankfillBtn},
                                        {Form1->ProgressBar->Handle(), layout.progressBar}};
  for (const auto& [control, bounds] : rows) {
    const std::string what =
        ClassOf(control) + " \"" + TextOf(control) + "\" at " + std::to_string(layout.dpi) + " DPI";
    ExpectRect(RectInParent(control), bounds.left, bounds.top, bounds.right, bounds.bottom,
               what.c_str());
    EXPECT_EQ(FontHeightOf(control), layout.fontHeight) << what;
  }
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(Form1->Handle(), WM_GETFONT, 0, 0)),
            reinterpret_cast<HFONT>(SendMessageA(Form1->OpenBtn->Handle(), WM_GETFONT, 0, 0)))
      << "the form's font is its controls'";
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Made at the system's DPI: tools/win32-tests runs this test at 96 DPI
// with the others, and again alone at 144, with BLANKFILL_TEST_DPI naming
// the DPI it set, so that a setting Wine did not take fails here.
TEST_F(Win32WindowTest, TheFormIsScaledByTheDpi) {
  const int dpi = ScreenDpi();
  if (const char* wanted = std::getenv("BLANKFILL_TEST_DPI")) {
    ASSERT_EQ(dpi, std::atoi(wanted)) << "the DPI that Wine was given (LogPixels)";
  }
  const Layout* layout = LayoutAt(dpi);
  if (layout == nullptr) GTEST_SKIP() << "no stored layout at " << dpi << " DPI";
  RECT frame;
  GetWindowRect(Form1->Handle(), &frame);
  ExpectRect(frame, layout->frame.left, layout->frame.top, layout->frame.right,
             layout->frame.bottom, "the whole window, frame included");
  ExpectControlsAt(*layout);
}

// Moved to a monitor of another DPI, the window takes the place and size
// the system suggests, and lays its controls out and sets its font anew.
TEST_F(Win32WindowTest, TheFormFollowsAChangeOfDpi) {
  constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED
  for (const Layout& layout : {kLayouts[1], kLayouts[0], kLayouts[1]}) {
    const RECT suggested{100, 50, 100 + layout.frame.right, 50 + layout.frame.bottom};
    EXPECT_EQ(SendMessageA(Form1->Handle(), kDpiChanged, MAKEWPARAM(layout.dpi, layout.dpi),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    RECT frame;
    GetWindowRect(Form1->Handle(), &frame);
    ExpectRect(frame, 100, 50, layout.frame.right, layout.frame.bottom, "the suggested frame");
    ExpectControlsAt(layout);
  }
}

// The text between <name ...> and </name>, from `from` on, or "".
std::string ElementText(const std::string& xml, const std::string& name, std::size_t from = 0) {
  std::size_t open = xml.find("<" + name, from);
  while (open != std::string::npos &&
         !std::isspace(static_cast<unsigned char>(xml[open + name.size() + 1])) &&
         xml[open + name.size() + 1] != '>')
    open = xml.find("<" + name, open + 1);
  if (open == std::string::npos) return "";
  const std::size_t start = xml.find('>', open);
  const std::size_t end = xml.find("</" + name + ">", open);
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return xml.substr(start + 1, end - start - 1);
}

// The value of the attribute `name` in the first tag `<tag ...>` of `xml`.
std::string Attribute(const std::string& xml, const std::string& tag, const std::string& name) {
  const std::size_t open = xml.find("<" + tag + " ");
  if (open == std::string::npos) return "";
  const std::size_t close = xml.find('>', open);
  const std::string element = xml.substr(open, close - open);
  std::size_t at = element.find(name + "=\"");
  while (at != std::string::npos && !std::isspace(static_cast<unsigned char>(element[at - 1])))
    at = element.find(name + "=\"", at + 1);
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 2;
  return element.substr(start, element.find('"', start) - start);
}

TEST_F(Win32WindowTest, TheManifestAsksForTheCommonControls6AndDpiAwareness) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(self, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(resource, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(self, resource)));
  ASSERT_NE(bytes, nullptr);
  const std::string manifest(bytes, SizeofResource(self, resource));

  const std::string dependency = ElementText(manifest, "dependentAssembly");
  EXPECT_EQ(Attribute(dependency, "assemblyIdentity", "name"), "Microsoft.Windows.Common-Controls");
  EXPECT_EQ(Attribute(dependency, "assemblyIdentity", "version"), "6.0.0.0");
  EXPECT_EQ(Attribute(dependency, "assemblyIdentity", "publicKeyToken"), "6595b64144ccf1df");
  EXPECT_EQ(Attribute(dependency, "assemblyIdentity", "type"), "win32");
  const std::string architecture =
      Attribute(dependency, "assemblyIdentity", "processorArchitecture");
  EXPECT_TRUE(architecture == "x86" || architecture == "*") << architecture;

  EXPECT_EQ(Attribute(manifest, "dpiAwareness", "xmlns"),
            "http://schemas.microsoft.com/SMI/2016/WindowsSettings");
  EXPECT_EQ(ElementText(manifest, "dpiAwareness").rfind("PerMonitorV2", 0), 0u)
      << ElementText(manifest, "dpiAwareness");
  EXPECT_EQ(Attribute(manifest, "dpiAware", "xmlns"),
            "http://schemas.microsoft.com/SMI/2005/WindowsSettings");
  EXPECT_EQ(ElementText(manifest, "dpiAware"), "true/pm");

  // Windows 7, 8, 8.1 and 10 (which 11 reports too).
  const std::string supported =
      ElementText(manifest, "application", manifest.find("<compatibility"));
  for (const char* id :
       {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(supported.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
        << id;
  }
  EXPECT_EQ(Attribute(manifest, "requestedExecutionLevel", "level"), "asInvoker");
}

// What the system made of the manifest: the common controls 6, loaded from
// their side-by-side assembly (Windows and Wine alike; Wine's DllGetVersion
// tells 5.81 for both), and a DPI-aware process, which the system does not
// stretch.
TEST_F(Win32WindowTest, TheManifestTakesEffect) {
  HMODULE controls = GetModuleHandleA("comctl32.dll");
  ASSERT_NE(controls, nullptr);
  char path[MAX_PATH] = "";
  ASSERT_NE(GetModuleFileNameA(controls, path, MAX_PATH), 0u);
  std::string folder = path;
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(folder.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::string::npos)
      << path;
  EXPECT_TRUE(IsProcessDPIAware());
}

TEST_F(Win32WindowTest, TheRoadOfOneFile) {
  const std::string file = dir / "notes.txt";
  WriteFile(file, "a\tb");
  SetMtime(file, {1'702'203'337, 0});
  AnswerDialog({file});
  EXPECT_TRUE(ClickAndReadBoxes(*Form1->OpenBtn).empty());
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(ReadFile(dir / "notes.bak"), "a\tb");
  EXPECT_EQ(RangeOf(*Form1->ProgressBar), std::make_pair(0, 100)) << "the open command leaves it";

  EXPECT_TRUE(ClickAndReadBoxes(*Form1->BlankfillBtn).empty());
  EXPECT_EQ(ReadFile(file), "a  b");
  EXPECT_EQ(Mtime(file).seconds, 1'702'203'336) << "the time, to the even second";
  EXPECT_EQ(ReadFile(dir / "notes.bak"), "a\tb");
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(RangeOf(*Form1->ProgressBar), std::make_pair(0, 3));
  EXPECT_EQ(PositionOf(*Form1->ProgressBar), 3) << "full after the pass";
  EXPECT_TRUE(Form1->OpenBtn->Enabled());
}

TEST_F(Win32WindowTest, AnEmptyFileShowsAFullBar) {
  const std::string file = dir / "empty.txt";
  WriteFile(file, "");
  AnswerDialog({file});
  Click(*Form1->OpenBtn);
  Click(*Form1->BlankfillBtn);
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_EQ(PositionOf(*Form1->ProgressBar), RangeOf(*Form1->ProgressBar).second);
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
}

TEST_F(Win32WindowTest, TheDialogsSettingsAndItsLastPath) {
  const std::string file = dir / "notes.txt";
  WriteFile(file, "x");
  AnswerDialog({"", file, "", ""});
  Click(*Form1->OpenBtn);  // the very first dialog, cancelled
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(dir.Names(), std::set<std::string>{"notes.txt"}) << "nothing written";
  Click(*Form1->OpenBtn);
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  Click(*Form1->OpenBtn);  // cancelled after a choice
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
  EXPECT_TRUE(Exists(dir / "notes.bak")) << "the first choice's backup stays";
  EXPECT_EQ(Form1->OpenDialog->FileName(), file) << "a cancelled run keeps FileName";
  Click(*Form1->OpenBtn);
  EXPECT_EQ(startNames_, (std::vector<std::string>{"", "", file, file}));

  for (const OPENFILENAMEW& run : runs_) {
    EXPECT_EQ(run.hwndOwner, Form1->Handle());
    EXPECT_EQ(run.lpstrFilter, nullptr) << "no list of file types";
    EXPECT_EQ(run.lpstrTitle, nullptr) << "the system's own title";
    EXPECT_EQ(run.lpstrInitialDir, nullptr);
    EXPECT_EQ(run.lpstrDefExt, nullptr);
    EXPECT_GE(run.nMaxFile, 32768u) << "room for the longest path";
    // The read-only check box hidden; one file; neither the file nor its
    // folder must exist.
    EXPECT_EQ(run.Flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_EXPLORER));
  }
}

// The system's own dialog, answered by typing into its name box.
TEST_F(Win32WindowTest, TheRealDialogStartsAtTheLastPathAndTakesTypedNames) {
  const std::string file = dir / "notes.txt";
  WriteFile(file, "a\tb");
  std::string firstName = "?";
  {
    ModalAnswerer answerer([&](HWND dialog, int) {
      firstName = NameBoxText(dialog);
      TypeAndConfirm(dialog, file);
    });
    Click(*Form1->OpenBtn);
  }
  EXPECT_EQ(firstName, "") << "an empty name box at the first run";
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(Form1->OpenDialog->FileName(), file);
  EXPECT_EQ(ReadFile(dir / "notes.bak"), "a\tb");

  // The next run starts at the chosen file; a typed name of a missing file
  // is taken, and the backup then fails in the error box.
  std::string startName, startFolder;
  std::vector<Box> boxes;
  {
    ModalAnswerer answerer([&](HWND window, int index) {
      if (index == 0) {
        startName = NameBoxText(window);
        startFolder = FolderOf(window);
        TypeAndConfirm(window, "missing.txt");
      } else {
        boxes.push_back(ReadAndClose(window));
      }
    });
    Click(*Form1->OpenBtn);
  }
  EXPECT_EQ(startName, "notes.txt");
  EXPECT_EQ(startFolder, dir.path());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\"" + dir / "missing.txt" + "\""), std::string::npos)
      << boxes[0].text;
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(Form1->OpenDialog->FileName(), dir / "missing.txt");
  EXPECT_FALSE(Exists(dir / "missing.bak"));
}

TEST_F(Win32WindowTest, TheRealDialogTakesANameInAMissingFolder) {
  const std::string typed = dir / "nowhere\\notes.txt";
  std::vector<std::string> seen;  // "dialog" or the owner of a box
  std::vector<Box> boxes;
  ModalAnswerer answerer([&](HWND window, int) {
    if (NameBoxOf(window) != 0) {
      seen.push_back("dialog");
      // Wine may refuse the name with a box over the dialog; then the
      // second time the dialog is cancelled.
      if (seen.size() == 1) {
        TypeAndConfirm(window, typed);
      } else {
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      }
      return;
    }
    HWND owner = GetWindow(window, GW_OWNER);
    seen.push_back(owner == Form1->Handle() ? "error box" : "box over the dialog");
    boxes.push_back(ReadAndClose(window));
  });
  Click(*Form1->OpenBtn);
  if (seen.size() > 1 && seen[1] == "box over the dialog") {
    GTEST_SKIP() << "Wine's open dialog refuses a name in a missing folder (\"" << boxes[0].text
                 << "\") although the dialog is not told that the path must exist";
  }
  ASSERT_EQ(seen, (std::vector<std::string>{"dialog", "error box"}));
  EXPECT_NE(boxes[0].text.find(typed), std::string::npos) << boxes[0].text;
  EXPECT_EQ(Form1->OpenDialog->FileName(), typed);
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
}

// Names that code page 1252 cannot spell, typed into the system's dialog:
// the backup is made beside the file, and the pass rewrites it.
TEST_F(Win32WindowTest, TheRealDialogTakesNamesBeyondTheCodePage) {
  for (const NamedFile& named : kUnicodeNames) {
    const std::string file = dir / named.name;
    WriteFile(file, "a\tb");
    std::vector<Box> boxes;
    {
      ModalAnswerer answerer([&](HWND window, int index) {
        if (index == 0) {
          TypeAndConfirm(window, file);
        } else {
          boxes.push_back(ReadAndClose(window));
        }
      });
      Click(*Form1->OpenBtn);
    }
    EXPECT_TRUE(boxes.empty()) << named.what << ": " << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(Form1->OpenDialog->FileName(), file) << named.what;
    ASSERT_TRUE(Form1->BlankfillBtn->Enabled()) << named.what;
    EXPECT_EQ(ReadFile(dir / named.backup), "a\tb") << named.what;
    EXPECT_TRUE(ClickAndReadBoxes(*Form1->BlankfillBtn).empty()) << named.what;
    EXPECT_EQ(ReadFile(file), "a  b") << named.what;
  }
}

// A path longer than MAX_PATH (260 characters), as the dialog gives it:
// its buffer holds it whole, and the job runs on it. (Wine's own dialog
// cannot be typed such a path into: it hangs.)
TEST_F(Win32WindowTest, ThePathOfAFileBeyondMaxPathIsTakenWhole) {
  std::string folder = dir.path();
  for (const char* part : {"Ελληνικά", "文件夹", "😀"}) {
    folder += "\\";
    for (int i = 0; i < 10; ++i) folder += part;
    folder += std::string(60, 'd');
    MakeFolder(folder);
  }
  const std::string file = folder + "\\" + kUnicodeNames[1].name;
  ASSERT_GT(Wide(file).size(), 300u);
  WriteFile(file, "a\tb");
  AnswerDialog({file});
  EXPECT_TRUE(ClickAndReadBoxes(*Form1->OpenBtn).empty());
  EXPECT_EQ(Form1->OpenDialog->FileName(), file);
  EXPECT_EQ(ReadFile(folder + "\\" + kUnicodeNames[1].backup), "a\tb");
  EXPECT_TRUE(ClickAndReadBoxes(*Form1->BlankfillBtn).empty());
  EXPECT_EQ(ReadFile(file), "a  b");
}

// A drop as the shell hands it over: DROPFILES, then the names in UTF-16,
// each ended by a NUL, and one more NUL.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(list.begin(), list.end(),
            reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES)));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// Posts the drop of `paths` to the form, as the shell does, serves the
// queue until it is handled, and reads each box it shows, closing it.
std::vector<Box> DropAndReadBoxes(const std::vector<std::wstring>& paths) {
  std::vector<Box> boxes;
  ModalAnswerer answerer([&](HWND box, int) { boxes.push_back(ReadAndClose(box)); });
  const HDROP drop = MakeDrop(paths);
  PostMessageW(Form1->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  EXPECT_EQ(GlobalFlags(drop), static_cast<UINT>(GMEM_INVALID_HANDLE))
      << "the drop is released (DragFinish)";
  return boxes;
}

TEST_F(Win32WindowTest, ADroppedFileIsChosenAsThroughTheDialog) {
  const std::string file = dir / kUnicodeNames[0].name;
  WriteFile(file, "a\tb");
  EXPECT_TRUE(DropAndReadBoxes({Wide(file)}).empty());
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(ReadFile(dir / kUnicodeNames[0].backup), "a\tb");
  EXPECT_EQ(Form1->OpenDialog->FileName(), file) << "the dialog's next run starts at it";
  EXPECT_TRUE(ClickAndReadBoxes(*Form1->BlankfillBtn).empty());
  EXPECT_EQ(ReadFile(file), "a  b");
}

// Several files are refused in the error box, and none is touched; the
// file chosen before stays chosen, ready to convert, as in the Qt window.
TEST_F(Win32WindowTest, ADropOfSeveralFilesIsRefused) {
  WriteFile(dir / "a.txt", "a\tb");
  WriteFile(dir / "b.txt", "c\td");
  WriteFile(dir / "c.txt", "e\tf");
  AnswerDialog({dir / "a.txt"});
  Click(*Form1->OpenBtn);
  ASSERT_TRUE(Form1->BlankfillBtn->Enabled());
  std::vector<Box> boxes = DropAndReadBoxes({Wide(dir / "b.txt"), Wide(dir / "c.txt")});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Drop one file at a time, not 2.");
  EXPECT_EQ(boxes[0].caption, "win32_window_tests");
  EXPECT_EQ(boxes[0].icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32513)));  // IDI_HAND
  EXPECT_FALSE(boxes[0].formEnabled) << "the box is modal";
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.txt", "a.bak", "b.txt", "c.txt"}))
      << "no backup made for the dropped files";
  EXPECT_EQ(Form1->OpenDialog->FileName(), dir / "a.txt");
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());

  // A name that UTF-8 cannot spell (NTFS takes a lone surrogate) is told,
  // not turned into another name.
  boxes = DropAndReadBoxes({Wide(dir.path()) + L"\\b\xD800.txt"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("The dropped file's name cannot be converted to UTF-8: ", 0), 0u)
      << boxes[0].text;
  EXPECT_EQ(Form1->OpenDialog->FileName(), dir / "a.txt");
}

// The pass's range error: the error box with the title and the full stop,
// over a disabled window, with the stop icon; the window stays usable and
// the convert command enabled, for a retry.
TEST_F(Win32WindowTest, TheErrorBoxOfThePassLeavesTheConvertCommandEnabled) {
  const std::string file = dir / "notes.txt";
  WriteFile(file, "a\tb");
  AnswerDialog({file, file});
  Click(*Form1->OpenBtn);
  RemovePath(dir / "notes.bak");
  const std::vector<Box> boxes = ClickAndReadBoxes(*Form1->BlankfillBtn);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "win32_window_tests");
  EXPECT_EQ(boxes[0].text, "TProgressBar property out of range.");
  EXPECT_EQ(boxes[0].icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32513)));  // IDI_HAND
  EXPECT_FALSE(boxes[0].formEnabled) << "the box is modal";
  EXPECT_TRUE(IsWindowEnabled(Form1->Handle()));
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(RangeOf(*Form1->ProgressBar), std::make_pair(0, 100)) << "the refused range is not set";
  EXPECT_EQ(ReadFile(file), "a\tb");

  // The user chooses the file again, and the retry goes through.
  Click(*Form1->OpenBtn);
  EXPECT_TRUE(ClickAndReadBoxes(*Form1->BlankfillBtn).empty());
  EXPECT_EQ(ReadFile(file), "a  b");
}

TEST_F(Win32WindowTest, AReadOnlyFileIsRefusedAndKept) {
  if (WritesReadOnlyFiles(dir)) {
    GTEST_SKIP() << "this process writes read-only files (Wine run as root): run the tests as an "
                    "unprivileged user, as tools/win32-tests does";
  }
  // A read-only file: its backup is read-only too, and cannot be opened for
  // the pass, which fails with the bar's range error.
  const std::string file = dir / "locked.txt";
  WriteFile(file, "a\tb", 0444);
  AnswerDialog({file, dir / "open.txt"});
  Click(*Form1->OpenBtn);
  ASSERT_TRUE(Form1->BlankfillBtn->Enabled());
  std::vector<Box> boxes = ClickAndReadBoxes(*Form1->BlankfillBtn);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "TProgressBar property out of range.");
  EXPECT_EQ(ReadFile(file), "a\tb");
  EXPECT_EQ(ReadFile(dir / "locked.bak"), "a\tb");

  // A target made read-only after its backup: refused before it is touched.
  const std::string open = dir / "open.txt";
  WriteFile(open, "c\td");
  Click(*Form1->OpenBtn);
  SetPermissions(open, 0444);
  boxes = ClickAndReadBoxes(*Form1->BlankfillBtn);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Cannot open \"" + open + "\" for writing", 0), 0u)
      << boxes[0].text;
  EXPECT_EQ(boxes[0].text.back(), '.');
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(ReadFile(open), "c\td");
  SetPermissions(open, 0644);
  SetPermissions(file, 0644);
  SetPermissions(dir / "locked.bak", 0644);
  SetPermissions(dir / "open.bak", 0644);
}

// A write that fails midway: the error box names the backup; choosing the
// file again tells, with the warning icon, that the conversion did not
// finish; one click finishes it.
TEST_F(Win32WindowTest, AnInterruptedPassIsToldOfAndFinished) {
  const std::string file = dir / "f.txt";
  std::string original;
  while (original.size() < (std::size_t{2} << 20)) original += "\tvalue\t= count;\n";
  WriteFile(file, original);
  AnswerDialog({file, file});
  Click(*Form1->OpenBtn);
  // The record, two blocks, and then no room for the third.
  platform::FailAt(4, kWriteCall, std::make_error_code(std::errc::no_space_on_device));
  std::vector<Box> boxes = ClickAndReadBoxes(*Form1->BlankfillBtn);
  platform::FailAt(0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("kept in the backup \"" + dir / "f.bak" + "\""), std::string::npos)
      << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32513)));  // IDI_HAND
  EXPECT_TRUE(Exists(dir / kRecord));
  EXPECT_EQ(ReadFile(dir / "f.bak"), original);

  boxes = ClickAndReadBoxes(*Form1->OpenBtn);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("did not finish"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "win32_window_tests");
  EXPECT_EQ(boxes[0].icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32515)));  // IDI_EXCLAMATION
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());

  EXPECT_TRUE(ClickAndReadBoxes(*Form1->BlankfillBtn).empty());
  std::string converted;
  for (char c : original) converted += c == '\t' ? std::string("  ") : std::string(1, c);
  EXPECT_TRUE(ReadFile(file) == converted);
  EXPECT_FALSE(Exists(dir / kRecord));
}

// A file that looks binary: the convert command asks first, with the
// title as caption, the file's name, Yes and No, No the default, and the
// warning icon. Return answers No and changes nothing; Yes converts it byte
// by byte.
TEST_F(Win32WindowTest, ABinaryFileIsConvertedOnlyAfterYes) {
  const std::string file = dir / "tool.exe";
  const std::string binary("MZ\x90\0\t\0\0\t", 8);
  WriteFile(file, binary);
  AnswerDialog({file});
  Click(*Form1->OpenBtn);
  ASSERT_TRUE(Form1->BlankfillBtn->Enabled());

  std::vector<Box> boxes;
  bool yesAndNo = false, noIsDefault = false, focusOnNo = false;
  {
    ModalAnswerer answerer([&](HWND box, int) {
      boxes.push_back(ReadBox(box));
      HWND yes = GetDlgItem(box, IDYES), no = GetDlgItem(box, IDNO);
      yesAndNo = yes != nullptr && no != nullptr && GetDlgItem(box, IDOK) == nullptr;
      const auto kind = [](HWND button) { return GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK; };
      noIsDefault = yesAndNo && kind(no) == BS_DEFPUSHBUTTON && kind(yes) == BS_PUSHBUTTON;
      // Return, as the user presses it, to the box's focused button.
      HWND focus = GetFocus();
      focusOnNo = focus == no;
      HWND to = focus != nullptr && IsChild(box, focus) ? focus : box;
      PostMessageA(to, WM_KEYDOWN, VK_RETURN, 1);
      PostMessageA(to, WM_KEYUP, VK_RETURN, 1u | 3u << 30);
    });
    Click(*Form1->BlankfillBtn);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "win32_window_tests");
  EXPECT_NE(boxes[0].text.find("\"" + file + "\""), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("damage a binary file"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("Convert it anyway?"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32515)));  // IDI_EXCLAMATION
  EXPECT_FALSE(boxes[0].formEnabled) << "the box is modal";
  EXPECT_TRUE(yesAndNo);
  EXPECT_TRUE(noIsDefault);
  EXPECT_TRUE(focusOnNo);
  EXPECT_EQ(ReadFile(file), binary);
  EXPECT_TRUE(Form1->BlankfillBtn->Enabled());
  EXPECT_EQ(RangeOf(*Form1->ProgressBar), std::make_pair(0, 100)) << "no pass ran";

  {
    ModalAnswerer answerer([&](HWND box, int) { Press(box, IDYES); });
    Click(*Form1->BlankfillBtn);
  }
  EXPECT_EQ(ReadFile(file), std::string("MZ\x90\0  \0\0  ", 10));
  EXPECT_FALSE(Form1->BlankfillBtn->Enabled());
}

// Types Tab and then Space into the running message loop, noting where
// the focus is before each and after the last, and closes the form.
struct KeyboardScript {
  static inline int step = 0;
  static inline std::vector<HWND> focus;

  static void Key(WPARAM code) {
    PostMessageA(GetFocus(), WM_KEYDOWN, code, 1);
    PostMessageA(GetFocus(), WM_KEYUP, code, 1u | 3u << 30);
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    switch (step++) {
      case 0:
        SetForegroundWindow(Form1->Handle());
        SetFocus(Form1->OpenBtn->Handle());
        break;
      case 1:
        focus.push_back(GetFocus());
        Key(VK_TAB);
        break;
      case 2:
        focus.push_back(GetFocus());
        Key(VK_SPACE);
        break;
      case 3:
        focus.push_back(GetFocus());
        PostMessageA(Form1->Handle(), WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }
};

// The keyboard in the application's message loop, as in a dialog box: Tab
// goes to the next control in the tab order, Space presses the focused
// button; the convert button, disabled by its own press, hands the focus
// back to the open button, so the keyboard goes on working.
TEST_F(Win32WindowTest, TabAndSpaceWorkInTheMessageLoop) {
  const std::string file = dir / "notes.txt";
  WriteFile(file, "a\tb");
  AnswerDialog({file});
  Click(*Form1->OpenBtn);
  ASSERT_TRUE(Form1->BlankfillBtn->Enabled());
  const HWND openBtn = Form1->OpenBtn->Handle();
  const HWND blankfillBtn = Form1->BlankfillBtn->Handle();

  KeyboardScript::step = 0;
  KeyboardScript::focus.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &KeyboardScript::Tick);
  EXPECT_EQ(Application->Run(SW_SHOWNORMAL), 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(KeyboardScript::focus, (std::vector<HWND>{openBtn, blankfillBtn, openBtn}));
  EXPECT_EQ(ReadFile(file), "a  b") << "Space pressed the convert button";
}

// Closing the main form ends the message loop.
TEST_F(Win32WindowTest, ClosingTheWindowEndsTheMessageLoop) {
  PostMessageA(Form1->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Application->Run(SW_SHOWNORMAL), 0);
  EXPECT_EQ(Form1->Handle(), nullptr);
}

// The system's command line in UTF-16 is read by the Linux program's
// parser in UTF-8; what UTF-8 cannot spell is refused.
TEST(CommandLine, IsReadAsOnLinux) {
  using blankfill::cli::CommandLine;
  using Action = CommandLine::Action;
  using Verbosity = CommandLine::Verbosity;
  const struct {
    std::vector<std::wstring> arguments;
    Action action;
    std::vector<std::string> files;
    Verbosity verbosity = Verbosity::Normal;
    bool binary = false;
  } cases[] = {
      {{}, Action::Window, {}},
      {{L"\u6587\u6863.txt"}, Action::Window, {"文档.txt"}},
      {{L"--", L"-notes.txt"}, Action::Window, {"-notes.txt"}},
      {{L"--convert", L"\u0395\u03BB.txt", L"\U0001F600.txt"},
       Action::Convert,
       {"Ελ.txt", "😀.txt"}},
      {{L"-cv", L"--binary", L"a"}, Action::Convert, {"a"}, Verbosity::Verbose, true},
      {{L"a", L"b", L"--version"}, Action::Version, {}},
      {{L"--convert"}, Action::Usage, {}},
      {{L"a", L"b"}, Action::Usage, {}},
      {{L"--convert", L"a.txt", L"b\xD800.txt"}, Action::Usage, {}},
      {{L"--help", L"\xDC00"}, Action::Usage, {}},
  };
  for (const auto& c : cases) {
    const CommandLine read = ReadCommandLine(c.arguments);
    std::string shown;
    for (const std::wstring& argument : c.arguments)
      shown += " " + platform::win32::ToUtf8ForDisplay(argument);
    EXPECT_EQ(read.action, c.action) << shown;
    EXPECT_EQ(read.files, c.files) << shown;
    EXPECT_EQ(read.verbosity, c.verbosity) << shown;
    EXPECT_EQ(read.binary, c.binary) << shown;
    EXPECT_EQ(read.problem.empty(), c.action != Action::Usage) << shown;
  }
  EXPECT_EQ(ReadCommandLine({L"--convert", L"b\xD800.txt"}).problem,
            "the argument 'b\uFFFD.txt' is no valid Unicode (a lone surrogate, which UTF-8 "
            "cannot spell)");
}

// blankfill.exe itself, which tools/win32-tests puts beside this program.
std::wstring ProgramPath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"blankfill.exe";
}

// One run of the program.
struct ProgramRun {
  PROCESS_INFORMATION process{};
  HANDLE out = nullptr;  // the read ends of its standard output and error
  HANDLE err = nullptr;
};

// Starts the program with `arguments` in `folder`, its standard output and
// error in pipes when `redirected`, else with no standard handle at all.
ProgramRun StartProgram(const std::wstring& arguments, const std::wstring& folder, bool redirected) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE outWrite = nullptr;
  HANDLE errWrite = nullptr;
  if (redirected) {
    EXPECT_TRUE(CreatePipe(&run.out, &outWrite, &inherited, 0));
    EXPECT_TRUE(CreatePipe(&run.err, &errWrite, &inherited, 0));
    SetHandleInformation(run.out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(run.err, HANDLE_FLAG_INHERIT, 0);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
  }
  std::wstring commandLine = L"\"" + ProgramPath() + L"\" " + arguments;
  EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, redirected,
                             redirected ? 0 : DETACHED_PROCESS, nullptr,
                             folder.empty() ? nullptr : folder.c_str(), &startup, &run.process))
      << "cannot start " << Utf8(ProgramPath());
  if (outWrite != nullptr) CloseHandle(outWrite);
  if (errWrite != nullptr) CloseHandle(errWrite);
  return run;
}

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (pipe != nullptr && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

// Waits for the run to end and gives its exit code; a run that does not
// end in 20 s is ended, and the test fails.
DWORD Finish(ProgramRun& run, std::string* out = nullptr, std::string* err = nullptr) {
  const std::string outText = ReadAll(run.out);
  const std::string errText = ReadAll(run.err);
  if (out != nullptr) *out = outText;
  if (err != nullptr) *err = errText;
  DWORD code = 0;
  if (WaitForSingleObject(run.process.hProcess, 20000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the program did not end";
    TerminateProcess(run.process.hProcess, 99);
    WaitForSingleObject(run.process.hProcess, 5000);
  }
  GetExitCodeProcess(run.process.hProcess, &code);
  for (HANDLE handle : {run.out, run.err, run.process.hProcess, run.process.hThread})
    if (handle != nullptr) CloseHandle(handle);
  run = {};
  return code;
}

struct WindowSearch {
  DWORD process;
  const char* className;
  HWND found = nullptr;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.process && IsWindowVisible(window) && ClassOf(window) == search.className) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// The first visible top-level window of class `className` that the run
// shows, waited for up to 20 s.
HWND WindowOf(const ProgramRun& run, const char* className) {
  WindowSearch search{run.process.dwProcessId, className};
  for (int tick = 0; tick < 400 && search.found == nullptr; ++tick) {
    EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(50);
  }
  return search.found;
}

// The lines of `text`, each without its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Started with a console's handles, or with its output going to a file or a
// pipe, the program writes its answer there, as on Linux.
TEST(Program, AnswersOnItsStandardHandles) {
  using blankfill::cli::HelpText;
  using blankfill::cli::UsageText;
  const struct {
    std::wstring arguments;
    DWORD code;
    std::string out;
    std::string err;
  } cases[] = {
      {L"--help", 0, HelpText(), ""},
      {L"--version", 0, "blankfill " BLANKFILL_VERSION "\n", ""},
      {L"a.txt --bogus", 2, "", "blankfill: unknown option '--bogus'\n" + UsageText()},
      {L"a.txt b.txt", 2, "",
       "blankfill: more than one file named (the window takes one; --convert takes many)\n" +
           UsageText()},
      {L"--\u00E9\u6587", 2, "", "blankfill: unknown option '--é文'\n" + UsageText()},
      {L"--convert", 2, "", "blankfill: --convert needs at least one file\n" + UsageText()},
      {L"-q a.txt", 2, "", "blankfill: --quiet works only with --convert, --check, --diff or --stdout\n" + UsageText()},
      {L"--convert a\xD800.txt", 2, "",
       "blankfill: the argument 'a\uFFFD.txt' is no valid Unicode (a lone surrogate, which "
       "UTF-8 cannot spell)\n" +
           UsageText()},
  };
  for (const auto& c : cases) {
    ProgramRun run = StartProgram(c.arguments, L"", true);
    std::string out, err;
    EXPECT_EQ(Finish(run, &out, &err), c.code) << Utf8(c.arguments);
    EXPECT_EQ(out, c.out) << Utf8(c.arguments);
    EXPECT_EQ(err, c.err) << Utf8(c.arguments);
  }
}

// Started from Explorer or a shortcut, with no console and no handle to
// write to, it answers in a box.
TEST(Program, AnswersInABoxWithoutAConsole) {
  using blankfill::cli::UsageText;
  // The batch's messages too, all of them in one box at the end: there,
  // what standard error has when it is a pipe.
  TempDir dir;
  WriteFile(dir / "notes.txt", "a\tb");
  const std::wstring missing =
      L"--convert \"" + Wide(dir / "gone.txt") + L"\" \"" + Wide(dir / "\u6587.txt") + L"\"";
  ProgramRun piped = StartProgram(missing, L"", true);
  std::string failures;
  EXPECT_EQ(Finish(piped, nullptr, &failures), 1u);
  ASSERT_EQ(Lines(failures).size(), 2u) << failures;
  const struct {
    std::wstring arguments;
    DWORD code;
    std::string text;
  } cases[] = {
      {L"--version", 0, "blankfill " BLANKFILL_VERSION},
      {L"a.txt b.txt", 2,
       "blankfill: more than one file named (the window takes one; --convert takes many)\n" +
           UsageText().substr(0, UsageText().size() - 1)},
      {missing, 1, failures.substr(0, failures.size() - 1)},
      {L"-cv \"" + Wide(dir / "notes.txt") + L"\"", 0, "converted " + dir / "notes.txt"},
  };
  // No console that the program could take for its parent's: Wine gives
  // this test one without a window; the test's output goes to its
  // standard handles.
  FreeConsole();
  for (const auto& c : cases) {
    ProgramRun run = StartProgram(c.arguments, L"", false);
    const HWND box = WindowOf(run, "#32770");
    if (box == nullptr) {
      ADD_FAILURE() << "no box for " << Utf8(c.arguments);
    } else {
      wchar_t text[4096] = L"";
      GetDlgItemTextW(box, kBoxText, text, 4096);
      // The box shows the text without its last line end.
      std::string shown = Utf8(text);
      while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
      EXPECT_EQ(shown, c.text) << Utf8(c.arguments);
      EXPECT_EQ(TextOf(box), "blankfill") << "the program's title";
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    }
    EXPECT_EQ(Finish(run), c.code) << Utf8(c.arguments);
  }
}

// Started from a console (a command prompt) with no handle of its own, it
// writes to that console, in UTF-16, whatever the code page.
TEST(Program, AnswersOnTheConsoleItWasStartedFrom) {
  // A console of this test's own, which the program finds as its parent's.
  // Wine gives a program started from a shell a console without a window,
  // which it leaves first; the test's output goes to its standard handles.
  if (!AllocConsole() && !(FreeConsole() && AllocConsole()))
    GTEST_SKIP() << "no console can be made (error " << GetLastError() << ")";
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  ProgramRun run = StartProgram(L"--\u00E9\u6587", L"", false);
  const DWORD code = Finish(run);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring first(static_cast<std::size_t>(info.dwSize.X), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, first.data(), static_cast<DWORD>(first.size()), {0, 0},
                              &read);
  CloseHandle(screen);
  FreeConsole();
  EXPECT_EQ(code, 2u);
  first.erase(first.find_last_not_of(L' ') + 1);
  EXPECT_EQ(Utf8(first), "blankfill: unknown option '--é文'");
}

// Standard error names each of `failed`, in order, a line each, in the
// program's words ("blankfill: " and the name in quotes, with its reason).
void ExpectNamed(const std::string& err, const std::vector<std::string>& failed,
                 const std::string& what) {
  const std::vector<std::string> lines = Lines(err);
  ASSERT_EQ(lines.size(), failed.size()) << what << ": " << err;
  for (std::size_t i = 0; i < failed.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("blankfill: ", 0), 0u) << what << ": " << lines[i];
    EXPECT_NE(lines[i].find("\"" + failed[i] + "\""), std::string::npos)
        << what << ": " << lines[i];
  }
}

// `blankfill.exe --convert FILE...` converts each FILE with no window, as
// on Linux: names beyond code page 1252, full or relative to the folder it
// is started in, each with its backup and its time; on success nothing is
// printed, and the exit status is 0.
TEST(Program, ConvertsFilesNamedBeyondTheCodePage) {
  for (const bool relative : {false, true}) {
    const std::string what = relative ? "relative names" : "full names";
    TempDir dir;
    std::wstring arguments = L"--convert";
    std::set<std::string> names;
    for (const NamedFile& named : kUnicodeNames) {
      const std::string file = dir / named.name;
      WriteFile(file, "a\tb\n\tc");
      SetMtime(file, {1'702'203'337, 123'456'700});
      arguments += L" \"" + Wide(relative ? named.name : file) + L"\"";
      names.insert({named.name, named.backup});
    }
    ProgramRun run = StartProgram(arguments, Wide(dir.path()), true);
    std::string out, err;
    EXPECT_EQ(Finish(run, &out, &err), 0u) << what;
    EXPECT_EQ(out, "") << what;
    EXPECT_EQ(err, "") << what;
    for (const NamedFile& named : kUnicodeNames) {
      EXPECT_EQ(ReadFile(dir / named.name), "a  b\n  c") << what << ", " << named.what;
      EXPECT_EQ(ReadFile(dir / named.backup), "a\tb\n\tc") << what << ", " << named.what;
      // The command line's time is the file's own, in the 100 ns steps
      // that Windows keeps (the window's keeps even seconds).
      EXPECT_EQ(Mtime(dir / named.name), (platform::FileTime{1'702'203'337, 123'456'700}))
          << what << ", " << named.what << ": the time, exactly";
      EXPECT_EQ(Mtime(dir / named.backup), (platform::FileTime{1'702'203'337, 123'456'700}))
          << what << ", " << named.what << ": the backup's time";
    }
    EXPECT_EQ(dir.Names(), names) << what;
  }
}

// The options of the batch, as on Linux: -v names each file converted on
// standard output; a file that looks binary is skipped and named unless
// --binary is given; "--" ends the options; -q keeps the errors; each
// failure is named on standard error while the others are converted, and
// the exit status is 1.
TEST(Program, ConvertsWithTheOptionsOfLinux) {
  const std::map<std::string, std::pair<std::string, std::string>> files = {
      {"a.txt", {"a\tb", "a  b"}},
      {"b.txt", {"\tc", "  c"}},
      {"-d.txt", {"\td", "  d"}},
      {"bin.dat", {std::string("\0\t\1", 3), std::string("\0  \1", 4)}},
  };
  const struct {
    std::wstring arguments;
    DWORD code;
    std::string out;
    std::vector<std::string> failed;
    std::set<std::string> converted;
  } cases[] = {
      {L"--convert -v a.txt b.txt", 0, "converted a.txt\nconverted b.txt\n", {},
       {"a.txt", "b.txt"}},
      {L"-cv a.txt missing.txt b.txt", 1, "converted a.txt\nconverted b.txt\n", {"missing.txt"},
       {"a.txt", "b.txt"}},
      {L"-c bin.dat a.txt", 1, "", {"bin.dat"}, {"a.txt"}},
      {L"--convert --binary bin.dat a.txt", 0, "", {}, {"bin.dat", "a.txt"}},
      {L"--convert -v -- -d.txt", 0, "converted -d.txt\n", {}, {"-d.txt"}},
      {L"-q --convert missing.txt b.txt", 1, "", {"missing.txt"}, {"b.txt"}},
  };
  for (const auto& c : cases) {
    const std::string what = Utf8(c.arguments);
    TempDir dir;
    for (const auto& [name, content] : files) WriteFile(dir / name, content.first);
    ProgramRun run = StartProgram(c.arguments, Wide(dir.path()), true);
    std::string out, err;
    EXPECT_EQ(Finish(run, &out, &err), c.code) << what;
    EXPECT_EQ(out, c.out) << what;
    ExpectNamed(err, c.failed, what);
    for (const auto& [name, content] : files) {
      EXPECT_EQ(ReadFile(dir / name), c.converted.count(name) ? content.second : content.first)
          << what << ": " << name;
    }
  }
}

// A folder on the command line, as on Linux: walked through the wide calls
// (names beyond the code page too, hidden names left out, a makefile
// kept), checked, diffed and converted; its files named as Windows spells
// paths, with "\", but for the diff's a/ and b/ names, which are git's.
TEST(Program, WalksAFolderAsOnLinux) {
  TempDir dir;
  for (const char* folder : {"tree", "tree\\sub", "tree\\\u6587", "tree\\.hidden"}) MakeFolder(dir / folder);
  WriteFile(dir / "tree\\Makefile", "all:\n\ttrue\n");
  WriteFile(dir / "tree\\clean.txt", "no tabs\n");
  WriteFile(dir / "tree\\.hidden\\h.txt", "\th\n");
  WriteFile(dir / "tree\\sub\\b.txt", "\tb\n");
  WriteFile(dir / "tree\\\u6587\\\u00e9.txt", "a\tb\n");
  const struct {
    std::wstring arguments;
    DWORD code;
    std::string out;
  } cases[] = {
      {L"--check tree", 1, "tree\\sub\\b.txt\ntree\\\u6587\\\u00e9.txt\n"},
      {L"--check -z tree\\", 1, std::string("tree\\sub\\b.txt\0tree\\\u6587\\\u00e9.txt\0", 31)},
      {L"--diff tree\\sub", 1,
       "diff --git a/tree/sub/b.txt b/tree/sub/b.txt\n--- a/tree/sub/b.txt\n"
       "+++ b/tree/sub/b.txt\n@@ -1 +1 @@\n-\tb\n+  b\n"},
      {L"--check tree\\Makefile tree\\clean.txt", 0, ""},
      {L"-cv tree", 0,
       "kept tree\\Makefile (its tabs are make syntax)\nunchanged tree\\clean.txt (no tabs)\n"
       "converted tree\\sub\\b.txt\nconverted tree\\\u6587\\\u00e9.txt\n"},
  };
  for (const auto& c : cases) {
    const std::string what = Utf8(c.arguments);
    ProgramRun run = StartProgram(c.arguments, Wide(dir.path()), true);
    std::string out, err;
    EXPECT_EQ(Finish(run, &out, &err), c.code) << what;
    EXPECT_EQ(out, c.out) << what;
    EXPECT_EQ(err, "") << what;
  }
  EXPECT_EQ(ReadFile(dir / "tree\\sub\\b.txt"), "  b\n");
  EXPECT_EQ(ReadFile(dir / "tree\\\u6587\\\u00e9.txt"), "a  b\n");
  EXPECT_EQ(ReadFile(dir / "tree\\Makefile"), "all:\n\ttrue\n");
  EXPECT_EQ(ReadFile(dir / "tree\\.hidden\\h.txt"), "\th\n");
}

// The rules, as on Linux: by the width people see, with the same data
// (utf8proc), in UTF-8 and in UTF-16; both rules at once are a misuse.
TEST(Program, ConvertsByTheRulesOfLinux) {
  const struct {
    std::wstring arguments;
    std::string in, out;
    DWORD code;
  } cases[] = {
      {L"-c -t 4 f.txt", "ab\tc\n\xC3\xA9\tx\n\xE5\xAD\x97\tx\ne\xCC\x81\tx\n",
       "ab  c\n\xC3\xA9   x\n\xE5\xAD\x97  x\ne\xCC\x81   x\n", 0},
      {L"--convert --tab-stops=8 f.txt", std::string("\xFF\xFE" "a\0\t\0", 6),
       std::string("\xFF\xFE" "a\0 \0 \0 \0 \0 \0 \0 \0", 18), 0},
      {L"-ci --spaces 3 f.txt", "\tx\ty\n", "   x\ty\n", 0},
      {L"-c --spaces 4 -t 8 f.txt", "a\tb", "a\tb", 2},
      {L"-t 4 f.txt", "a\tb", "a\tb", 2},
  };
  for (const auto& c : cases) {
    const std::string what = Utf8(c.arguments);
    TempDir dir;
    WriteFile(dir / "f.txt", c.in);
    ProgramRun run = StartProgram(c.arguments, Wide(dir.path()), true);
    std::string out, err;
    EXPECT_EQ(Finish(run, &out, &err), c.code) << what << ": " << err;
    EXPECT_EQ(ReadFile(dir / "f.txt"), c.out) << what;
    EXPECT_EQ(c.code == 0 ? err : std::string(), "") << what;
  }
}

// The batch's rules for a tree, as on Linux: a file without a tab is left
// as it is (-v says so); where backups are kept, the later of two files
// with one backup name is refused and named; with --no-backup, on several
// threads, both are converted, the user's own a.bak stays, and nothing is
// left beside the files.
TEST(Program, ConvertsWithoutBackupsAndLeavesFilesWithoutATab) {
  const struct {
    std::wstring arguments;
    DWORD code;
    std::set<std::string> lines;  // of standard output, in any order
    std::vector<std::string> failed;
    std::set<std::string> converted;
    std::set<std::string> names;  // what the folder holds afterwards
  } cases[] = {
      {L"-cv a.txt a.c plain.txt", 1, {"converted a.txt", "unchanged plain.txt (no tabs)"}, {"a.c"},
       {"a.txt"}, {"a.txt", "a.c", "plain.txt", "a.bak"}},
      {L"-cv --no-backup -j 2 a.txt a.c plain.txt", 0,
       {"converted a.txt", "converted a.c", "unchanged plain.txt (no tabs)"}, {}, {"a.txt", "a.c"},
       {"a.txt", "a.c", "plain.txt", "a.bak"}},
  };
  for (const auto& c : cases) {
    const std::string what = Utf8(c.arguments);
    TempDir dir;
    WriteFile(dir / "a.txt", "a\tb");
    WriteFile(dir / "a.c", "c\td");
    WriteFile(dir / "plain.txt", "no tab");
    SetMtime(dir / "plain.txt", {1'702'203'337, 123'456'700});
    if (c.code == 0) WriteFile(dir / "a.bak", "the user's own");
    ProgramRun run = StartProgram(c.arguments, Wide(dir.path()), true);
    std::string out, err;
    EXPECT_EQ(Finish(run, &out, &err), c.code) << what;
    std::set<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.insert(out.substr(at, end - at));
    EXPECT_EQ(lines, c.lines) << what << ": " << out;
    ExpectNamed(err, c.failed, what);
    EXPECT_EQ(ReadFile(dir / "a.txt"), c.converted.count("a.txt") ? "a  b" : "a\tb") << what;
    EXPECT_EQ(ReadFile(dir / "a.c"), c.converted.count("a.c") ? "c  d" : "c\td") << what;
    EXPECT_EQ(ReadFile(dir / "plain.txt"), "no tab") << what;
    EXPECT_EQ(Mtime(dir / "plain.txt"), (platform::FileTime{1'702'203'337, 123'456'700})) << what;
    EXPECT_EQ(ReadFile(dir / "a.bak"), c.code == 0 ? "the user's own" : "a\tb") << what;
    EXPECT_EQ(dir.Names(), c.names) << what;
  }
}

// A read-only file and a missing one among others: each is named on
// standard error, the others are converted, and the exit status is 1.
TEST(Program, ConvertsTheOthersWhenSomeFail) {
  TempDir dir;
  if (WritesReadOnlyFiles(dir)) {
    GTEST_SKIP() << "this process writes read-only files (Wine run as root): run the tests as an "
                    "unprivileged user, as tools/win32-tests does";
  }
  const std::string first = dir / "first.txt", locked = dir / "locked.txt",
                    missing = dir / "missing.txt", last = dir / "\u6587\u6863.txt";
  WriteFile(first, "a\tb");
  WriteFile(locked, "c\td", 0444);
  WriteFile(last, "\te");
  std::wstring arguments = L"--convert";
  for (const std::string& file : {first, locked, missing, last})
    arguments += L" \"" + Wide(file) + L"\"";
  ProgramRun run = StartProgram(arguments, L"", true);
  std::string out, err;
  EXPECT_EQ(Finish(run, &out, &err), 1u);
  EXPECT_EQ(out, "");
  ExpectNamed(err, {locked, missing}, "a read-only and a missing file");
  EXPECT_EQ(ReadFile(first), "a  b");
  EXPECT_EQ(ReadFile(locked), "c\td");
  EXPECT_FALSE(Exists(missing));
  EXPECT_EQ(ReadFile(last), "  e");
  SetPermissions(locked, 0644);
  if (Exists(dir / "locked.bak")) SetPermissions(dir / "locked.bak", 0644);
}

// Started from a console with no handle of its own, the batch writes to
// that console: each failure on a line of its own, and its progress line
// while it runs, drawn in place below and cleared at the end.
TEST(Program, ConvertsOnTheConsoleItWasStartedFrom) {
  if (!AllocConsole() && !(FreeConsole() && AllocConsole()))
    GTEST_SKIP() << "no console can be made (error " << GetLastError() << ")";
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  const auto row = [&](SHORT y) {
    std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), {0, y},
                                &read);
    text.erase(text.find_last_not_of(L' ') + 1);
    return Utf8(text);
  };

  // Large enough for the line to show a while (during each backup's copy,
  // and again in each pass); the failure between them takes the first row,
  // and the line is drawn again below it.
  TempDir dir;
  std::string content;
  for (int i = 0; i < (1 << 20); ++i) content += "abcdefg\tabcdefg\n";
  WriteFile(dir / "large.txt", content);
  WriteFile(dir / "later.txt", content);
  ProgramRun run =
      StartProgram(L"--convert large.txt missing.txt later.txt", Wide(dir.path()), false);
  std::string progress;
  while (WaitForSingleObject(run.process.hProcess, 1) == WAIT_TIMEOUT) {
    for (const SHORT y : {0, 1}) {
      if (const std::string shown = row(y);
          progress.empty() && shown.find("/3 files") != std::string::npos)
        progress = shown;
    }
  }
  const DWORD code = Finish(run);
  const std::string first = row(0), second = row(1);
  CloseHandle(screen);
  FreeConsole();
  EXPECT_EQ(code, 1u);
  const std::regex line("^[0-3]/3 files  [0-9.]+ [KM]?i?B/32\\.0 MiB  [0-9]+%");
  EXPECT_TRUE(std::regex_search(progress, line)) << "the progress line: " << progress;
  EXPECT_EQ(first.rfind("blankfill: ", 0), 0u) << first;
  EXPECT_NE(first.find("\"missing.txt\""), std::string::npos) << first;
  EXPECT_EQ(second, "") << "the progress line, cleared";
  EXPECT_EQ(FileSize(dir / "large.txt"), 17 << 20) << "converted";
  EXPECT_EQ(FileSize(dir / "later.txt"), 17 << 20) << "converted";
}

// Runs the program with `arguments` in `folder`, its standard input,
// output and error the handles given (inherited), and gives its exit code.
DWORD RunWithHandles(const std::wstring& arguments, const std::wstring& folder, HANDLE input,
                     HANDLE output, HANDLE error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + ProgramPath() + L"\" " + arguments;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start " << Utf8(ProgramPath());
    return 99;
  }
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the program did not end";
    TerminateProcess(process.hProcess, 99);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

// `blankfill.exe --stdout` as a filter, its standard input and output
// redirected as a command prompt redirects them: to files
// (`blankfill --stdout < in.txt > out.txt`) and to pipes
// (`type in.txt | blankfill --stdout | more`). Binary both ways: CR LF, a
// lone CR or LF and a Ctrl+Z byte are kept byte for byte. The options are
// Linux's; a FILE named is read as it is and left unchanged, no backup made.
TEST(Program, FiltersStandardInputToStandardOutputInBinary) {
  TempDir dir;
  const std::string text = "a\tb\r\n\tc\n\x1a" "d\r\r\n\t\r";
  WriteFile(dir / "in.txt", text);
  WriteFile(dir / "Makefile", text);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const struct {
    std::wstring arguments;
    std::string out;
  } cases[] = {
      {L"--stdout", "a  b\r\n  c\n\x1a" "d\r\r\n  \r"},
      {L"--stdout -t 4 -", "a   b\r\n    c\n\x1a" "d\r\r\n    \r"},
      {L"--stdout --stdin-filename Makefile", text},
      {L"--stdout --spaces 3 in.txt", "a   b\r\n   c\n\x1a" "d\r\r\n   \r"},
  };
  for (const auto& c : cases) {
    const std::string what = Utf8(c.arguments);
    // From a file to a file.
    HANDLE in = CreateFileW(Wide(dir / "in.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, &inherited,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(Wide(dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                             CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunWithHandles(c.arguments, Wide(dir.path()), in, out, nullptr), 0u) << what;
    CloseHandle(in);
    CloseHandle(out);
    EXPECT_EQ(ReadFile(dir / "out.txt"), c.out) << what << ", files";
    DeleteFileW(Wide(dir / "out.txt").c_str());

    // From a pipe to a pipe.
    HANDLE inRead, inWrite, outRead, outWrite;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherited, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherited, 0));
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(inWrite, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
    CloseHandle(inWrite);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + ProgramPath() + L"\" " + c.arguments;
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               Wide(dir.path()).c_str(), &startup, &process));
    CloseHandle(inRead);
    CloseHandle(outWrite);
    const std::string piped = ReadAll(outRead);
    CloseHandle(outRead);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0) << what;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(code, 0u) << what;
    EXPECT_EQ(piped, c.out) << what << ", pipes";
  }
  EXPECT_EQ(ReadFile(dir / "in.txt"), text);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Makefile", "in.txt"})) << "no backup";
}

// A reader that closes the pipe early ends the filter at once, with no
// message and exit status 1, having read little of a large FILE.
TEST(Program, FilterEndsQuietlyWhenItsReaderStops) {
  TempDir dir;
  std::string big;
  while (big.size() < (std::size_t{32} << 20)) big += "\tline of text\t=\t1;\r\n";
  WriteFile(dir / "big.c", big);
  ProgramRun run = StartProgram(L"--stdout big.c", Wide(dir.path()), true);
  char head[10];
  DWORD got = 0;
  ASSERT_TRUE(::ReadFile(run.out, head, sizeof head, &got, nullptr));
  EXPECT_EQ(std::string(head, got), std::string("  line of ").substr(0, got));
  CloseHandle(run.out);
  run.out = nullptr;
  std::string err;
  EXPECT_EQ(Finish(run, nullptr, &err), 1u);
  EXPECT_EQ(err, "");
}

// Started from a console with no handle of its own, the filter writes its
// output to that console, as `type` does.
TEST(Program, FiltersToTheConsoleItWasStartedFrom) {
  if (!AllocConsole() && !(FreeConsole() && AllocConsole()))
    GTEST_SKIP() << "no console can be made (error " << GetLastError() << ")";
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  TempDir dir;
  WriteFile(dir / "in.txt", "x\ty");
  ProgramRun run = StartProgram(L"--stdout in.txt", Wide(dir.path()), false);
  const DWORD code = Finish(run);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring first(static_cast<std::size_t>(info.dwSize.X), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, first.data(), static_cast<DWORD>(first.size()), {0, 0}, &read);
  CloseHandle(screen);
  FreeConsole();
  EXPECT_EQ(code, 0u);
  first.erase(first.find_last_not_of(L' ') + 1);
  EXPECT_EQ(Utf8(first), "x  y");
}

// The key events of typing `text` on a console: each character pressed and
// released, Ctrl held for the control characters (Ctrl+Z is 0x1A), Enter
// for '\r'.
std::vector<INPUT_RECORD> Typed(const std::wstring& text) {
  std::vector<INPUT_RECORD> records;
  for (const wchar_t c : text) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      key.bKeyDown = down;
      key.wRepeatCount = 1;
      key.uChar.UnicodeChar = c;
      if (c == L'\r') {
        key.wVirtualKeyCode = VK_RETURN;
      } else if (c == L'\t') {
        key.wVirtualKeyCode = VK_TAB;
      } else if (c < 0x20) {
        key.wVirtualKeyCode = static_cast<WORD>('A' + c - 1);
        key.dwControlKeyState = LEFT_CTRL_PRESSED;
      } else {
        const SHORT scan = VkKeyScanW(c);
        key.wVirtualKeyCode = scan == -1 ? 0 : LOBYTE(scan);
      }
      key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key.wVirtualKeyCode, MAPVK_VK_TO_VSC));
      records.push_back(record);
    }
  }
  return records;
}

// Started from a console with no standard input of its own, the filter
// reads what is typed on that console, up to a line that starts with
// Ctrl+Z, as `copy con` ends; the console gives each line with its CR LF,
// in binary: passed on as it came, as is a Ctrl+Z within a line. Typed
// before the program starts, the keys wait in the console's input.
TEST(Program, FiltersWhatIsTypedOnTheConsoleItWasStartedFrom) {
  if (!AllocConsole() && !(FreeConsole() && AllocConsole()))
    GTEST_SKIP() << "no console can be made (error " << GetLastError() << ")";
  const HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
  ASSERT_NE(keyboard, INVALID_HANDLE_VALUE);
  const std::vector<INPUT_RECORD> keys = Typed(L"a\tb\r\tc\x1a\td\r\x1a\rnot read\r");
  DWORD typed = 0;
  const BOOL wrote =
      WriteConsoleInputW(keyboard, keys.data(), static_cast<DWORD>(keys.size()), &typed);
  TempDir dir;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE out = CreateFileW(Wide(dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherited, CREATE_ALWAYS, 0, nullptr);
  const HANDLE err = CreateFileW(Wide(dir / "err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inherited, CREATE_ALWAYS, 0, nullptr);
  // Ended after 20 s, should the program wait on, and the test failed.
  const DWORD code = RunWithHandles(L"--stdout", Wide(dir.path()), nullptr, out, err);
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(keyboard);
  FreeConsole();
  ASSERT_TRUE(wrote);
  ASSERT_EQ(typed, keys.size());
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "a  b\r\n  c\x1a  d\r\n");
  EXPECT_EQ(ReadFile(dir / "err.txt"), "");
}

// `blankfill.exe FILE` opens with FILE chosen, as through the dialog: the
// backup made at once and the convert command enabled; a name relative to
// the folder it is started in is made full. Names that code page 1252
// cannot spell come through whole.
TEST(Program, StartsWithTheFileOnItsCommandLineChosen) {
  for (const bool relative : {false, true}) {
    for (const NamedFile& named : kUnicodeNames) {
      const std::string what = std::string(named.what) + (relative ? ", relative" : ", full");
      TempDir dir;
      const std::string file = dir / named.name;
      WriteFile(file, "a\tb");
      SetMtime(file, {1'702'203'337, 0});
      ProgramRun run = StartProgram(L"\"" + Wide(relative ? named.name : file) + L"\"",
                                    Wide(dir.path()), true);
      const HWND form = WindowOf(run, "TForm1");
      ASSERT_NE(form, nullptr) << what;
      HWND convert = FindWindowExW(form, nullptr, L"Button", L"BlankfillBtn");
      ASSERT_NE(convert, nullptr) << what;
      for (int tick = 0; tick < 400 && !IsWindowEnabled(convert); ++tick) Sleep(50);
      EXPECT_TRUE(IsWindowEnabled(convert)) << what;
      EXPECT_EQ(ReadFile(dir / named.backup), "a\tb") << what;

      PostMessageW(convert, BM_CLICK, 0, 0);
      for (int tick = 0; tick < 400 && IsWindowEnabled(convert); ++tick) Sleep(50);
      EXPECT_EQ(ReadFile(file), "a  b") << what;
      EXPECT_EQ(Mtime(file).seconds, 1'702'203'336) << what << ": the time, to the even second";
      PostMessageW(form, WM_CLOSE, 0, 0);
      EXPECT_EQ(Finish(run), 0u) << what;
      EXPECT_EQ(dir.Names(), (std::set<std::string>{named.name, named.backup})) << what;
    }
  }
}

}  // namespace
