// The About box: the program, what it is for, its options and versions.
#pragma once

#include "DialogFrame.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  BOOL OnInitDialog() override;
};
