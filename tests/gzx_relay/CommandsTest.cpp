// The command channel, status items, version, launch, timer, control values
// and regions of interest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CallbackRecorder.h"
#include "GZX_Relay.h"
#include "MessageBoxCapture.h"
#include "PeerProcess.h"

using gzxtest::CallbackRecorder;
using gzxtest::MessageBoxCapture;
using gzxtest::PeerProcess;
using gzxtest::RunPeer;

namespace {

// Steps back 640 bytes from the exported gzxdll_roiArray to reach the start of GZX_SharedSection,
// so it is right only while the array sits at that offset in the section.
GZX_SharedSection& Section() {
  auto* roi = reinterpret_cast<unsigned char*>(
      GetProcAddress(GetModuleHandleA(gzxtest::RelayDllName()), "gzxdll_roiArray"));
  return *reinterpret_cast<GZX_SharedSection*>(roi - 640);
}

std::string TempFile(const char* stem) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + gzxtest::UniqueName(stem) + ".txt";
  // Removes any leftover file so later reads see only what this run writes.
  DeleteFileA(path.c_str());
  return path;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  // A missing file yields an empty list.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Polls every 20 ms until the file has any content and returns it; returns "" if nothing appears
// before the deadline.
std::string WaitForFile(const std::string& path, DWORD timeoutMs = 10000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < end) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    if (!s.str().empty()) return s.str();
    Sleep(20);
  }
  return "";
}

// A command target window in a peer process, echoing each command it gets
// into a file.
class RemoteTarget {
 public:
  // name_ and quitName_ are declared before ready_ and quit_, so they already exist when these
  // initialisers assign them, and peer_ is declared last so its command line sees both names and
  // log_; reordering the members would break this.
  explicit RemoteTarget(const char* mode)
      : ready_(CreateEventA(nullptr, TRUE, FALSE, (name_ = gzxtest::UniqueName("gzx_ready")).c_str())),
        quit_(CreateEventA(nullptr, TRUE, FALSE, (quitName_ = gzxtest::UniqueName("gzx_quit")).c_str())),
        log_(TempFile("gzx_commands")),
        peer_("command-target " + name_ + " " + quitName_ + " " + log_ + " " + mode) {
    // The result is not checked: a peer that never signals only costs the 20 s.
    WaitForSingleObject(ready_, 20000);
  }
  // Quit is signalled before the wait so the peer can end; the target is cleared last so later
  // tests do not send to a window of an ended process.
  ~RemoteTarget() {
    SetEvent(quit_);
    peer_.Wait(20000);
    CloseHandle(ready_);
    CloseHandle(quit_);
    DeleteFileA(log_.c_str());
    GZX_SetCommandTargetWindow(nullptr);
  }
  std::vector<std::string> Received() { return Lines(log_); }

 private:
  std::string name_, quitName_;
  HANDLE ready_, quit_;
  std::string log_;
  PeerProcess peer_;
};

TEST(Commands, NoTargetShowsItsBoxOncePerProcess) {
  MessageBoxCapture boxes;
  GZX_SetCommandTargetWindow(nullptr);
  // With no target window, this count selects which of the two box texts appears.
  Section().oculantAppCount = 0;
  // Both sends fail with 12, but only the first shows a box.
  EXPECT_EQ(GZX_SendCommandString("first"), 12);
  EXPECT_EQ(GZX_SendCommandString("second"), 12);
  auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "GZX_SendCommand parse error, \n because the Oculant EyeTracker is NOT running \n or is attached to a "
            "different DLL.");
  EXPECT_EQ(shown[0].caption, "Oculant SDK");
  EXPECT_EQ(shown[0].type & MB_SYSTEMMODAL, static_cast<UINT>(MB_SYSTEMMODAL));
  char text[1024];
  GZX_RetrieveCommand(text);
  EXPECT_STREQ(text, "second");  // copied although nobody reads it

  {  // A send that finds a target again re-arms the box.
    // A successful send to a real target re-arms the box, so the failure below shows one again.
    RemoteTarget target("echo");
    EXPECT_EQ(GZX_SendCommandString("third"), 0);
  }
  // A nonzero count gives the second text, which blames a missing GZX_SetCommandTargetWindow.
  Section().oculantAppCount = 1;
  EXPECT_EQ(GZX_SendCommand("fourth %d", 4), 12);
  shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "GZX_SendCommand parse error, \n because Oculant failed to do GZX_SetCommandTargetWindow. \n PLEASE "
            "REPORT THIS ERROR");
  // Reset so later tests see the first text again.
  Section().oculantAppCount = 0;
}

