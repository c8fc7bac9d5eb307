// "GZX_message" across processes: the lists and their result codes, the
// buffering and callback threads, and what survives dead processes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CallbackRecorder.h"
#include "GZX_Relay.h"
#include "MessageBoxCapture.h"
#include "PeerProcess.h"

using gzxtest::CallbackRecorder;
using gzxtest::Received;
using gzxtest::RunPeer;

namespace {

GZX_SharedSection& Section() {
  auto* roi = reinterpret_cast<unsigned char*>(GetProcAddress(GetModuleHandleA(gzxtest::RelayDllName()), "gzxdll_roiArray"));
  return *reinterpret_cast<GZX_SharedSection*>(roi - 640);
}

UINT MessageId() { return RegisterWindowMessageA("GZX_message"); }

// Message-only windows owned by the test thread; each records the messages
// it is sent or posted.
class TestWindows {
 public:
  TestWindows() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "gzx_test_window";
    RegisterClassA(&wc);
  }
  ~TestWindows() {
    for (HWND w : windows_) DestroyWindow(w);
  }
  HWND Make() {
    const HWND w = CreateWindowExA(0, "gzx_test_window", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    windows_.push_back(w);
    return w;
  }
  // A handle that no longer names a window.
  static HWND Dead() {
    const HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    DestroyWindow(w);
    return w;
  }
  static std::vector<UINT>& Seen() {
    static std::vector<UINT> seen;
    return seen;
  }
  static void Pump(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(5);
    }
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message >= WM_USER || message == WM_CLOSE) {
      Seen().push_back(message);
      return 0;
    }
    return DefWindowProcA(w, message, wp, lp);
  }
  std::vector<HWND> windows_;
};

std::vector<GZX_LayeredEntry> LayeredEntries() {
  const GZX_SharedSection& s = Section();
  return std::vector<GZX_LayeredEntry>(s.layered, s.layered + s.layeredCount);
}

bool OwnProcessListed() {
  for (const GZX_LayeredEntry& e : LayeredEntries()) {
    DWORD pid = 0;
    GetWindowThreadProcessId(static_cast<HWND>(LongToHandle(e.hwnd)), &pid);
    if (pid == GetCurrentProcessId()) return true;
  }
  return false;
}

// Restores the shared layered-application list after a test rewrote it.
class LayeredListBackup {
 public:
  LayeredListBackup() : count_(Section().layeredCount) { std::memcpy(saved_, Section().layered, sizeof saved_); }
  ~LayeredListBackup() {
    std::memcpy(Section().layered, saved_, sizeof saved_);
    Section().layeredCount = count_;
  }

 private:
  int32_t count_;
  GZX_LayeredEntry saved_[30];
};

class Notification : public ::testing::Test {
 protected:
  void SetUp() override { CallbackRecorder::Instance().Clear(); }
  void TearDown() override {
    GZX_RemoveCallback(&CallbackRecorder::Callback);
    int n = 0;
    GZX_GetMessageListLength(&n);
    ASSERT_EQ(n, 0) << "a test left message targets behind";
  }
};

TEST_F(Notification, MessageTargetListCodes) {
  TestWindows windows;
  int n = -1;
  EXPECT_EQ(GZX_RemoveMessageRequest(windows.Make()), 7);
  EXPECT_EQ(GZX_InsertMessageRequest(nullptr, MessageId()), 4);
  EXPECT_EQ(GZX_RemoveMessageRequest(nullptr), 6);
  std::vector<HWND> targets;
  for (int i = 0; i < 30; ++i) {
    targets.push_back(windows.Make());
    ASSERT_EQ(GZX_InsertMessageRequest(targets.back(), MessageId()), 1) << i;
    if (i == 3) {
      EXPECT_EQ(GZX_InsertMessageRequest(targets[3], MessageId()), 2);
    }
  }
  EXPECT_TRUE(OwnProcessListed());
  EXPECT_EQ(GZX_InsertMessageRequest(windows.Make(), MessageId()), 3);
  EXPECT_EQ(GZX_RemoveMessageRequest(windows.Make()), 6);
  GZX_GetMessageListLength(&n);
  EXPECT_EQ(n, 30);
  for (HWND t : targets) EXPECT_EQ(GZX_RemoveMessageRequest(t), 5);
  // The last target took the buffering thread and its list entry with it.
  EXPECT_FALSE(OwnProcessListed());
}

TEST_F(Notification, CallbackListCodes) {
  int user = 0;
  EXPECT_EQ(GZX_InsertCallback(nullptr, nullptr), 4);
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 7);
  EXPECT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, &user), 1);
  EXPECT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 2);
  EXPECT_EQ(GZX_GetCallbackListLength(), 1);
  int n = 0;
  GZX_GetMessageListLength(&n);
  EXPECT_EQ(n, 1);  // the callback's own window
  EXPECT_EQ(GZX_RemoveCallback(reinterpret_cast<GZX_CallbackFunction>(&MessageId)), 6);
  EXPECT_EQ(GZX_RemoveCallback(nullptr), 6);
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 5);
  EXPECT_EQ(GZX_GetCallbackListLength(), 0);
  EXPECT_FALSE(OwnProcessListed());
}

