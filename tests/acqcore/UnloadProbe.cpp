// A host that does not link acqcore: it loads the fake plug-in (which brings
// acqcore in), runs a software-clocked task, lets the plug-in go and checks
// that acqcore goes too, without a crash, even though the clock's thread may
// still be finishing its last pass. Argument: 1 to stop the task before it
// is deleted, 0 to leave the stop to its destructor. Exit code 0 on success.
//
// With the arguments "list <folder> <names>" it loads the plug-in from that
// folder instead (paths past MAX_PATH included) and has it list the
// adaptors of a manager made there; exit code 0 when the adaptors of that
// list that are named in <names> (comma-separated) are exactly those, in
// that order (built-in adaptors vary with the machine).

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int ListFrom(const std::wstring& folder, const std::wstring& expected, const wchar_t* word)
{
    std::wstring plugin = L"\\\\?\\" + folder + L"\\acqni_" + word + L".dll";
    HMODULE module = LoadLibraryExW(plugin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        printf("cannot load the fake plug-in from the long folder (%lu)\n", GetLastError());
        return 3;
    }
    auto list = reinterpret_cast<int (*)(char*, int)>(GetProcAddress(module, "FakeListAdaptors"));
    char names[1024] = "";
    int count = list ? list(names, sizeof(names)) : -1;
    printf("installed: %d (%s)\n", count, names);
    FreeLibrary(module);
    const std::wstring wanted = L"," + expected + L",";
    std::wstring picked;
    std::wstring all(names, names + strlen(names));
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(L',', start);
        std::wstring name = all.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!name.empty() && wanted.find(L"," + name + L",") != std::wstring::npos)
            picked += (picked.empty() ? L"" : L",") + name;
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return count >= 0 && picked == expected ? 0 : 4;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A host of acqcore has COM on its thread, as MATLAB does.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int stopFirst = argc > 1 ? _wtoi(argv[1]) : 1;
#ifdef _WIN64
    const wchar_t* word = L"x64";
#else
    const wchar_t* word = L"x86";
#endif
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring folder(self, n);
    folder = folder.substr(0, folder.rfind(L'\\') + 1);
    const std::wstring plugin = folder + L"acqni_" + word + L".dll";
    const std::wstring acqcore = std::wstring(L"acqcore_") + word + L".dll";
    if (argc > 3 && std::wstring(argv[1]) == L"list")
        return ListFrom(argv[2], argv[3], word);

    if (GetModuleHandleW(acqcore.c_str())) {
        printf("acqcore was loaded before the plug-in\n");
        return 2;
    }
    for (int round = 0; round < 5; ++round) {
        HMODULE module = LoadLibraryExW(plugin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            printf("cannot load the fake plug-in (%lu)\n", GetLastError());
            return 3;
        }
        auto run = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "FakeRunClockedTask"));
        int samples = run ? run(50, stopFirst) : -1;
        if (samples < 20) {
            printf("the clocked task acquired %d samples in 50 ms\n", samples);
            return 4;
        }
        FreeLibrary(module);
        // The tick thread lets go of acqcore as it exits.
        int waited = 0;
        while (GetModuleHandleW(acqcore.c_str()) && waited < 10000) {
            Sleep(5);
            waited += 5;
        }
        if (GetModuleHandleW(acqcore.c_str())) {
            printf("acqcore is still loaded 10 s after the plug-in went\n");
            return 5;
        }
    }
    printf("acqcore unloaded cleanly five times (stop first: %d)\n", stopFirst);
    return 0;
}