TEST(Commands, ReachATargetInAnotherProcess) {
  RemoteTarget target("echo");
  EXPECT_EQ(GZX_SendCommandString("historyReport \"hello\" "), 0);
  EXPECT_EQ(GZX_SendCommand("say '%s' ", "abc"), 0);
  EXPECT_EQ(gzxs_SendCommandString("twin"), 0);
  EXPECT_EQ(target.Received(), (std::vector<std::string>{"historyReport \"hello\" ", "say 'abc' ", "twin"}));
}

TEST(Commands, DestroyedTargetFails) {
  const HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DestroyWindow(w);
  // The handle is stale but not null, which gives 13 rather than the no-target 12.
  GZX_SetCommandTargetWindow(w);
  EXPECT_EQ(GZX_SendCommandString("x"), 13);
  GZX_SetCommandTargetWindow(nullptr);
}

TEST(Commands, HungTargetTimesOut) {
  // The hang-mode peer never answers, so the send ends with the timeout result 10.
  RemoteTarget target("hang");
  EXPECT_EQ(GZX_SendCommandString("nobody answers"), 10);
}

// Two processes sending at once: each command arrives once, none is lost or
// replaced by the other's.
TEST(Commands, ConcurrentSendersInTwoProcessesDoNotMix) {
  RemoteTarget target("echo");
  PeerProcess a("send-commands 150 A"), b("send-commands 150 B");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  const auto received = target.Received();
  std::set<std::string> distinct(received.begin(), received.end());
  // 150 sends from each of two peers give 300 lines; 300 distinct lines mean none was duplicated
  // or overwritten, and the two probes check A's last and B's first.
  EXPECT_EQ(received.size(), 300u);
  EXPECT_EQ(distinct.size(), 300u);
  EXPECT_TRUE(distinct.count("A 149") && distinct.count("B 0"));
}

TEST(Commands, CommandBufferIsBounded) {
  MessageBoxCapture boxes;
  GZX_SetCommandTargetWindow(nullptr);
  // 2000 characters is far beyond the 1024-byte command buffer.
  const std::string longCommand(2000, 'c');
  EXPECT_EQ(GZX_SendCommandString(longCommand.c_str()), 12);
  char text[1024 + 16];
  // Filling with 'x' past 1024 makes strlen run on if the terminator were missing, so 1023 proves
  // truncation plus a terminator.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(GZX_RetrieveCommand(text), 1);
  EXPECT_EQ(std::strlen(text), 1023u);
  // Formatting stops at the buffer too.
  EXPECT_EQ(GZX_SendCommand("%s", longCommand.c_str()), 12);
  GZX_RetrieveCommand(text);
  EXPECT_EQ(std::strlen(text), 1023u);
}

TEST(Commands, ParseResultNames) {
  char out[512];
  EXPECT_STREQ(GZX_GetParseResultString(PARSE_HEAD, out), "PARSE_HEAD");
  EXPECT_STREQ(GZX_GetParseResultString(PARSE_ERROR_SendMessageTimeOut, out), "PARSE_ERROR_SendMessageTimeOut");
  EXPECT_STREQ(GZX_GetParseResultString(PARSE_TAIL, out), "PARSE_TAIL");
  // 14 is past the named results and gives an empty name; 15 is outside the table and gives null.
  EXPECT_STREQ(GZX_GetParseResultString(static_cast<GZX_ParseType>(14), out), "");
  EXPECT_EQ(GZX_GetParseResultString(static_cast<GZX_ParseType>(15), out), nullptr);
}

