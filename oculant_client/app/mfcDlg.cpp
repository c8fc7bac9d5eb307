/*
 * Runs the client's main dialog: it checks the relay library's version, registers this window for
 * the relay's broadcast message, and attaches to or detaches from the server through the client
 * functions. Relay messages are counted and turned into per-second rates for each eye and the
 * scene, and commands addressed to this window are fetched and handed to the client. Attaching
 * makes this window the command target and sets status item 1 to 1; LeaveServer undoes that at
 * most once per attach, whether reached from Detach, OK, Cancel or WM_DESTROY. Command-line
 * options can fill the fields, attach at once, and minimise or hide the window after its first
 * show.
 */
#include "mfcDlg.h"

#include <ws2tcpip.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "AboutDlg.h"
#include "ClientRelay.h"
#include "CommandLine.h"
#include "DialogTexts.h"
#include "GZX_Relay.h"
#include "OlcClient.h"
#include "resource.h"

namespace text = olc::text;

namespace {

// Registered during static initialisation, before any window exists.
const UINT g_gzxMessage = RegisterWindowMessageA(text::kMessageName);

// Passed to GZX_VersionMismatch; AboutDlg.cpp shows the same value.
constexpr double kSdkVersion = 295.111;
constexpr int kFieldCharacters = 80;
// LeaveServer polls every 100 ms for up to 2000 ms, at most 20 polls, for the connection to drop.
constexpr int kDetachWaitMs = 2000;
constexpr int kDetachPollMs = 100;
// A rate field is rewritten only once more than 0.3 s have passed since its last update.
constexpr double kRateIntervalSeconds = 0.3;
// Minimising or hiding waits until the dialog manager has shown the window
// (it does once its queue first runs empty, which would undo either if done
// earlier) and the activation that comes with showing has settled, since
// activating a minimised window can restore it: a timer from the first show.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT kShowSettleMs = 300;

// Finds the library that holds GZX_GetDLLVersion by that function's address; UNCHANGED_REFCOUNT
// means no FreeLibrary is owed. Returns null on failure.
HMODULE RelayModule() {
  HMODULE relay = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&GZX_GetDLLVersion), &relay);
  return relay;
}

std::string RelayPath() {
  char path[MAX_PATH] = {};
  // With a null module, GetModuleFileNameA names the program file instead of the library.
  GetModuleFileNameA(RelayModule(), path, MAX_PATH);
  return path;
}

// The command target has no accessor: it is read from the shared section,
// found through one of its exported data objects (GZX_Records.h pins the
// layout).
int32_t CommandTarget() {
  const auto* roi = reinterpret_cast<const char*>(GetProcAddress(RelayModule(), "gzxdll_roiArray"));
  // Zero never equals HandleToLong of a real window, so a missing export reads as "not this
  // window".
  if (!roi) return 0;
  // Steps back from roi's address by its offset (640) to reach the start of the block.
  const auto* section = reinterpret_cast<const GZX_SharedSection*>(roi - offsetof(GZX_SharedSection, roi));
  return section->commandTarget;
}

// CountRate compares differences of these values with kRateIntervalSeconds.
double Now() { return GZX_GetPrecisionDeltaTime(nullptr, 2); }

}  // namespace

CmfcDlg::CmfcDlg() : CDialog(IDD_MFC_DIALOG) {}

CmfcDlg::~CmfcDlg() {
  // Called only when WSAStartup succeeded, keeping the two calls paired.
  if (m_winsockStarted) WSACleanup();
}

void CmfcDlg::FindLocalAddress() {
  // Winsock must be started before gethostname and getaddrinfo; on any failure m_localAddress
  // stays empty.
  m_winsockStarted = WSAStartup(MAKEWORD(2, 2), &m_winsock) == 0;
  char host[256] = {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  // The hints allow only AF_INET, so ai_addr is a sockaddr_in; only the first address in the list
  // is used.
  if (gethostname(host, sizeof host) == 0 && getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, address, sizeof address);
    m_localAddress = address;
  }
  if (found) freeaddrinfo(found);
}

