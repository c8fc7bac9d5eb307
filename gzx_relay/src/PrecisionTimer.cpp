// The precision timer: one frequency and one base time in the shared
// section, so that every process measures from the same origin.
#include "Relay.h"
#include "Texts.h"

using namespace gzx;

namespace {

constexpr int kAbsolute = 2;
constexpr int kStoreBase = 1;

void ShowLastError() {
  char* message = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, GetLastError(), 0, reinterpret_cast<char*>(&message), 0, nullptr);
  ShowBox(GetFocus(), message ? message : "", text::kTimerErrorCaption, MB_ICONINFORMATION);
  if (message) LocalFree(message);
}

}  // namespace

extern "C" double GZX_GetPrecisionDeltaTime(double* base, int flags) {
  GZX_SharedSection& s = Shared();
  if (s.timerFailed) return -3.0;
  LARGE_INTEGER counter;
  if (!__atomic_load_n(&s.timerNeedsInit, __ATOMIC_ACQUIRE)) {
    QueryPerformanceCounter(&counter);
    const double t = static_cast<double>(counter.QuadPart) / LoadShared(s.timerFrequency);
    double result;
    if (flags & kAbsolute)
      result = t;
    else if (base)
      result = t - *base;
    else
      result = t - LoadShared(s.timerBase);
    if ((flags & kStoreBase) && base) *base = t;
    return result;
  }
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) {
    ShowLastError();
    s.timerFailed = 1;
    return -3.0;
  }
  StoreShared(s.timerFrequency, static_cast<double>(frequency.QuadPart));
  QueryPerformanceCounter(&counter);
  const double t = static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
  // The base goes in first: a process that finds the timer initialised
  // measures from it, never from the 0 it replaces.
  StoreShared(s.timerBase, t);
  __atomic_store_n(&s.timerNeedsInit, 0, __ATOMIC_RELEASE);
  if ((flags & kStoreBase) && base) *base = t;
  return -4.0;
}

extern "C" int GZX_IsPrecisionDeltaTimeAvailableQ(void) {
  if (GZX_GetPrecisionDeltaTime(nullptr, 0) == -3.0) {
    ShowBox(nullptr, text::kTimerUnavailable, text::kTimerUnavailableCaption, MB_ICONWARNING);
    return 0;
  }
  return 1;
}