TEST(Status, ItemsAndTheirNotification) {
  MessageBoxCapture boxes;
  CallbackRecorder::Instance().Clear();
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  // Writing the shared array directly shows GZX_GetStatus and gzxs_GetStatus read the same item.
  gzxdll_statusArray[15] = 42;
  EXPECT_EQ(GZX_GetStatus(15), 42);
  EXPECT_EQ(gzxs_GetStatus(15), 42);
  // Item 16 is rejected with -1 and one box; GZX_SetStatus_PRIVATE rejects it too, with no further
  // box counted.
  EXPECT_EQ(GZX_GetStatus(16), -1);
  auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Requested status item is not valid.");
  EXPECT_EQ(shown[0].caption, "GZX_GetStatus");
  EXPECT_EQ(GZX_SetStatus_PRIVATE(16, 1), -1);
  // A valid set returns the stored value and fires callback kind 0x15 with the value in p1 and the
  // item in p2.
  EXPECT_EQ(GZX_SetStatus_PRIVATE(10, 3), 3);
  EXPECT_EQ(gzxdll_statusArray[10], 3);
  const auto got = CallbackRecorder::Instance().WaitForKind(0x15, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].p1, 3);
  EXPECT_EQ(got[0].p2, 10);
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 5);
  // Resets item 10 so later tests start from 0.
  GZX_SetStatus_PRIVATE(10, 0);
}

TEST(Version, NumbersAndMismatch) {
  MessageBoxCapture boxes;
  EXPECT_EQ(GZX_GetDLLVersion(), 295.111);
  EXPECT_EQ(GZX_GetRevisionNumber(), 0.0);
  EXPECT_EQ(GZX_VersionsCheckError(), 0);
  // 295.9 passes silently while 296.0 fails and shows a box naming both versions to three
  // decimals.
  EXPECT_EQ(GZX_VersionMismatch(295.9), 0);
  EXPECT_TRUE(boxes.Take().empty());
  EXPECT_EQ(GZX_VersionMismatch(296.0), 1);
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "There is a serious mismatch between \n DLL version 295.111 and \n SDK version 296.000 ");
  EXPECT_EQ(shown[0].caption, "GZX_VersionMismatch");
}

TEST(Timer, SharedBaseAcrossProcesses) {
  EXPECT_EQ(RunPeer("timer"), 0);  // a time, not -4: the section was set up here
  double base = 0;
  // Mode 1 stores the current time in base; mode 2 returns absolute time and mode 0 the time since
  // base.
  const double first = GZX_GetPrecisionDeltaTime(&base, 1);
  EXPECT_GE(first, 0.0);
  Sleep(20);
  // A time since the stored base lies between the absolute times read just
  // before and just after it.
  const double before = GZX_GetPrecisionDeltaTime(nullptr, 2);
  const double sinceBase = GZX_GetPrecisionDeltaTime(&base, 0);
  const double after = GZX_GetPrecisionDeltaTime(nullptr, 2);
  EXPECT_GT(sinceBase, 0.0);
  // Because the absolute reads bracket the mode 0 read, sinceBase must lie between before - base
  // and after - base.
  EXPECT_GE(sinceBase, before - base);
  EXPECT_LE(sinceBase, after - base);
  EXPECT_EQ(GZX_IsPrecisionDeltaTimeAvailableQ(), 1);
}

// Each loop marks the timer as needing setup and zeroes the base, in that order, then lets
// GZX_GetPrecisionDeltaTime set it up again, so any moment where it counts as set up with a base
// of 0 comes from the library's own ordering.
struct Reinitialiser {
  std::atomic<bool> stop{false};
  static DWORD WINAPI Run(void* self) {
    auto* r = static_cast<Reinitialiser*>(self);
    GZX_SharedSection& s = Section();
    while (!r->stop.load()) {
      // In this order "initialised" never goes with a base of 0 here.
      __atomic_store_n(&s.timerNeedsInit, 1, __ATOMIC_SEQ_CST);
      const double zero = 0.0;
      __atomic_store(&s.timerBase, &zero, __ATOMIC_SEQ_CST);
      GZX_GetPrecisionDeltaTime(nullptr, 0);
    }
    return 0;
  }
};