BOOL CmfcDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  // On a mismatch m_relayReady stays false, so OnAttachDetach does nothing and no message request
  // is made; the dialog still opens.
  if (GZX_VersionMismatch(kSdkVersion)) return TRUE;  // GZX_Relay has said why
  m_relayReady = true;

  char about[128] = {};
  // The About entry is added to the system menu only when its string resource loads.
  if (LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about) > 0) {
    const HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
  }
  SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  FindLocalAddress();
  char title[128];
  std::snprintf(title, sizeof title, text::kTitle,
                m_localAddress.empty() ? text::kNoLocalAddress : m_localAddress.c_str());
  SetWindowTextA(m_hWnd, title);

  // From here this window receives g_gzxMessage and WM_OLC_RECONNECT notices; both are undone in
  // WM_DESTROY.
  GZX_InsertMessageRequest(m_hWnd, g_gzxMessage);
  olc_connection().noticeWindow = m_hWnd;

  SetDlgItemText(IDC_ADDRESS, text::kDefaultServer);
  SetDlgItemText(IDC_PORT, text::kDefaultPort);
  ShowCounters();

  // The extra 64 characters leave room for the format and version around a full path; snprintf
  // cuts anything longer.
  char status[MAX_PATH + 64];
  std::snprintf(status, sizeof status, text::kDllStatus, RelayPath().c_str(), GZX_GetDLLVersion());
  SetStatusLine(status);

  // A nonzero count from GZX_GetOculantAppCount clears and disables the fields, and the command
  // line is then ignored.
  if (!LockedOut()) ReadCommandLine();
  SetFocus(m_hWnd);
  LockedOut();
  return TRUE;
}

// Options are read from the arguments only: a program path such as
// "C:\lab-apps\..." must not attach, minimise or hide the client.
void CmfcDlg::ReadCommandLine() {
  // m_lpCmdLine holds only the arguments; binding the temporary std::string to a const reference
  // keeps it alive for the whole function.
  const std::string& arguments = AfxGetApp()->m_lpCmdLine;
  std::string value;
  // Port and address are filled before "-c" so that the attach uses them.
  if (FindOption(arguments, "-p", &value)) SetDlgItemText(IDC_PORT, value.c_str());
  if (FindOption(arguments, "-a", &value)) SetDlgItemText(IDC_ADDRESS, value.c_str());
  if (FindOption(arguments, "-c")) OnAttachDetach();
  // "-m" and "-h" apply only after a successful attach; "-h" is checked last, so it wins when both
  // are given.
  if (!olc_connection().connected) return;
  // Minimised without taking the activation: the client usually starts in
  // the background of the program that launched it, and an activated
  // minimised window may be restored at once.
  if (FindOption(arguments, "-m")) m_pendingShow = SW_SHOWMINNOACTIVE;
  if (FindOption(arguments, "-h")) m_pendingShow = SW_HIDE;
  // A window that is already visible gets no further WM_SHOWWINDOW, so the timer starts here;
  // otherwise the WM_SHOWWINDOW case starts it.
  if (m_pendingShow != kNoShow && IsWindowVisible(m_hWnd)) SetTimer(m_hWnd, kShowTimer, kShowSettleMs, nullptr);
}

// True when locked out; the unlocked branch re-enables only the address and port fields.
bool CmfcDlg::LockedOut() {
  int running = 0;
  GZX_GetOculantAppCount(&running);
  if (running > 0) {
    EnableDlgItem(IDC_ADDRESS, false);
    EnableDlgItem(IDC_PORT, false);
    SetStatusLine(text::kLockedOut);
    SetDlgItemText(IDC_ADDRESS, "");
    SetDlgItemText(IDC_PORT, "");
    EnableDlgItem(IDC_ATTACH, false);
    return true;
  }
  EnableDlgItem(IDC_ADDRESS, true);
  EnableDlgItem(IDC_PORT, true);
  return false;
}

void CmfcDlg::SetStatusLine(const char* line) { SetDlgItemText(IDC_STATUS, line); }

// HandleToLong cuts the handle to 32 bits, matching the int32_t field in the shared section.
bool CmfcDlg::CommandTargetIsThis() const { return CommandTarget() == HandleToLong(m_hWnd); }

void CmfcDlg::OnAttachDetach() {
  if (!m_relayReady || LockedOut()) return;
  // strtoul gives 0 for text that is not a number; at most 80 characters of each field are read.
  const unsigned port = static_cast<unsigned>(std::strtoul(GetDlgItemText(IDC_PORT, kFieldCharacters).c_str(), nullptr, 10));
  const std::string address = GetDlgItemText(IDC_ADDRESS, kFieldCharacters);
  // One button toggles: detach while connected, otherwise attach using the field values.
  if (olc_connection().connected)
    Detach();
  else
    Attach(address, port);
}

