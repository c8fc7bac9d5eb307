// What MATLAB reads from our MEX modules before it calls them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MexHost.h"

namespace {

struct Library {
  explicit Library(const std::wstring& name)
      : module(LoadLibraryExW((mexhost::program_folder() + L"\\" + name).c_str(), nullptr,
                              LOAD_WITH_ALTERED_SEARCH_PATH)) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE module;
};

using ApiVersion = void (*)(unsigned int*, unsigned int*);

// A 64-bit MATLAB asks which API a module targets; R2017b's is the one whose
// _730 functions the modules bind. 32-bit MATLAB never asks.
TEST(MexModules, SayWhichApiTheyWereBuiltFor) {
#if defined(_WIN64)
  const wchar_t* modules[] = {L"stimgate.mexw64", L"dxprobe.mexw64"};
#else
  const wchar_t* modules[] = {L"stimgate.mexw32", L"dxprobe.mexw32"};
#endif
  for (const wchar_t* name : modules) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    Library library(name);
    ASSERT_NE(library.module, nullptr);
    EXPECT_NE(GetProcAddress(library.module, "mexFunction"), nullptr);
    auto version = reinterpret_cast<ApiVersion>(GetProcAddress(library.module, "mexfilerequiredapiversion"));
#if defined(_WIN64)
    ASSERT_NE(version, nullptr);
    unsigned int built_by = 0, target = 0;
    version(&built_by, &target);
    EXPECT_EQ(built_by, 0x2017bu);
    EXPECT_EQ(target, 0x07300000u);
#else
    EXPECT_EQ(version, nullptr);
#endif
  }
}

}  // namespace