// The timer stores its base time before it stops counting as needing
// initialisation; in the other order a process reading in between would
// measure from 0. The initialising thread is stopped at many points of its
// work and the shared fields looked at each time.
TEST(Timer, BaseTimeIsInPlaceBeforeTheTimerCountsAsInitialised) {
  Reinitialiser reinitialiser;
  const HANDLE thread = CreateThread(nullptr, 0, &Reinitialiser::Run, &reinitialiser, 0, nullptr);
  const GZX_SharedSection& s = Section();
  int withoutBase = 0;
  for (int i = 0; i < 5000; ++i) {
    // Stops sampling if the thread can no longer be suspended.
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) break;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(thread, &context);  // returns once the thread has stopped
    const bool needsInit = __atomic_load_n(&s.timerNeedsInit, __ATOMIC_SEQ_CST) != 0;
    double base;
    __atomic_load(&s.timerBase, &base, __ATOMIC_SEQ_CST);
    // Counts only snapshots that claim to be set up while the base is still 0.
    if (!needsInit && base == 0.0) ++withoutBase;
    ResumeThread(thread);
  }
  reinitialiser.stop = true;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(withoutBase, 0);
  // After the stop, the last loop's call has already set the timer up again, so the flag is 0.
  EXPECT_EQ(s.timerNeedsInit, 0);
}