void CmfcDlg::Attach(const std::string& address, unsigned port) {
  for (const Rate& r : m_rates) SetDlgItemText(r.control, "");
  SetStatusLine(text::kConnecting);
  // Forces "Connecting ..." to paint now, since this thread handles no messages until
  // client_Attach returns.
  RedrawWindow(GetDlgItem(IDC_STATUS), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EnableDlgItem(IDC_ADDRESS, false);
  EnableDlgItem(IDC_PORT, false);
  EnableDlgItem(IDC_ATTACH, false);
  const int attached = client_Attach(address.c_str(), port);
  EnableDlgItem(IDC_ATTACH, true);
  // Nonzero means failure; the fields are re-enabled for another try.
  if (attached != 0) {
    EnableDlgItem(IDC_ADDRESS, true);
    EnableDlgItem(IDC_PORT, true);
    SetStatusLine(text::kFailedToConnect);
    return;
  }
  // Arms LeaveServer for exactly one leave after this attach.
  m_attachedOnce = true;
  m_left = false;
  // The target is set before the connected report is sent; status item 1 goes back to 0 in
  // LeaveServer.
  GZX_SetCommandTargetWindow(m_hWnd);
  SetDlgItemText(IDC_ATTACH, text::kDetachButton);
  SetStatusLine(text::kAttached);
  GZX_SendCommand(text::kConnectedReport, m_localAddress.c_str());
  GZX_SetStatus_PRIVATE(1, 1);
}

void CmfcDlg::Detach() {
  LeaveServer();
  SetDlgItemText(IDC_ATTACH, text::kAttachButton);
  SetStatusLine(text::kClosed);
  EnableDlgItem(IDC_ADDRESS, true);
  EnableDlgItem(IDC_PORT, true);
}

void CmfcDlg::LeaveServer() {
  // Returns at once unless attached and not yet left, so repeated calls from OK, Cancel and
  // WM_DESTROY act once.
  if (!m_attachedOnce || m_left) return;
  m_left = true;
  OlcConnection& c = olc_connection();
  if (olc_client_socket_open(&c)) GZX_SendCommand(text::kDisconnectedReport, m_localAddress.c_str());
  client_Detach();
  for (int waited = 0; c.connected && waited < kDetachWaitMs; waited += kDetachPollMs) Sleep(kDetachPollMs);
  // Cleared only while this window is still the target, so a target set by another window is left
  // as it is.
  if (CommandTargetIsThis()) GZX_SetCommandTargetWindow(nullptr);
  GZX_SetStatus_PRIVATE(1, 0);
}

// Quit, Esc and the close box all end here.
void CmfcDlg::OnOK() {
  LeaveServer();
  CDialog::OnOK();
}

void CmfcDlg::OnCancel() {
  LeaveServer();
  CDialog::OnCancel();
}

// False lets other ids continue to default handling.
bool CmfcDlg::OnCommand(UINT id, UINT code) {
  switch (id) {
    case IDC_ATTACH: OnAttachDetach(); return true;
    case IDC_ABOUT: ShowAbout(); return true;
    default: return false;  // IDC_QUIT is IDOK
  }
}

void CmfcDlg::ShowAbout() {
  CAboutDlg about;
  about.DoModal();
}

void CmfcDlg::ShowCounters() {
  SetDlgItemFloat(IDC_DATA_COUNT, static_cast<double>(m_dataCount));
  SetDlgItemFloat(IDC_OTHER_COUNT, static_cast<double>(m_otherCount));
}

// Counts arrivals for one control; once more than 0.3 s have passed it shows count / elapsed and
// restarts. For example, 12 arrivals over 0.4 s show "30.00".
void CmfcDlg::CountRate(int control) {
  for (Rate& r : m_rates) {
    if (r.control != control) continue;
    ++r.count;
    const double now = Now();
    const double elapsed = now - r.shownAt;
    if (elapsed > kRateIntervalSeconds) {
      r.shownAt = now;
      char shown[64];
      std::snprintf(shown, sizeof shown, text::kRate, r.count / elapsed);
      SetDlgItemText(control, shown);
      r.count = 0;
    }
  }
}

LRESULT CmfcDlg::OnGzxMessage(WPARAM wParam, LPARAM lParam) {
  // The high 16 bits of wParam give the message kind and the low 16 bits the sub-index; 0x00030001
  // gives kind 3, sub 1.
  const unsigned kind = static_cast<unsigned>(wParam >> 16) & 0xFFFF, sub = wParam & 0xFFFF;
  if (kind == GZX_MSG_EyeData) {
    if (sub == 0) CountRate(IDC_EYEA_DATA_RATE);
    if (sub == 1) CountRate(IDC_EYEB_DATA_RATE);
    ++m_dataCount;
  } else if (kind == GZX_MSG_ImageReady) {
    const int controls[] = {IDC_EYEA_VIDEO_RATE, IDC_EYEB_VIDEO_RATE, IDC_SCENE_VIDEO_RATE};
    if (sub < 3) CountRate(controls[sub]);
  } else {
    ++m_otherCount;
  }
  ShowCounters();
  if (kind == GZX_MSG_Command) {
    char command[1024];
    // The command is fetched into a 1024-character buffer and passed to the client.
    GZX_RetrieveCommand(command);
    client_HandleCommand(command);
  }
  if (kind == GZX_MSG_StatusChanged) {
    // The low 16 bits of lParam name the item. When item 8 drops to 0, the eye B rates are
    // blanked, and when item 9 does, the scene rate; only CountRate writes these fields otherwise.
    const unsigned item = static_cast<unsigned>(lParam) & 0xFFFF;
    if (item == 8 && GZX_GetStatus(8) == 0) {
      SetDlgItemText(IDC_EYEB_DATA_RATE, "");
      SetDlgItemText(IDC_EYEB_VIDEO_RATE, "");
    }
    if (item == 9 && GZX_GetStatus(9) == 0) SetDlgItemText(IDC_SCENE_VIDEO_RATE, "");
  }
  return 1;
}

void CmfcDlg::OnReconnectNotice(int attempt, int reconnected) {
  // Notices are ignored once the connection is no longer up.
  if (!olc_connection().connected) return;
  if (reconnected == 1) {
    GZX_SetStatus_PRIVATE(1, 1);
    GZX_SendCommand(text::kReconnectedReport, m_localAddress.c_str());
    SetStatusLine(text::kReattached);
    return;
  }
  // Only the first failed attempt (0) clears status item 1; every attempt updates the status line.
  if (attempt == 0) GZX_SetStatus_PRIVATE(1, 0);
  char line[128];
  std::snprintf(line, sizeof line, text::kReconnecting, attempt + 1);
  SetStatusLine(line);
}

bool CmfcDlg::PaintMinimised() {
  // When not minimised it returns false, so default painting runs.
  if (!IsIconic(m_hWnd)) return false;
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(m_hWnd, &paint);
  SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(m_hWnd, &client);
  // Centres the icon, rounding up; a 37-pixel-wide client with a 32-pixel icon gives x = (5 + 1) /
  // 2 = 3.
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hWnd, &paint);
  return true;
}