// What another process distributes reaches this process's callback, with
// the parameters split by kind.
TEST_F(Notification, CallbackReceivesEachKindFromAnotherProcess) {
  int user = 0;
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, &user), 1);
  struct Case {
    const char* wparam;
    const char* lparam;
    int kind, sub, p1, p2;
  } cases[] = {
      {"0x20001", "0", 0x02, 1, 0, 0},
      {"0xD0005", "0", 0x0D, 5, 0, 0},
      {"0x150000", "0x3000A", 0x15, 0, 3, 10},
      {"0x190002", "0", 0x19, 2, 0, 0},
      {"0x1C0003", "0x87654321", 0x1C, 3, int(0x87654321u), 0},
      {"0x1D0001", "0x12345678", 0x1D, 1, 0x12345678, 0},
      {"0x1E0000", "70000", 0x1E, 0, 70000, 0},
      {"0x210000", "0x00020001", 0x21, 0, 2, 1},
      {"0x7F0009", "0xFFFEFFFD", 0x7F, 9, 0xFFFE, 0xFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wparam);
    CallbackRecorder::Instance().Clear();
    ASSERT_EQ(RunPeer(std::string("distribute ") + c.wparam + " " + c.lparam + " 1 0"), 0);
    const auto got = CallbackRecorder::Instance().WaitForKind(c.kind, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sub, c.sub);
    EXPECT_EQ(got[0].p1, c.p1);
    EXPECT_EQ(got[0].p2, c.p2);
    EXPECT_EQ(got[0].user, &user);
  }
}

TEST_F(Notification, StatusSetInAnotherProcessReachesTheCallback) {
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  ASSERT_EQ(RunPeer("status 4 1234"), 0);
  const auto got = CallbackRecorder::Instance().WaitForKind(0x15, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].p1, 1234);
  EXPECT_EQ(got[0].p2, 4);
  EXPECT_EQ(gzxdll_statusArray[4], 1234);
}

TEST_F(Notification, ThousandAtOneKilohertzFromAnotherProcessNoneLost) {
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  ASSERT_EQ(RunPeer("distribute 0x20000 0 1000 1000"), 0);
  const auto got = CallbackRecorder::Instance().WaitForKind(0x02, 1000, 20000);
  EXPECT_EQ(got.size(), 1000u);
}

// A process that died holding the named mutex leaves it abandoned; the
// next waiter owns it and notifications go on.
TEST_F(Notification, AbandonedMutexDoesNotStopNotifications) {
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  ASSERT_EQ(RunPeer("hold-mutex-and-exit"), 0);
  EXPECT_EQ(RunPeer("distribute 0x150000 0x10002 1 0"), 0);
  EXPECT_EQ(CallbackRecorder::Instance().WaitForKind(0x15, 1).size(), 1u);
  TestWindows windows;
  const HWND target = windows.Make();
  EXPECT_EQ(GZX_InsertMessageRequest(target, MessageId()), 1);
  EXPECT_EQ(GZX_RemoveMessageRequest(target), 5);
}

TEST_F(Notification, DeadEntryFirstInListDoesNotStopNotifications) {
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  LayeredListBackup backup;
  GZX_SharedSection& s = Section();
  std::memmove(&s.layered[1], &s.layered[0], sizeof(GZX_LayeredEntry) * s.layeredCount);
  s.layered[0] = GZX_LayeredEntry{HandleToLong(TestWindows::Dead()), MessageId()};
  ++s.layeredCount;
  EXPECT_EQ(RunPeer("distribute 0x150000 0x50006 1 0"), 0);
  const auto got = CallbackRecorder::Instance().WaitForKind(0x15, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].p1, 5);
}

// Thirty entries of processes that are gone: a new buffering window takes
// the place of a dead one.
TEST_F(Notification, FullListOfDeadEntriesMakesRoom) {
  LayeredListBackup backup;
  GZX_SharedSection& s = Section();
  for (auto& e : s.layered) e = GZX_LayeredEntry{HandleToLong(TestWindows::Dead()), MessageId()};
  s.layeredCount = 30;
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  EXPECT_TRUE(OwnProcessListed());
  EXPECT_EQ(RunPeer("distribute 0x150000 0x70008 1 0"), 0);
  EXPECT_EQ(CallbackRecorder::Instance().WaitForKind(0x15, 1).size(), 1u);
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 5);
}

// Thirty living processes listed: this one's buffering thread cannot join.
TEST_F(Notification, FullListOfLivingEntriesRefusesTheThirtyFirst) {
  LayeredListBackup backup;
  TestWindows windows;
  GZX_SharedSection& s = Section();
  for (auto& e : s.layered) e = GZX_LayeredEntry{HandleToLong(windows.Make()), MessageId()};
  s.layeredCount = 30;
  const HWND target = windows.Make();
  EXPECT_EQ(GZX_InsertMessageRequest(target, MessageId()), 4);
  EXPECT_EQ(GZX_RemoveMessageRequest(target), 5);  // the target had stayed listed
  // A count that is out of range reads as the full list.
  s.layeredCount = 1000;
  EXPECT_EQ(GZX_GetLayeredAppCallbackListLength(), 30);
}

