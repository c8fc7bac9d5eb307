// Holds the window station's desktop open for a whole test run.
//
// The first program of a run that creates a window starts the desktop's
// process, which then lives on for a while after that program ends. Started
// from a test, it would keep the test's output pipes open and the test would
// seem to last as long as the desktop. Started here, with nothing of a test
// to inherit, it serves every test of the run and ends with the run.
//
// Usage: desktop_keeper.exe <ready file>. Creates the ready file once its
// window exists, then waits for messages until it is ended.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  HWND window = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    std::fprintf(stderr, "desktop_keeper: CreateWindowEx failed (%lu)\n", GetLastError());
    return 1;
  }
  if (argc > 1) {
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "desktop_keeper: cannot create %s (%lu)\n", argv[1], GetLastError());
      return 1;
    }
    CloseHandle(ready);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
