// OculantClient's window: the server's address and port, Attach/Detach, a
// status line, packet counters and stream rates. While attached it is
// GZX_Relay's command target; throughout it is one of GZX_Relay's message
// targets, and it hears the transport's reconnect notices.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "DialogFrame.h"

class CmfcDlg : public CDialog {
 public:
  CmfcDlg();
  ~CmfcDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  // Count since the control last showed a rate, and when that was.
  struct Rate {
    int control;
    double shownAt = 0;
    int count = 0;
  };

  void OnAttachDetach();
  void Attach(const std::string& address, unsigned port);
  void Detach();
  // Every way out of the program: detach, item 1 back to 0, and no command
  // target left pointing at a window that is going away.
  void LeaveServer();
  bool LockedOut();
  void ReadCommandLine();
  LRESULT OnGzxMessage(WPARAM wParam, LPARAM lParam);
  void OnReconnectNotice(int attempt, int reconnected);
  void CountRate(int control);
  void ShowCounters();
  void SetStatusLine(const char* text);
  void ShowAbout();
  bool PaintMinimised();
  bool CommandTargetIsThis() const;
  void FindLocalAddress();

  HICON m_hIcon = nullptr;
  // 64-bit: float counters stop counting at 2^24.
  uint64_t m_dataCount = 0;
  uint64_t m_otherCount = 0;
  Rate m_rates[5] = {{1004}, {1006}, {1005}, {1007}, {1008}};
  std::string m_localAddress;
  bool m_relayReady = false;
  bool m_attachedOnce = false;
  bool m_left = false;
  // SW_SHOWMINNOACTIVE or SW_HIDE (which is 0) asked on the command line.
  static constexpr int kNoShow = -1;
  int m_pendingShow = kNoShow;
  WSADATA m_winsock{};
  bool m_winsockStarted = false;
};