// Whatever message id an entry carries, only "GZX_message" is posted.
TEST_F(Notification, DistributePostsOnlyTheRegisteredMessage) {
  LayeredListBackup backup;
  TestWindows windows;
  GZX_SharedSection& s = Section();
  const HWND w = windows.Make();
  s.layered[0] = GZX_LayeredEntry{HandleToLong(w), WM_CLOSE};
  s.layeredCount = 1;
  TestWindows::Seen().clear();
  EXPECT_EQ(GZX_DistributeMessages(0x150000, 0), 1);
  TestWindows::Pump(100);
  ASSERT_EQ(TestWindows::Seen().size(), 1u);
  EXPECT_EQ(TestWindows::Seen()[0], MessageId());
  // A negative count is reset and refused, as is a list that cannot be read.
  s.layeredCount = -3;
  EXPECT_EQ(GZX_DistributeMessages(0x150000, 0), 1);
  EXPECT_EQ(GZX_GetLayeredAppCallbackListLength(), 0);
}

TEST_F(Notification, PostCountGrowsWithEveryDistribute) {
  int before = 0, after = 0;
  GZX_GetMessagePostCount(&before);
  GZX_DistributeMessages(0x7E0000, 0);
  ASSERT_EQ(RunPeer("distribute 0x7E0000 0 3 0"), 0);
  GZX_GetMessagePostCount(&after);
  EXPECT_EQ(after - before, 4);
}

// The thread of this process's buffering window, opened to see how it ends.
HANDLE OpenOwnBufferingThread() {
  for (const GZX_LayeredEntry& e : LayeredEntries()) {
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(static_cast<HWND>(LongToHandle(e.hwnd)), &pid);
    if (pid == GetCurrentProcessId()) return OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, tid);
  }
  return nullptr;
}

// Removing the last target stops the buffering thread while notifications
// stream in: the thread ends by itself (it never waits for a lock the
// remover holds) rather than being terminated after the stop's wait.
TEST_F(Notification, LastTargetLeavesCleanlyWhileNotificationsStream) {
  ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
  gzxtest::PeerProcess writer("distribute 0x20000 0 4000 1000");
  CallbackRecorder::Instance().WaitForKind(0x02, 200);
  const HANDLE buffering = OpenOwnBufferingThread();
  ASSERT_NE(buffering, nullptr);
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 5);
  ASSERT_EQ(WaitForSingleObject(buffering, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 99;
  GetExitCodeThread(buffering, &exitCode);
  CloseHandle(buffering);
  EXPECT_EQ(exitCode, 0u) << "terminated instead of ending by itself";
  EXPECT_FALSE(OwnProcessListed());
  EXPECT_EQ(writer.Wait(), 0);
}

// A callback that removes itself is not waited for by its own thread: the
// removal takes effect at once and the thread ends after the call returns.
// The peer process checks the details; its deadline only catches a hang.
TEST_F(Notification, CallbackRemovesItselfAndTheListGoesOn) {
  EXPECT_EQ(RunPeer("self-removing-callback", 180000), 0);
  int user = 0;
  EXPECT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, &user), 1);
  EXPECT_EQ(GZX_RemoveCallback(&CallbackRecorder::Callback), 5);
}

// A callback that does not return while it holds one of the library's locks
// is not terminated when it is removed (that would leave the lock owned for
// ever): it is left to end by itself once it lets go.
TEST_F(Notification, CallbackInsideALockIsNotTerminated) {
  EXPECT_EQ(RunPeer("remove-callback-holding-a-lock", 180000), 0);
}

DWORD WINAPI HungWindowThread(void* param) {
  auto* ready = static_cast<HANDLE*>(param);
  const HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  GZX_InsertMessageRequest(w, MessageId());
  SetEvent(ready[0]);
  WaitForSingleObject(ready[1], INFINITE);  // never pumps meanwhile
  DestroyWindow(w);
  return 0;
}

TEST_F(Notification, ProbeRemovesTheTargetThatDoesNotAnswer) {
  TestWindows windows;
  const HWND alive = windows.Make();
  ASSERT_EQ(GZX_InsertMessageRequest(alive, MessageId()), 1);
  HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  const HANDLE thread = CreateThread(nullptr, 0, &HungWindowThread, events, 0, nullptr);
  WaitForSingleObject(events[0], 10000);
  // The test thread answers its own windows' sent messages while it waits.
  EXPECT_EQ(GZX_RemoveNonRespondingMessageTargets(), 1);
  int n = 0;
  GZX_GetMessageListLength(&n);
  EXPECT_EQ(n, 1);
  SetEvent(events[1]);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
  EXPECT_EQ(GZX_RemoveMessageRequest(alive), 5);
}

}  // namespace
