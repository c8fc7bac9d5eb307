// gzx_peer.exe: the second process of the GZX_Relay tests. It loads the same
// library file as the test and does one thing, named by its first argument;
// its exit code is the result (0 for success).
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "GZX_Relay.h"

namespace {

int WriteGaze(char** a) {
  GZX_SetGazePoint2(std::atoi(a[0]), GZX_RealPoint{float(std::atof(a[1])), float(std::atof(a[2]))});
  return 0;
}

int ExpectGaze(char** a) {
  GZX_RealPoint p{};
  GZX_GetGazePoint2(std::atoi(a[0]), &p);
  return p.x == float(std::atof(a[1])) && p.y == float(std::atof(a[2])) ? 0 : 1;
}

// Paced by the precision counter; a busy wait for the last stretch keeps
// the rate steady at 1-2 kHz where Sleep(1) alone would not.
int Distribute(char** a) {
  const WPARAM w = std::strtoul(a[0], nullptr, 0);
  const LPARAM l = static_cast<LPARAM>(std::strtoul(a[1], nullptr, 0));
  const int count = std::atoi(a[2]);
  const double period = std::atof(a[3]) * 1e-6;
  const bool stamp = l == static_cast<LPARAM>(0xFFFFFFFFul);  // send the counter's low word
  LARGE_INTEGER f, start, now;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&start);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const double due = i * period;
    for (;;) {
      QueryPerformanceCounter(&now);
      const double t = double(now.QuadPart - start.QuadPart) / double(f.QuadPart);
      if (t >= due) break;
      if (due - t > 0.002) Sleep(1);
    }
    QueryPerformanceCounter(&now);
    const LPARAM value = stamp ? static_cast<LPARAM>(static_cast<uint32_t>(now.QuadPart)) : l;
    if (GZX_DistributeMessages(w, value) != 1) ++failures;
  }
  return failures;
}

int Status(char** a) { return GZX_SetStatus_PRIVATE(std::atoi(a[0]), std::atoi(a[1])) == std::atoi(a[1]) ? 0 : 1; }

int HoldMutexAndExit(char**) {
  const HANDLE m = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, "GZX_BufferingThreadNamedMutex");
  if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 2;
  ExitProcess(0);  // dies holding it: the mutex is left abandoned
}

// Found through the export table, so the compiler does not take it for a
// pointer into the 100 rectangles only.
GZX_SharedSection& Section() {
  HMODULE relay = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&GZX_DebugSDK), &relay);
  auto* roi = reinterpret_cast<unsigned char*>(GetProcAddress(relay, "gzxdll_roiArray"));
  return *reinterpret_cast<GZX_SharedSection*>(roi - 640);
}

// As a process that dies halfway through setting the shared section up: it
// holds the mutex that guards the set-up, marks the set-up as begun and
// ends without finishing it.
int DieSettingUp(char**) {
  const HANDLE m = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, "GZX_BufferingThreadNamedMutex");
  if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 2;
  __atomic_store_n(&Section().initialised, 2, __ATOMIC_RELEASE);
  ExitProcess(0);
}

// Polls until `done` holds; false when it still does not after a minute,
// which only a hang explains.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

std::atomic<int> g_selfCalls{0};
std::atomic<int> g_selfRemoval{0};

int __cdecl SelfRemovingCallback(int kind, int, int, int, void*) {
  if (kind != 0x7D) return 0;
  if (g_selfCalls.fetch_add(1) == 0) g_selfRemoval = GZX_RemoveCallback(&SelfRemovingCallback);
  return 0;
}

// A callback removes itself from inside its own call; afterwards the
// callback list still works and the callback is called no more. A hang here
// is caught by the test's deadline on this process.
int SelfRemovingCallbackRun(char**) {
  if (GZX_InsertCallback(&SelfRemovingCallback, nullptr) != 1) return 2;
  if (GZX_DistributeMessages(0x7D0000, 0) != 1) return 3;
  if (!Eventually([] { return g_selfRemoval.load() != 0; })) return 4;
  if (g_selfRemoval != 5) return 5;
  if (GZX_GetCallbackListLength() != 0) return 6;
  // The removed callback's window leaves the message targets by itself.
  if (!Eventually([] {
        int n = -1;
        GZX_GetMessageListLength(&n);
        return n == 0;
      }))
    return 7;
  if (GZX_InsertCallback(&SelfRemovingCallback, nullptr) != 1) return 8;
  if (GZX_DistributeMessages(0x7D0000, 0) != 1) return 9;
  if (!Eventually([] { return g_selfCalls.load() >= 2; })) return 10;
  if (GZX_RemoveCallback(&SelfRemovingCallback) != 5) return 11;
  return g_selfCalls == 2 ? 0 : 12;
}

HANDLE g_lockHeld = nullptr;
HANDLE g_mayRelease = nullptr;
std::atomic<int> g_lockResult{1};

int __cdecl LockHoldingCallback(int kind, int, int, int, void*) {
  if (kind != 0x7C) return 0;
  char* pixels = nullptr;
  int width = 0, height = 0;
  g_lockResult = GZX_LOCK_RealtimeImageBuffer(0, -1, &pixels, &width, &height);
  SetEvent(g_lockHeld);
  WaitForSingleObject(g_mayRelease, INFINITE);
  if (g_lockResult == 0) GZX_RELEASE_RealtimeImageBuffer();
  return 0;
}