TEST(Timer, FailureIsReportedOnce) {
  MessageBoxCapture boxes;
  // A set failure flag makes the call return -3.0 and report unavailable; the flag is cleared
  // before the checks so later tests keep working.
  Section().timerFailed = 1;
  EXPECT_EQ(GZX_GetPrecisionDeltaTime(nullptr, 0), -3.0);
  EXPECT_EQ(GZX_IsPrecisionDeltaTimeAvailableQ(), 0);
  Section().timerFailed = 0;
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Precision performance timing is required, but unavailable");
  EXPECT_EQ(shown[0].caption, "Oculant Precision Timing Error");
  EXPECT_EQ(shown[0].type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
}

// Slots 0 and 1 round halves upward (2.5 gives 3, -2.5 gives -2), slots 2 and 5 keep the double;
// slot 8 is rejected with -1; -99 marks cases that are not read back.
TEST(ControlValues, IntSlotsRoundDoubleSlotsKeep) {
  struct Case {
    unsigned slot;
    double value;
    int result;
    double stored;
  } cases[] = {
      {0, 2.5, 0, 3.0}, {1, -2.5, 0, -2.0}, {2, 2.5, 0, 2.5}, {5, -1e300, 0, -1e300},
      {7, 1.2, 0, -99}, {8, 1.0, -1, -99}, {6, 1e300, 0, -99}, {0, std::nan(""), 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(GZX_SetControlValue(c.slot, c.value), c.result);
    if (c.stored == -99) continue;
    double v = -1;
    EXPECT_EQ(GZX_GetControlValue(c.slot, &v), 0);
    EXPECT_EQ(v, c.stored);
  }
  // Slot 7 stores 1 for 1.2 and slot 6 saturates 1e300 to INT_MAX, yet reading slot 7 back gives
  // -2.
  EXPECT_EQ(Section().control7, 1);
  EXPECT_EQ(Section().control6, 2147483647);
  double v;
  EXPECT_EQ(GZX_GetControlValue(7, &v), -2);
  // A null output pointer gives -1.
  EXPECT_EQ(GZX_GetControlValue(0, nullptr), -1);
}

TEST(Conversions, PackedPointsAndRectangles) {
  int packed = 0;
  // Each coordinate is scaled by 10000: x 0.5 becomes 5000 (0x1388) in the low 16 bits and y 0.25
  // becomes 2500 (0x09C4) in the high 16 bits.
  GZX_RealPoint2LParam(0.5f, 0.25f, &packed);
  EXPECT_EQ(static_cast<unsigned>(packed), 0x09C41388u);
  GZX_RealPoint p{};
  GZX_LParam2RealPoint(0x09C41388u, &p);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.25f);
  POINT pt{};
  // Fractions times the rectangle size: 0.5 x 800 = 400, 0.25 x 600 = 150.
  GZX_LParam2RectPoint(0x09C41388u, RECT{0, 0, 800, 600}, &pt);
  EXPECT_EQ(pt.x, 400);
  EXPECT_EQ(pt.y, 150);
  GZX_RectPoint2LParam(POINT{200, 300}, RECT{0, 0, 800, 600}, &packed);
  EXPECT_EQ(static_cast<unsigned>(packed), (5000u << 16) | 2500u);
  RECT r{};
  // 0.25 x 400 = 100, 0.5 x 200 = 100, 0.75 x 400 = 300, 1.0 x 200 = 200.
  GZX_RealRect2WindowRECT(GZX_RealRect{0.25f, 0.5f, 0.75f, 1.0f}, RECT{0, 0, 400, 200}, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 200);
  GZX_RealRect rr{};
  GZX_WindowRECT2RealRect(RECT{100, 50, 300, 150}, RECT{0, 0, 400, 200}, &rr);
  EXPECT_FLOAT_EQ(rr.left, 0.25f);
  EXPECT_FLOAT_EQ(rr.top, 0.25f);
  EXPECT_FLOAT_EQ(rr.bottom, 0.75f);
}

// Products beyond an int saturate and NaN gives 0, where a plain
// conversion has no defined result.
TEST(Conversions, ValuesBeyondAnIntSaturate) {
  int packed = 0;
  // 1e10 x 10000 saturates to INT_MAX, whose low 16 bits are 0xFFFF; 7.0 gives 70000, shifted into
  // the high half.
  GZX_RealPoint2LParam(1e10f, 7.0f, &packed);  // 70000 keeps its low 16 bits
  EXPECT_EQ(static_cast<unsigned>(packed), (70000u << 16) | 0xFFFFu);
  // NaN x gives 0 in the low half; y 0.5 gives 5000 in the high half.
  GZX_RealPoint2LParam(std::nanf(""), 0.5f, &packed);
  EXPECT_EQ(static_cast<unsigned>(packed), 5000u << 16);
  POINT pt{};
  // 0xFFFF reads as 6.5535 on each axis, which exceeds INT_MAX in x and falls below INT_MIN in y,
  // so both saturate.
  GZX_LParam2RectPoint(0xFFFFFFFFu, RECT{0, 0, INT_MAX, -INT_MAX}, &pt);
  EXPECT_EQ(pt.x, INT_MAX);
  EXPECT_EQ(pt.y, INT_MIN);
  RECT r{};
  // Left saturates to INT_MIN, NaN top gives 0, right saturates to INT_MAX, and 0.5 x 200 gives
  // bottom 100.
  GZX_RealRect2WindowRECT(GZX_RealRect{-1e30f, std::nanf(""), 1e30f, 0.5f}, RECT{0, 0, 400, 200}, &r);
  EXPECT_EQ(r.left, INT_MIN);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, INT_MAX);
  EXPECT_EQ(r.bottom, 100);
}