bool CmfcDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The registered number is not a compile-time constant, so it is tested before the switch.
  if (message == g_gzxMessage) {
    result = OnGzxMessage(wParam, lParam);
    return true;
  }
  switch (message) {
    case WM_OLC_RECONNECT:
      OnReconnectNotice(static_cast<int>(wParam), static_cast<int>(lParam));
      return true;
    case WM_SHOWWINDOW:
      // Returns false so default handling still runs; the timer starts only while a show is
      // pending.
      if (wParam && m_pendingShow != kNoShow) SetTimer(m_hWnd, kShowTimer, kShowSettleMs, nullptr);
      return false;
    case WM_TIMER: {
      if (wParam != kShowTimer) return false;
      // Killing the timer makes it fire once; clearing m_pendingShow first keeps the WM_SHOWWINDOW
      // from this ShowWindow from starting the timer again.
      KillTimer(m_hWnd, kShowTimer);
      const int show = m_pendingShow;
      m_pendingShow = kNoShow;
      if (show != kNoShow) ShowWindow(m_hWnd, show);
      return true;
    }
    case WM_SYSCOMMAND:
      // The low four bits of wParam are used by the system and are masked off before the compare.
      if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return false;
      ShowAbout();
      return true;
    case WM_PAINT:
      return PaintMinimised();
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    case WM_DESTROY:
      // Leaves the server before the window goes, then stops the notices; returning false lets
      // default handling run too.
      LeaveServer();
      olc_connection().noticeWindow = nullptr;
      GZX_RemoveMessageRequest(m_hWnd);
      return false;
    default:
      return false;
  }
}
