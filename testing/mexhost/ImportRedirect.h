// Points one import of a loaded module at a function of the test's for the
// redirect's life, so a test can make a platform call of the module fail
// or answer differently (e.g. the gateway's Direct3DCreate9).
#pragma once

#include <windows.h>

namespace mexhost {

class ImportRedirect {
 public:
  // Throws when the module does not import that function by name.
  ImportRedirect(HMODULE module, const char* dll, const char* function, void* replacement);
  ~ImportRedirect();
  ImportRedirect(const ImportRedirect&) = delete;
  ImportRedirect& operator=(const ImportRedirect&) = delete;

  // The function the import pointed at before.
  void* original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace mexhost
