// Our own small dialog-application frame, standing in for the class library
// that dialog programs of this kind are written against (not on this
// machine). It keeps that library's class names and the parts of its
// behaviour OculantClient relies on: one application object whose start-up
// runs the program, modal dialogs from resources, their initialisation, OK
// and Cancel, and command and message dispatch.
#pragma once

#include <windows.h>

#include <string>

class CDialog;

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The framework's start-up; a program's override calls it first. A
  // start-up that returns FALSE ends the program with no message loop.
  virtual BOOL InitInstance();
  virtual int ExitInstance() { return 0; }

  HICON LoadIcon(UINT id) const;

  CDialog* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  // The arguments after the program's name.
  std::string m_lpCmdLine;
};

// The one application object of the program.
CWinApp* AfxGetApp();

class CDialog {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr);
  virtual ~CDialog() = default;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog until EndDialog; its result, or -1 when it cannot be shown.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // A WM_COMMAND from control `id`; true when handled (else IDOK and
  // IDCANCEL go to OnOK and OnCancel).
  virtual bool OnCommand(UINT id, UINT code) { return false; }
  // Any other message; true when handled, with the message's result.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }

  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void SetDlgItemText(int id, const char* text) const { ::SetDlgItemTextA(m_hWnd, id, text); }
  // At most `maximum` characters.
  std::string GetDlgItemText(int id, int maximum) const;
  void EnableDlgItem(int id, bool enable) const { ::EnableWindow(GetDlgItem(id), enable); }
  // A number shown as the frame shows floats: "%.*g" with 6 digits.
  void SetDlgItemFloat(int id, double value) const;

  HWND m_hWnd = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  UINT templateId_;
  HWND parent_;
};
