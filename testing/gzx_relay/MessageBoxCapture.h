// Catches the message boxes of a module in this process (GZX_Relay unless
// told otherwise): the module's import of MessageBoxA is pointed at a
// recorder for the capture's life, so tests read the exact texts and nothing
// waits for a click.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace gzxtest {

struct CapturedBox {
  std::string text;
  std::string caption;
  UINT type;
};

class MessageBoxCapture {
 public:
  MessageBoxCapture();
  // Any module that imports MessageBoxA, e.g. GetModuleHandle(nullptr) for
  // code linked into the test program itself.
  explicit MessageBoxCapture(HMODULE module);
  ~MessageBoxCapture();
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

  // The boxes shown since the last call, oldest first.
  std::vector<CapturedBox> Take();

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

// The library file name of this build (GZX_Relay_64.dll or GZX_Relay_32.dll).
const char* RelayDllName();

}  // namespace gzxtest
