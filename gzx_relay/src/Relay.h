// What the parts of GZX_Relay share inside one process.
#pragma once

#define GZX_RELAY_BUILD
#include "GZX_Relay.h"

#include <cstdint>

extern "C" GZX_SharedSection g_shared;

namespace gzx {

inline GZX_SharedSection& Shared() { return g_shared; }

// Window handles live in the shared section as 32-bit values in both builds.
inline HWND ToHwnd(int32_t v) { return static_cast<HWND>(LongToHandle(v)); }
inline int32_t FromHwnd(HWND h) { return HandleToLong(h); }

// Every box the library shows goes through here, so that there is exactly
// one call to MessageBoxA in the image.
int ShowBox(HWND owner, const char* text, const char* caption, UINT type);

// Eye 1 selects eye B; every other value selects eye A.
inline GZX_EyeDataRecord& Eye(int eye) { return g_shared.eye[eye == 1 ? 1 : 0]; }

// A shared count that any process can scribble on, read back within 0..max.
inline int ClampCount(int32_t value, int max) { return value < 0 ? 0 : (value > max ? max : value); }

// Truncated toward zero into an int. Values beyond an int saturate and NaN
// gives 0: a plain conversion of those has no defined result, and the
// values come from callers and from the shared section, which any process
// can write.
inline int32_t SaturatedInt(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Doubles and 64-bit words reach the shared section in single 64-bit moves,
// also in the 32-bit build, so a reader never sees half of an update.
inline void StoreShared(double& field, double value) { __atomic_store(&field, &value, __ATOMIC_RELAXED); }
inline void StoreShared(uint64_t& field, uint64_t value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }
inline double LoadShared(const double& field) {
  double v;
  __atomic_load(&field, &v, __ATOMIC_RELAXED);
  return v;
}

HINSTANCE Module();
UINT MessageId();  // the id of "GZX_message" in this process

// Set-up of the shared section, run by exactly one process (Relay.cpp).
void InitialiseEyeRecord(GZX_EyeDataRecord& record, int eyeIndex);

}  // namespace gzx
