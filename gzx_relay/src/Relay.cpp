// Start-up and shut-down of the library in each process, and the one-time
// set-up of the shared section.
#include "Relay.h"

#include <cstring>

#include "Locks.h"
#include "Notification.h"
#include "Rings.h"
#include "Texts.h"

namespace gzx {
namespace {

// Every holder of the mutex keeps it for microseconds; the bound only keeps
// a loader from waiting for ever inside its attach.
constexpr DWORD kSetUpWaitMs = 2000;

HINSTANCE g_module = nullptr;
UINT g_messageId = 0;

void DebugBox(const char* text) {
  if (Shared().debugFlag) ShowBox(GetFocus(), text, text::kRelayCaption, MB_SYSTEMMODAL);
}

void SetUpSharedSection() {
  GZX_SharedSection& s = Shared();
  InitialiseEyeRecord(s.eye[0], 0);
  InitialiseEyeRecord(s.eye[1], 1);
  s.head = GZX_HeadPositionAngleRecord{};
  s.binocular = GZX_BinocularDataRecord{};
  char folder[sizeof s.homeFolder] = {};
  if (GetCurrentDirectoryA(sizeof folder, folder) >= sizeof folder) folder[0] = '\0';
  std::memcpy(s.homeFolder, folder, sizeof folder);
  GZX_GetPrecisionDeltaTime(nullptr, 0);
  s.control0 = s.control1 = s.control6 = s.control7 = 0;
  StoreShared(s.control2, 0.0);
  StoreShared(s.control3, 0.0);
  StoreShared(s.control4, 0.0);
  StoreShared(s.control5, 0.0);
  for (auto& e : s.layered) e = GZX_LayeredEntry{};
  for (auto& eye : s.calPoints)
    for (auto& p : eye) p = GZX_RealPoint{};
  s.calEvent = GZX_CalibrationEventRecord{};
}

// Exactly one process sets the section up, under the mutex of the
// layered-application list (which the set-up clears): two processes
// attaching together would otherwise both run it, and the second would wipe
// what the first had written meanwhile. The flag reads 2 while a set-up
// runs; a process that dies in the middle leaves it so, with the mutex
// abandoned, and the next process to attach does the set-up over.
void SetUpSharedSectionOnce() {
  int32_t* flag = &Shared().initialised;
  NamedMutexHold hold(LayeredListMutex(), kSetUpWaitMs);
  if (hold.owned()) {
    if (__atomic_load_n(flag, __ATOMIC_ACQUIRE) == 1) return;
    __atomic_store_n(flag, 2, __ATOMIC_RELEASE);
    SetUpSharedSection();
    __atomic_store_n(flag, 1, __ATOMIC_RELEASE);
    return;
  }
  // Without the mutex (it could not be made, or a living process keeps it
  // far longer than anyone should), only a section nobody has begun to set
  // up is set up here.
  int32_t expected = 0;
  if (__atomic_compare_exchange_n(flag, &expected, 2, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    SetUpSharedSection();
    __atomic_store_n(flag, 1, __ATOMIC_RELEASE);
  }
}

void ProcessAttach(HINSTANCE module) {
  g_module = module;
  DebugBox(text::kProcessAttach);
  g_messageId = RegisterWindowMessageA(text::kMessageName);
  RegisterWindowClasses();
  SetUpSharedSectionOnce();
}

void ProcessDetach(bool processEnding) {
  DebugBox(text::kProcessDetach);
  if (processEnding) {
    ReleaseRingsAtExit();
    return;
  }
  FreeAllRings();
  // Every thread of ours holds a reference on the module, so on FreeLibrary
  // no window of these classes is left and the classes can go (a later load
  // would otherwise find them registered with a stale window procedure).
  UnregisterWindowClasses();
}

}  // namespace

HINSTANCE Module() { return g_module; }
UINT MessageId() { return g_messageId; }

int ShowBox(HWND owner, const char* text, const char* caption, UINT type) {
  return MessageBoxA(owner, text, caption, type);
}

void InitialiseEyeRecord(GZX_EyeDataRecord& record, int eyeIndex) {
  record = GZX_EyeDataRecord{};
  for (int i = 1; i < 100; ++i) {
    record.roiHitList[i] = -9999;
    record.roiEventList[i] = -9999;
  }
  record.eyeIndex = eyeIndex;
}

}  // namespace gzx

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      gzx::ProcessAttach(module);
      break;
    case DLL_PROCESS_DETACH:
      gzx::ProcessDetach(reserved != nullptr);
      break;
    case DLL_THREAD_ATTACH:
      gzx::DebugBox(gzx::text::kThreadAttach);
      break;
    case DLL_THREAD_DETACH:
      gzx::DebugBox(gzx::text::kThreadDetach);
      break;
  }
  return TRUE;
}
