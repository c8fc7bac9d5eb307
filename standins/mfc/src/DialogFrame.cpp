/*
 * Runs a dialog program: the constructor of the application object registers it, and WinMain finds
 * it there, gives it the instance and the argument text, and calls its start-up. A message loop
 * runs only if start-up succeeds, and ExitInstance supplies the exit code on both paths. Each
 * modal dialog hands its own pointer to the one shared dialog procedure. On WM_INITDIALOG the
 * procedure stores that pointer in the window, then sends later messages to the object's virtual
 * handlers.
 */
#include "DialogFrame.h"

#include <cfloat>
#include <cstdio>
#include <vector>

namespace {

// Set by each CWinApp constructor, so the last one built wins. A destructor clears it only while
// it still points at that object.
CWinApp* g_app = nullptr;

// The arguments after the program's name, which may be quoted.
std::string Arguments(const char* commandLine) {
  const char* p = commandLine;
  // A quoted program name is skipped through its closing quote, so "C:\a b\x.exe" -v leaves "-v".
  // An unquoted name stops at the first space or tab. Blanks after the name are then dropped, and
  // a line with no arguments gives "".
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id)); }

CWinApp* AfxGetApp() { return g_app; }

CDialog::CDialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

INT_PTR CDialog::DoModal() {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent_, &DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

std::string CDialog::GetDlgItemText(int id, int maximum) const {
  // One extra element holds the terminating NUL. GetDlgItemTextA returns the count copied without
  // it, and the string is built from that count.
  std::vector<char> text(static_cast<size_t>(maximum) + 1);
  const UINT n = ::GetDlgItemTextA(m_hWnd, id, text.data(), maximum + 1);
  return std::string(text.data(), n);
}

void CDialog::SetDlgItemFloat(int id, double value) const {
  char text[64];
  // FLT_DIG significant digits with %g, so 0.1 shows as "0.1" and not with the trailing noise of a
  // double.
  std::snprintf(text, sizeof text, "%.*g", FLT_DIG, value);
  SetDlgItemText(id, text);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    // The pointer is stored before OnInitDialog runs, so messages sent during initialisation reach
    // the object. Messages that arrive before WM_INITDIALOG find no pointer and get default
    // handling at the next check.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    dialog->m_hWnd = window;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!dialog) return FALSE;
  if (message == WM_COMMAND) {
    const UINT id = LOWORD(wParam);
    // OnCommand is asked first. Only commands it declines fall back to OnOK or OnCancel, and only
    // IDOK and IDCANCEL count as handled.
    if (dialog->OnCommand(id, HIWORD(wParam))) return TRUE;
    if (id == IDOK) dialog->OnOK();
    if (id == IDCANCEL) dialog->OnCancel();
    return id == IDOK || id == IDCANCEL;
  }
  LRESULT result = 0;
  // FALSE hands the message to the system's default dialog handling.
  if (!dialog->OnMessage(message, wParam, lParam, result)) return FALSE;
  // These few answer through the procedure's own result; all others
  // through the dialog's message result.
  switch (message) {
    // Under the dialog procedure rules these messages return their answer, a brush or icon handle,
    // directly rather than through DWLP_MSGRESULT.
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
      return static_cast<INT_PTR>(result);
    default:
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

// The program's entry: the application object's start-up runs it; a
// start-up that reports success gets a message loop.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  app->m_hInstance = instance;
  app->m_lpCmdLine = Arguments(GetCommandLineA());
  // A failed start-up skips the loop but still goes through ExitInstance for the exit code.
  if (!app->InitInstance()) return app->ExitInstance();
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on error. Testing for > 0 ends the loop in both
  // cases.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return app->ExitInstance();
}
