// gzx_peer.exe: the second process of the GZX_Relay tests. It loads the same
// library file as the test and does one thing, named by its first argument;
// its exit code is the result (0 for success).
#include <windows.h>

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
    {"record-callbacks", 3, RecordCallbacks},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return argc - 2 >= c.arguments ? c.run(argv + 2) : 101;
  return 102;
}
