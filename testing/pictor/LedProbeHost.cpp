// A host that does not link acqcore, like MATLAB: it loads the LED probe
// library (argument: its full path, any length) with its folder searched
// first for what it imports, so acqcore comes from beside the probe.
// Exit code: 0 the engine loaded the LED driver, 1 it did not, 2 no engine,
// 3 the probe did not load, 4 the engine changed the host's error mode.
// With a second argument "create" it asks for an LED object instead:
// 5 refused with the text asking for the driver, 6 anything else.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 3;
  const UINT hostMode = SEM_NOGPFAULTERRORBOX;
  SetErrorMode(hostMode);
  std::wstring probe = std::wstring(L"\\\\?\\") + argv[1];
  HMODULE module = LoadLibraryExW(probe.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    std::printf("cannot load the LED probe (%lu)\n", GetLastError());
    return 3;
  }
  if (argc > 2 && std::wstring(argv[2]) == L"create") {
    auto refused = reinterpret_cast<int (*)()>(GetProcAddress(module, "PictorLedCreateRefused"));
    const int result = refused ? refused() : -1;
    FreeLibrary(module);
    std::printf("LED object %s\n", result == 1 ? "refused" : "not refused as expected");
    return result == 1 ? 5 : 6;
  }
  auto loaded = reinterpret_cast<int (*)()>(GetProcAddress(module, "PictorLedLibraryLoaded"));
  const int result = loaded ? loaded() : -1;
  const UINT mode = GetErrorMode();
  FreeLibrary(module);
  if (mode != hostMode) {
    std::printf("the error mode is 0x%x after the engine, not 0x%x\n", mode, hostMode);
    return 4;
  }
  std::printf("LED driver %s\n", result == 1 ? "loaded" : result == 0 ? "not loaded" : "(no engine)");
  return result == 1 ? 0 : result == 0 ? 1 : 2;
}
