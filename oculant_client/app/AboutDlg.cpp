/*
 * Fills the About box's version line when the box opens, from the SDK version and the date and
 * time at which this file was compiled.
 */
#include "AboutDlg.h"

#include <cstdio>

#include "DialogTexts.h"
#include "resource.h"

namespace {
constexpr double kSdkVersion = 295.111;
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char text[256];
  std::snprintf(text, sizeof text, olc::text::kAboutVersion, kSdkVersion, __DATE__, __TIME__);
  SetDlgItemText(IDC_VERSION, text);
  return TRUE;
}