TEST(Roi, HitListText) {
  struct Case {
    std::vector<int16_t> hits;
    int maximum, mark;
    const char* empty;
    const char* text;
    int result;
  } cases[] = {
      {{3, 17, 42}, 5, 1, "none", "3,17+", 7},
      {{3, 17, 42}, 5, 0, "none", "3,17", 7},
      {{3, 17, 42}, 20, 1, "none", "3,17,42", 7},
      {{}, 20, 1, "none", "none", 0},
      {{}, 4, 0, "nothing at all", "noth", 0},  // never beyond the maximum
      {{-1}, 1, 1, "", "+", 2},
  };
  for (const Case& c : cases) {
    GZX_EyeDataRecord record{};
    for (size_t i = 0; i < c.hits.size(); ++i) record.roiHitList[i] = c.hits[i];
    record.roiHitListLength = static_cast<int>(c.hits.size());
    char out[64];
    // Filling with 'z' shows the function writes its own terminator.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(GZX_ROI_MakeHitListString_EDR(&record, out, c.maximum, c.mark, c.empty), c.result) << c.text;
    EXPECT_STREQ(out, c.text);
  }
  GZX_EyeDataRecord corrupt{};
  // 100 zero entries print as 100 digits and 99 commas, giving 199.
  corrupt.roiHitListLength = 5000;  // read as 100 entries at most
  char big[1024];
  EXPECT_EQ(GZX_ROI_MakeHitListString_EDR(&corrupt, big, 1000, 0, ""), 199);

  // The index form reads the same record from gzxdll_PRIVATE_EyeData.
  gzxdll_PRIVATE_EyeData[1].roiHitList[0] = 9;
  gzxdll_PRIVATE_EyeData[1].roiHitListLength = 1;
  char out[16];
  EXPECT_EQ(GZX_ROI_MakeHitListString(1, out, 10, 0, "-"), 1);
  EXPECT_STREQ(out, "9");

  MessageBoxCapture boxes;
  // Both null arguments return 0, and together they show a single box.
  EXPECT_EQ(GZX_ROI_MakeHitListString_EDR(&corrupt, nullptr, 10, 0, ""), 0);
  EXPECT_EQ(GZX_ROI_MakeHitListString_EDR(nullptr, out, 10, 0, ""), 0);
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "ROI_MakeHitListString was passed a NULL string");
  EXPECT_EQ(shown[0].caption, "GZX_ROI_MakeHitListString");
}

UINT g_commandMessage = 0;
std::vector<std::string> g_localCommands;
LRESULT CALLBACK LocalTargetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Handles only the registered "GZX_message" with this wParam, pulling the command text from the
  // relay the way a real target window does.
  if (m == g_commandMessage && wp == 0x140000) {
    char text[1024];
    GZX_RetrieveCommand(text);
    g_localCommands.push_back(text);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

TEST(Roi, RectanglesCommandsAndChecks) {
  MessageBoxCapture boxes;
  CallbackRecorder::Instance().Clear();
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  g_commandMessage = RegisterWindowMessageA("GZX_message");
  WNDCLASSA wc{};
  wc.lpfnWndProc = LocalTargetProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "gzx_local_target";
  RegisterClassA(&wc);
  // A message-only window in this process, so commands arrive synchronously through
  // LocalTargetProc.
  const HWND target = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  GZX_SetCommandTargetWindow(target);
  g_localCommands.clear();
  // The public setters only send text commands; they do not write the array themselves.
  EXPECT_EQ(GZX_SetROI_RealRect(3, GZX_RealRect{0.1f, 0.25f, 0.5f, 0.75f}), 1);
  EXPECT_EQ(GZX_SetROI_isoEccentric(2), 1);
  EXPECT_EQ(g_localCommands, (std::vector<std::string>{"setROI_RealRect 3 0.1 0.25 0.5 0.75", "setROI_isoEccentric 2"}));
  GZX_SetCommandTargetWindow(nullptr);
  DestroyWindow(target);

  // The private setter writes the shared array directly and fires callback kind 0x0D with the ROI
  // number in sub.
  EXPECT_EQ(GZX_SetROI_RealRect_PRIVATE(5, GZX_RealRect{0.1f, 0.2f, 0.3f, 0.4f}), 1);
  EXPECT_EQ(gzxdll_roiArray[5].bottom, 0.4f);
  const auto got = CallbackRecorder::Instance().WaitForKind(0x0D, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sub, 5);
  GZX_RealRect r{};
  EXPECT_EQ(GZX_GetROI_RealRect(5, &r), 1);
  EXPECT_EQ(r.left, 0.1f);
  EXPECT_TRUE(boxes.Take().empty());

  // Valid numbers are 1 to 99; each rejection returns -998 and shows a box captioned with the
  // function's name.
  EXPECT_EQ(GZX_GetROI_RealRect(0, &r), -998);
  EXPECT_EQ(GZX_GetROI_RealRect(100, &r), -998);
  EXPECT_EQ(GZX_SetROI_RealRect_PRIVATE(-4, r), -998);
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Invalid ROI #0, must be in {1..99}");
  EXPECT_EQ(shown[0].caption, "GZX_GetROI_RealRect");
  EXPECT_EQ(shown[1].text, "Invalid ROI #100, must be in {1..99}");
  EXPECT_EQ(shown[2].text, "Invalid ROI #-4, must be in {1..99}");
  EXPECT_EQ(shown[2].caption, "GZX_SetROI_RealRect");
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 5);
}

