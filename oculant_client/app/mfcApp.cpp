// OculantClient_64.exe / OculantClient_32.exe: the application object runs
// the main dialog modally and then ends the program.
#include "mfcDlg.h"

#include "ErrorBox.h"

class CmfcApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

namespace {
// Constructed during static initialisation, the dialog before the
// application that runs it.
CmfcDlg g_dialog;
CmfcApp theApp;
}  // namespace

BOOL CmfcApp::InitInstance() {
  CWinApp::InitInstance();
  InstallOculantErrorBox();
  m_pMainWnd = &g_dialog;
  g_dialog.DoModal();
  // No message loop follows: the program ends with its dialog.
  return FALSE;
}
