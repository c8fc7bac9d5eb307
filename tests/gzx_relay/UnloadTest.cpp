// The library's threads keep it loaded: a FreeLibrary while a callback is
// registered must not unmap the code those threads run. This program does
// not import the library, so its loads and frees are the only references.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "GZX_Relay.h"

namespace {

const char* kDll = GZX_RELAY_DLL;

using InsertCallbackFn = int (*)(GZX_CallbackFunction, void*);
using RemoveCallbackFn = int (*)(GZX_CallbackFunction);
using DistributeFn = int (*)(WPARAM, LPARAM);

std::atomic<int> g_calls{0};
int __cdecl Count(int, int, int, int, void*) { return ++g_calls; }

template <typename F>
F Get(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

bool WaitUnloaded(DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetModuleHandleA(kDll)) {
    if (GetTickCount64() > end) return false;
    Sleep(10);
  }
  return true;
}

TEST(Unload, ThreadsKeepTheLibraryUntilTheyEnd) {
  for (int round = 0; round < 2; ++round) {  // the second load registers its classes anew
    SCOPED_TRACE(round);
    HMODULE m = LoadLibraryA(kDll);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Get<InsertCallbackFn>(m, "GZX_InsertCallback")(&Count, nullptr), 1);
    ASSERT_TRUE(FreeLibrary(m));
    // Still mapped: the callback's thread and the buffering thread hold it.
    // (Calls into it need a reference of their own again.)
    m = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(0, kDll, &m));
    g_calls = 0;
    EXPECT_EQ(Get<DistributeFn>(m, "GZX_DistributeMessages")(0x150000, 0), 1);
    for (int i = 0; i < 500 && g_calls == 0; ++i) Sleep(10);
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(Get<RemoveCallbackFn>(m, "GZX_RemoveCallback")(&Count), 5);
    ASSERT_TRUE(FreeLibrary(m));
    // The last thread to end frees the library.
    EXPECT_TRUE(WaitUnloaded(10000));
  }
}

}  // namespace