TEST(Roi, InCodeText) {
  const HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  char text[32];
  struct Case {
    int code;
    const char* text;
  } cases[] = {{5, "0_2_______"}, {0, "__________"}, {0x3FF, "0123456789"}, {0x200, "_________9"}};
  for (const Case& c : cases) {
    EXPECT_EQ(GZX_DisplayROI_InCode(w, c.code), 1);
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  DestroyWindow(w);
}

// GetPixel returns 0x00BBGGRR, so blue reads as 0xFF0000 and red as 0x0000FF.
COLORREF PixelOf(HDC dc, int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }

TEST(Roi, FramesInsetOnEverySide) {
  const HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, 64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 64, 64, WHITENESS);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // With a 5-pixel inset, x 10 lies on the outer frame and x 15 on the inner one; x 12 lies
  // between them.
  EXPECT_EQ(GZX_RectFrame(dc, 10, 10, 50, 50, 5), 1);
  EXPECT_EQ(PixelOf(dc, 10, 30), 0u);
  EXPECT_EQ(PixelOf(dc, 15, 30), 0u);
  EXPECT_EQ(PixelOf(dc, 12, 30), 0xFFFFFFu);
  // Rectangle excludes its right edge, so the inner frame's right side at 50 - 5 = 45 is drawn on
  // column 44.
  EXPECT_EQ(PixelOf(dc, 44, 30), 0u);  // right edge of the inner frame
  PatBlt(dc, 0, 0, 64, 64, WHITENESS);
  EXPECT_EQ(GZX_EllipseFrame(dc, 10, 10, 50, 50, 5), 1);
  EXPECT_EQ(PixelOf(dc, 10, 30), 0u);
  EXPECT_EQ(PixelOf(dc, 15, 30), 0u);
  EXPECT_EQ(PixelOf(dc, 11, 11), 0xFFFFFFu);  // outside the ellipse's corner
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST(Roi, DrawsEveryRoiScaledToTheClientArea) {
  const HWND w = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr) << "no window on the display: " << GetLastError();
  UpdateWindow(w);
  for (auto& r : gzxdll_roiArray) r = GZX_RealRect{};
  // In the 200 x 100 client area ROI 1 spans x 20 to 100 and y 20 to 80, and ROI 7 starts at x
  // 120.
  gzxdll_roiArray[1] = GZX_RealRect{0.1f, 0.2f, 0.5f, 0.8f};
  gzxdll_roiArray[7] = GZX_RealRect{0.6f, 0.1f, 0.9f, 0.9f};
  // Any process can write the rectangles: values beyond an int are drawn
  // as far as an int goes, and NaN as 0.
  gzxdll_roiArray[3] = GZX_RealRect{std::nanf(""), 0.3f, 1e30f, 1e30f};
  const HDC dc = GetDC(w);
  PatBlt(dc, 0, 0, 200, 100, WHITENESS);
  EXPECT_EQ(GZX_drawROI(w, 7), 1);
  EXPECT_EQ(PixelOf(dc, 20, 50), 0xFF0000u);   // ROI 1, left edge, blue
  EXPECT_EQ(PixelOf(dc, 50, 20), 0xFF0000u);   // ROI 1, top edge
  EXPECT_EQ(PixelOf(dc, 120, 50), 0x0000FFu);  // ROI 7, highlighted, red
  EXPECT_EQ(PixelOf(dc, 150, 50), 0xFFFFFFu);  // inside: null brush
  // ROI 3's NaN left lands at 0; its top is 0.3 x 100 = 30, and its saturated right edge runs to
  // the last column, 199.
  EXPECT_EQ(PixelOf(dc, 0, 60), 0xFF0000u);    // ROI 3, left edge at 0
  EXPECT_EQ(PixelOf(dc, 110, 30), 0xFF0000u);  // ROI 3, top edge, out to the right
  EXPECT_EQ(PixelOf(dc, 199, 30), 0xFF0000u);
  ReleaseDC(w, dc);
  DestroyWindow(w);
  // Clears the rectangles so later tests start with none.
  for (auto& r : gzxdll_roiArray) r = GZX_RealRect{};
}

