/*
 * Starts OculantClient as a child process and drives its main dialog from outside through window
 * messages. The constructor starts a watcher thread, then polls the process's top-level dialogs
 * for up to 30 seconds until one passes IsMainDialog. Until destruction, the watcher reads each
 * other visible dialog that has a label. It records the text under the mutex and dismisses the
 * dialog with IDOK. Reads and waits poll every 20 ms. The destructor joins the watcher before
 * ending the process if it is still running.
 */
#include "DialogDriver.h"

#include <stdexcept>

#include "ServerProcess.h"

namespace olctest {
namespace {

std::string ClassOf(HWND w) {
  char name[64] = {};
  // Longer class names are cut to the buffer, which is enough for the dialog class compared here.
  GetClassNameA(w, name, sizeof name);
  return name;
}

std::string TextOf(HWND w) {
  // SMTO_ABORTIFHUNG with a 5 s limit stops a hung client from blocking the test. A failure or
  // timeout gives an empty string.
  char text[2048] = {};
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &n))
    return {};
  return std::string(text, n);
}

struct Search {
  DWORD processId;
  std::vector<HWND> found;
};

// Keeps each top-level window of the given process whose class is #32770, the system dialog class.
// Returning TRUE continues the enumeration.
BOOL CALLBACK CollectDialog(HWND w, LPARAM context) {
  auto* s = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == s->processId && ClassOf(w) == "#32770") s->found.push_back(w);
  return TRUE;
}

// The process's top-level dialog-class windows: its main dialog and any
// message box.
std::vector<HWND> DialogWindows(DWORD processId) {
  Search search{processId, {}};
  EnumWindows(&CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The main dialog is told apart from message boxes by a title that begins with OculantClient and a
// child control with ID 1015.
bool IsMainDialog(HWND w) { return TextOf(w).rfind("OculantClient", 0) == 0 && GetDlgItem(w, 1015); }

}  // namespace

std::string ClientProgram() {
  // Picks the executable that matches this test's pointer size.
  return ProgramFolder() + (sizeof(void*) == 8 ? "\\OculantClient_64.exe" : "\\OculantClient_32.exe");
}

DialogDriver::DialogDriver(const std::string& arguments, const std::string& shownPath) {
  const std::string program = ClientProgram();
  // The program that runs is always ClientProgram(); shownPath only replaces the quoted first
  // token of the command line.
  std::string commandLine = "\"" + (shownPath.empty() ? program : shownPath) + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Handles are not inherited, and the working folder is the test program's folder.
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      ProgramFolder().c_str(), &startup, &info))
    throw std::runtime_error("DialogDriver: cannot start " + program);
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  // The watcher starts before the main dialog is found, so a box shown at startup is read too.
  // Main dialogs are skipped through IsMainDialog.
  watcher_ = std::thread([this] { Watch(); });
  const ULONGLONG end = GetTickCount64() + 30000;
  while (!dialog_ && GetTickCount64() < end) {
    for (HWND w : DialogWindows(processId_))
      if (IsMainDialog(w)) dialog_ = w;
    if (!dialog_) Sleep(20);
  }
  if (!dialog_) throw std::runtime_error("DialogDriver: OculantClient showed no dialog");
}

DialogDriver::~DialogDriver() {
  // The watcher stops after its current pass; join waits for it before the process handle is
  // closed.
  watching_ = false;
  watcher_.join();
  // Only a client that is still running is terminated, with exit code 99.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
  CloseHandle(process_);
}

// Reads and dismisses every box of the process as soon as it shows.
void DialogDriver::Watch() {
  while (watching_) {
    for (HWND w : DialogWindows(processId_)) {
      if (w == dialog_ || IsMainDialog(w)) continue;
      // Only a visible dialog with a child of ID 0xFFFF counts as a box, and that child's text is
      // what gets recorded.
      const HWND label = GetDlgItem(w, 0xFFFF);
      if (!label || !IsWindowVisible(w)) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back(TextOf(label));
      }
      // Posting IDOK closes the box without blocking on the client's thread.
      PostMessageA(w, WM_COMMAND, IDOK, 0);
      // Wait for it to go, so that it is read once.
      for (int i = 0; i < 250 && IsWindow(w); ++i) Sleep(20);
    }
    Sleep(20);
  }
}

std::string DialogDriver::Title() const { return TextOf(dialog_); }

std::string DialogDriver::Text(int control) const { return TextOf(GetDlgItem(dialog_, control)); }

bool DialogDriver::WaitForText(int control, const std::function<bool(const std::string&)>& predicate,
                               int timeoutMs) const {
  // The predicate is checked before the deadline, so a timeout of 0 still reads the text once.
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (predicate(Text(control))) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
}

bool DialogDriver::WaitForText(int control, const std::string& text, int timeoutMs) const {
  return WaitForText(control, [&](const std::string& t) { return t == text; }, timeoutMs);
}

bool DialogDriver::IsEnabled(int control) const { return IsWindowEnabled(GetDlgItem(dialog_, control)) != 0; }
bool DialogDriver::IsMinimised() const { return IsIconic(dialog_) != 0; }
bool DialogDriver::IsVisible() const { return IsWindowVisible(dialog_) != 0; }

void DialogDriver::Press(int control) {
  // Posts the click with the control's handle as a button would and returns at once. Callers then
  // wait for the effect with WaitForText or WaitForBox.
  PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog_, control)));
}

void DialogDriver::Escape() { PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0); }

void DialogDriver::CloseBox() { PostMessageA(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0); }

std::vector<std::string> DialogDriver::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so callers never read boxes_ while the watcher appends to
  // it.
  return boxes_;
}

bool DialogDriver::WaitForBox(const std::string& text, int timeoutMs) const {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    for (const std::string& b : Boxes())
      if (b == text) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
}

int DialogDriver::WaitForExit(int timeoutMs) {
  // A timeout and a failed wait both give -1; the handle stays open for the destructor.
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

}  // namespace olctest
