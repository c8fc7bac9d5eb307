// Our modules share one C++ runtime that ships under private names
// (stgstdc++-6.dll and its two companions). This program plays a MATLAB
// session in which another MEX file already loaded the cross toolchain's
// runtime under its public names: ours must still bind their own copy, and
// an exception must still cross from acqcore into the gateway. On 32-bit
// the catch also needs the gateway's frames registered with our unwinder,
// which a module looks up by name when it loads.
#include "GatewaySession.h"
#include "MexHost.h"

#include <windows.h>

#include <imagehlp.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace mexhost;

namespace {

// In the order they depend on each other.
#if defined(_WIN64)
const wchar_t* const kPrivateRuntime[] = {L"stgwinpthread-1.dll", L"stggcc_s_seh-1.dll", L"stgstdc++-6.dll"};
// The gateway, acqcore and the fake plug-in (which acqcore loads).
const wchar_t* const kOurModules[] = {L"stimgate.mexw64", L"acqcore_x64.dll", L"acqni_x64.dll"};
#else
const wchar_t* const kPrivateRuntime[] = {L"stgwinpthread-1.dll", L"stggcc_s_dw2-1.dll", L"stgstdc++-6.dll"};
const wchar_t* const kOurModules[] = {L"stimgate.mexw32", L"acqcore_x86.dll", L"acqni_x86.dll"};
#endif

// The build rewrites every whole runtime name in the modules it links, this
// program's included, so the public names are put together at run time.
std::wstring public_name(const wchar_t* private_name) { return L"lib" + std::wstring(private_name + 3); }

bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring path_of(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), DWORD(path.size())));
  return path;
}

// The file name of a module loaded from this program's folder, else empty.
std::wstring name_in_our_folder(HMODULE module) {
  const std::wstring folder = program_folder() + L"\\";
  const std::wstring path = path_of(module);
  if (path.size() <= folder.size() || !same_name(path.substr(0, folder.size()), folder)) return L"";
  const std::wstring name = path.substr(folder.size());
  return name.find(L'\\') == std::wstring::npos ? name : L"";
}

bool contains(HMODULE module, const void* address) {
  auto* base = reinterpret_cast<const unsigned char*>(module);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  auto* at = static_cast<const unsigned char*>(address);
  return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

// One DLL a module imports: its name and where the loader bound each entry.
struct Import {
  std::wstring dll;
  std::vector<const void*> bound;
};

std::vector<Import> imports_of(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<Import> imports;
  if (!dir.VirtualAddress) return imports;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    const std::string dll = reinterpret_cast<char*>(base + d->Name);
    Import import{std::wstring(dll.begin(), dll.end()), {}};
    for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); slot->u1.Function; ++slot)
      import.bound.push_back(reinterpret_cast<const void*>(slot->u1.Function));
    imports.push_back(import);
  }
  return imports;
}

std::vector<HMODULE> process_modules() {
  std::vector<HMODULE> all(1024);
  DWORD needed = 0;
  if (!EnumProcessModules(GetCurrentProcess(), all.data(), DWORD(all.size() * sizeof(HMODULE)), &needed)) return {};
  all.resize(std::min<size_t>(all.size(), needed / sizeof(HMODULE)));
  return all;
}

TEST(PrivateRuntime, OurModulesBindTheirOwnBesideThePublicOne) {
  // What another MEX file of the session left in the process.
  const std::wstring public_folder = program_folder() + L"\\public-runtime\\";
  for (const wchar_t* dll : kPrivateRuntime)
    ASSERT_NE(LoadLibraryExW((public_folder + public_name(dll)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH),
              nullptr)
        << public_name(dll) << " (error " << GetLastError() << ")";

  MexModule module(gatewayfake::module_name());
  // The manager in acqcore throws; the gateway catches and raises the error.
  CallResult r = module.call(1, {D(20), D(2), S("NIDAQ")});
  EXPECT_TRUE(r.escaped.empty()) << r.escaped;
  ASSERT_TRUE(r.error) << "the call succeeded";
  EXPECT_EQ(r.error->kind, MexCallAborted::ErrorFunction);
  EXPECT_EQ(r.error_text(), "Failure to find the requested data acquisition adaptor: NIDAQ");

  // Both runtimes are in the process, ours from our folder.
  for (const wchar_t* dll : kPrivateRuntime) {
    HMODULE theirs = GetModuleHandleW(public_name(dll).c_str());
    HMODULE ours = GetModuleHandleW(dll);
    EXPECT_NE(theirs, nullptr) << public_name(dll);
    ASSERT_NE(ours, nullptr) << dll;
    EXPECT_NE(theirs, ours);
    EXPECT_TRUE(same_name(name_in_our_folder(ours), dll)) << path_of(ours);
  }

  // Every module from our folder imports the runtime under its private
  // names only, each import bound into our copy.
  std::set<std::wstring> checked;
  for (HMODULE m : process_modules()) {
    const std::wstring name = name_in_our_folder(m);
    if (name.empty()) continue;
    for (const Import& import : imports_of(m)) {
      for (const wchar_t* dll : kPrivateRuntime) {
        EXPECT_FALSE(same_name(import.dll, public_name(dll))) << name << " imports " << public_name(dll);
        if (!same_name(import.dll, dll)) continue;
        checked.insert(name);
        HMODULE runtime = GetModuleHandleW(dll);
        for (const void* entry : import.bound)
          EXPECT_TRUE(contains(runtime, entry)) << name << ": an import from " << dll << " is bound elsewhere";
      }
    }
  }
  for (const wchar_t* expected : kOurModules)
    EXPECT_TRUE(std::any_of(checked.begin(), checked.end(), [&](const std::wstring& n) { return same_name(n, expected); }))
        << expected << " was not loaded from this folder, or imports no runtime";
}

// The files that the build rewrites after the linker (the runtime copies
// under their new names, every module pointed at them) carry the checksum
// of their new contents, as Windows computes it.
TEST(PrivateRuntime, RewrittenFilesKeepAValidChecksum) {
  std::vector<std::wstring> files = {path_of(nullptr)};
  for (const wchar_t* dll : kOurModules) files.push_back(program_folder() + L"\\" + dll);
  for (const wchar_t* dll : kPrivateRuntime) files.push_back(program_folder() + L"\\" + dll);
  for (const std::wstring& name : files) {
    DWORD stored = 0, computed = 0;
    ASSERT_EQ(MapFileAndCheckSumW(name.c_str(), &stored, &computed), DWORD(CHECKSUM_SUCCESS)) << name;
    EXPECT_EQ(stored, computed) << name;
  }
}

}  // namespace