// Each test saves the section's home folder and restores it afterwards, and leaves the debug flag
// off.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override { std::memcpy(savedHome_, Section().homeFolder, sizeof savedHome_); }
  void TearDown() override {
    std::memcpy(Section().homeFolder, savedHome_, sizeof savedHome_);
    GZX_DebugSDK(0);
  }
  char savedHome_[512];
};

TEST_F(Launch, AbsoluteProgramGetsDollarCommandLine) {
  const std::string program = gzxtest::ProgramFolder() + "\\gzx_peer.exe";
  const std::string file = TempFile("gzx_launch");
  EXPECT_NE(GZX_LaunchApp(program.c_str(), ("record " + file).c_str()), 0);
  // The peer's record mode writes the command line it got, which reads as "$ " followed by the
  // arguments.
  EXPECT_EQ(WaitForFile(file), "$ record " + file);
  DeleteFileA(file.c_str());
}

TEST_F(Launch, RelativeProgramRunsFromTheHomeFolder) {
  MessageBoxCapture boxes;
  const std::string home = gzxtest::ProgramFolder();
  // A relative program name is resolved against this home folder.
  std::snprintf(Section().homeFolder, sizeof Section().homeFolder, "%s", home.c_str());
  const std::string file = TempFile("gzx_launch");
  EXPECT_NE(GZX_LaunchApp("gzx_peer.exe", ("record " + file).c_str()), 0);
  EXPECT_EQ(WaitForFile(file), "$ record " + file);
  EXPECT_TRUE(boxes.Take().empty());
  DeleteFileA(file.c_str());

  // Oculant.exe does not exist in the home folder: the call still returns 1, but shows the failure
  // box with the home-based path.
  EXPECT_EQ(GZX_LaunchOculant(), 1);
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Failed to lauch application: \n\n " + home + "/Oculant.exe\n $ ");
}

// The debug flag also reports successful launches. (The program must not
// load the library: its attach would show a box of its own.)
TEST_F(Launch, DebugFlagReportsSuccess) {
  MessageBoxCapture boxes;
  GZX_DebugSDK(1);
  // hostname.exe needs no arguments, so the box shows an empty argument part after "$ ".
  EXPECT_NE(GZX_LaunchApp("C:\\windows\\system32\\hostname.exe", ""), 0);
  GZX_DebugSDK(0);
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Verbose GZX_LaunchApp: \n\n C:\\windows\\system32\\hostname.exe\n $ ");
  EXPECT_EQ(shown[0].caption, "GZX_LaunchApp");
}

TEST_F(Launch, MissingProgramReportsFailure) {
  MessageBoxCapture boxes;
  // A failed launch returns 0 and shows the path and arguments.
  EXPECT_EQ(GZX_LaunchApp("C:\\no such folder\\missing.exe", "-x 1"), 0);
  const auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Failed to lauch application: \n\n C:\\no such folder\\missing.exe\n $ -x 1");
  EXPECT_EQ(shown[0].caption, "GZX_LaunchApp");
}

}  // namespace