// A callback stuck while it holds the rings' lock is removed: its thread
// must not be terminated with the lock owned, or every later ring call of
// the process would wait for ever (the test's deadline on this process
// catches that).
int RemoveCallbackHoldingALock(char**) {
  g_lockHeld = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_mayRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  GZX_InitializeSDK_Function(24, 696, 72, 60, 295.111f);
  if (GZX_SetRealtimeBufferSize(0x10, 2) != 0) return 2;
  GZX_EnableRealtimeBuffering(1);
  const char pixels[16] = {};
  GZX_SetImageBufferData(0, 2, 2, pixels);
  if (GZX_InsertCallback(&LockHoldingCallback, nullptr) != 1) return 3;
  GZX_DistributeMessages(0x190000, 1);  // buffer the image
  GZX_DistributeMessages(0x20000, 2);   // and close its frame
  GZX_DistributeMessages(0x7C0000, 0);
  if (WaitForSingleObject(g_lockHeld, 60000) != WAIT_OBJECT_0) return 4;
  if (g_lockResult != 0) return 5;
  if (GZX_RemoveCallback(&LockHoldingCallback) != 5) return 6;
  SetEvent(g_mayRelease);
  GZX_GetRealtimeBufferIndex();
  if (!Eventually([] {
        int n = -1;
        GZX_GetMessageListLength(&n);
        return n == 0;
      }))
    return 7;
  return GZX_SetRealtimeBufferSize(0x10, 0) == 0 ? 0 : 8;
}

UINT g_messageId = 0;
std::string g_log;

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == g_messageId && w == (GZX_MSG_Command << 16)) {
    char command[1024];
    GZX_RetrieveCommand(command);
    std::ofstream(g_log, std::ios::app) << command << '\n';
    return 1;
  }
  return DefWindowProcA(window, message, w, l);
}

// A command target window in this process; "hang" stops pumping messages.
int CommandTarget(char** a) {
  const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, a[0]);
  const HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, a[1]);
  g_log = a[2];
  const bool hang = std::strcmp(a[3], "hang") == 0;
  if (!ready || !quit) return 2;
  g_messageId = RegisterWindowMessageA("GZX_message");
  WNDCLASSA wc{};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "gzx_peer_target";
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
  GZX_SetCommandTargetWindow(window);
  SetEvent(ready);
  if (hang) {
    WaitForSingleObject(quit, INFINITE);
    return 0;
  }
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &quit, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  GZX_SetCommandTargetWindow(nullptr);
  DestroyWindow(window);
  return 0;
}

int SendCommands(char** a) {
  const int count = std::atoi(a[0]);
  int failures = 0;
  for (int i = 0; i < count; ++i)
    if (GZX_SendCommand("%s %d", a[1], i) != 0) ++failures;
  return failures;
}

int Timer(char**) {
  const double t = GZX_GetPrecisionDeltaTime(nullptr, 0);
  return t >= 0.0 ? 0 : 1;
}

int Record(char** a) {
  std::ofstream(a[0]) << GetCommandLineA();
  return 0;
}

std::string g_callbackLog;

int __cdecl LogCallback(int kind, int sub, int p1, int p2, void*) {
  std::ofstream(g_callbackLog, std::ios::app) << kind << ' ' << sub << ' ' << p1 << ' ' << p2 << std::endl;
  return 0;
}

// A callback of this process writes one line "kind sub p1 p2" per
// notification to the log, from the ready event until the quit event.
int RecordCallbacks(char** a) {
  const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, a[0]);
  const HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, a[1]);
  g_callbackLog = a[2];
  if (!ready || !quit) return 2;
  if (GZX_InsertCallback(&LogCallback, nullptr) != 1) return 3;
  SetEvent(ready);
  WaitForSingleObject(quit, INFINITE);
  GZX_RemoveCallback(&LogCallback);
  return 0;
}

// As OculantClient started by acqoculant ("<path> -a<address> -p<port> -c
// -m"): writes its command line to the file GZX_PEER_CLIENT_LOG names (if
// any) and, GZX_PEER_CLIENT_DELAY_MS milliseconds after the process was
// created (its loading counts), marks a client as attached to the tracker
// (status item 10 = 3).
int ClientRole() {
  char log[MAX_PATH] = "";
  if (GetEnvironmentVariableA("GZX_PEER_CLIENT_LOG", log, sizeof log) > 0) std::ofstream(log) << GetCommandLineA();
  char delay[32] = "0";
  GetEnvironmentVariableA("GZX_PEER_CLIENT_DELAY_MS", delay, sizeof delay);
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) { return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  const int64_t elapsedMs = (ticks(now) - ticks(created)) / 10000;
  const int64_t remainingMs = std::atoi(delay) - elapsedMs;
  if (remainingMs > 0) Sleep(static_cast<DWORD>(remainingMs));
  return GZX_SetStatus_PRIVATE(GZX_STATUS_DistributorAttached, 3) == 3 ? 0 : 1;
}

struct Command {
  const char* name;
  int arguments;
  int (*run)(char**);
};

constexpr Command kCommands[] = {
    {"write-gaze", 3, WriteGaze},   {"expect-gaze", 3, ExpectGaze},
    {"distribute", 4, Distribute},  {"status", 2, Status},
    {"hold-mutex-and-exit", 0, HoldMutexAndExit},
    {"command-target", 4, CommandTarget},
    {"send-commands", 2, SendCommands},
    {"timer", 0, Timer},            {"record", 1, Record},
    {"die-setting-up", 0, DieSettingUp},
    {"self-removing-callback", 0, SelfRemovingCallbackRun},
    {"remove-callback-holding-a-lock", 0, RemoveCallbackHoldingALock},
    {"record-callbacks", 3, RecordCallbacks},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  if (std::strncmp(argv[1], "-a", 2) == 0) return ClientRole();
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return argc - 2 >= c.arguments ? c.run(argv + 2) : 101;
  return 102;
}
