// private_runtime: gives this project's modules a MinGW C++ runtime of their
// own, under names no other module uses.
//
// Windows loads a DLL once per process by name: when MATLAB has already
// loaded another MEX file's libstdc++-6.dll (of another GCC version, say),
// every later module that imports that name gets that copy. The gateway,
// acqcore and the plug-ins pass C++ objects and exceptions to each other, so
// they need one runtime, and it must be the one they were built with. So the
// build copies the runtime DLLs under private names of the same length and
// points every module it links at those names. Besides the import tables,
// the 32-bit runtime's frame registration looks the unwinder's DLL up by
// name (a string in every module), which is renamed too.
//
//   private_runtime <module>...          points each module at the private names
//   private_runtime --copy <dll> <dir>   copies a runtime DLL into <dir> under its
//                                        private name, pointed at the private names
//   private_runtime --name <dll name>    prints the private name of a runtime DLL
//
// Host tool, built at configure time; standard C++ only.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rename {
    const char* from;
    const char* to;  // same length, so a module is patched in place
};

const Rename kRenames[] = {
    {"libstdc++-6.dll", "stgstdc++-6.dll"},
    {"libgcc_s_seh-1.dll", "stggcc_s_seh-1.dll"},
    {"libgcc_s_dw2-1.dll", "stggcc_s_dw2-1.dll"},
    {"libwinpthread-1.dll", "stgwinpthread-1.dll"},
};

using Bytes = std::vector<char>;

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '+' || c == '.';
}

// The name as it sits in a module: narrow, or as UTF-16 (little-endian).
Bytes Encoded(const std::string& name, bool wide)
{
    Bytes out;
    for (char c : name) {
        out.push_back(c);
        if (wide)
            out.push_back('\0');
    }
    return out;
}

// Replaces every whole, NUL-terminated occurrence; returns how many.
int ReplaceAll(Bytes& data, const Rename& rename, bool wide)
{
    const Bytes from = Encoded(rename.from, wide);
    const Bytes to = Encoded(rename.to, wide);
    const size_t unit = wide ? 2 : 1;
    int count = 0;
    auto at = data.begin();
    while ((at = std::search(at, data.end(), from.begin(), from.end())) != data.end()) {
        const size_t offset = static_cast<size_t>(at - data.begin());
        const size_t end = offset + from.size();
        const bool terminated = end + unit <= data.size() && data[end] == '\0' && (!wide || data[end + 1] == '\0');
        const bool starts = offset < unit || !IsNameChar(data[offset - unit]);
        if (terminated && starts) {
            std::copy(to.begin(), to.end(), at);
            ++count;
        }
        at += static_cast<std::ptrdiff_t>(unit);
    }
    return count;
}

bool Read(const std::string& path, Bytes& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool Write(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

// Patches data; true when anything changed.
bool PointAtPrivateNames(Bytes& data)
{
    int count = 0;
    for (const Rename& rename : kRenames)
        count += ReplaceAll(data, rename, false) + ReplaceAll(data, rename, true);
    return count > 0;
}

const Rename* RenameOf(const std::string& file_name)
{
    for (const Rename& rename : kRenames)
        if (file_name == rename.from)
            return &rename;
    return nullptr;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "private_runtime: %s\n", what.c_str());
    return 1;
}

int PatchModules(int count, char** paths)
{
    for (int k = 0; k < count; ++k) {
        Bytes data;
        if (!Read(paths[k], data))
            return Fail(std::string("cannot read ") + paths[k]);
        if (PointAtPrivateNames(data) && !Write(paths[k], data))
            return Fail(std::string("cannot write ") + paths[k]);
    }
    return 0;
}

int CopyRuntime(const std::string& dll, const std::string& folder)
{
    const Rename* rename = RenameOf(FileName(dll));
    if (!rename)
        return Fail("not a runtime DLL: " + dll);
    Bytes data;
    if (!Read(dll, data))
        return Fail("cannot read " + dll);
    PointAtPrivateNames(data);
    const std::string target = folder + "/" + rename->to;
    Bytes existing;
    if (Read(target, existing) && existing == data)
        return 0;  // unchanged: keep its time, so nothing relinks
    return Write(target, data) ? 0 : Fail("cannot write " + target);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--copy" && argc == 4)
        return CopyRuntime(argv[2], argv[3]);
    if (mode == "--name" && argc == 3) {
        const Rename* rename = RenameOf(argv[2]);
        if (!rename)
            return Fail(std::string("not a runtime DLL: ") + argv[2]);
        std::printf("%s\n", rename->to);
        return 0;
    }
    if (argc > 1 && mode.rfind("--", 0) != 0)
        return PatchModules(argc - 1, argv + 1);
    std::fprintf(stderr,
                 "usage: private_runtime <module>... | --copy <runtime dll> <folder> | --name <runtime dll name>\n");
    return 2;
}
