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
// A file it changes gets its PE checksum recomputed, as the linker wrote it:
// Windows verifies it only for drivers and some system images, but a file
// whose stored checksum no longer matches reads as damaged to every tool
// that verifies images.
//
//   private_runtime <module>...          points each module at the private names
//   private_runtime --copy <dll> <dir>   copies a runtime DLL into <dir> under its
//                                        private name, pointed at the private names
//   private_runtime --name <dll name>    prints the private name of a runtime DLL
//   private_runtime --checksum <file>... recomputes each file's PE checksum (after
//                                        another tool changed it, e.g. strip)
//
// Host tool, built at configure time; standard C++ only.
#include <algorithm>
#include <cstdint>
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

uint32_t Load32(const Bytes& data, size_t at)
{
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k)
        value |= uint32_t(static_cast<unsigned char>(data[at + k])) << (8 * k);
    return value;
}

// Where a PE image keeps its checksum (the same offset in the 32- and
// 64-bit optional headers), or 0 when data is no PE image.
size_t ChecksumOffset(const Bytes& data)
{
    if (data.size() < 0x40 || data[0] != 'M' || data[1] != 'Z')
        return 0;
    const size_t pe = Load32(data, 0x3c);
    const size_t offset = pe + 4 + 20 + 64;  // signature, file header, then the optional header's field
    if (offset + 4 > data.size() || Bytes(data.begin() + pe, data.begin() + pe + 4) != Bytes{'P', 'E', 0, 0})
        return 0;
    return offset;
}

// The image checksum as Windows computes it (imagehlp's CheckSumMappedFile):
// the file's 16-bit little-endian words summed with end-around carry, the
// checksum field itself left out, plus the file's length.
uint32_t PeChecksum(const Bytes& data, size_t field)
{
    uint32_t sum = 0;
    for (size_t at = 0; at < data.size(); at += 2) {
        if (at >= field && at < field + 4)
            continue;
        uint32_t word = static_cast<unsigned char>(data[at]);
        if (at + 1 < data.size())
            word |= uint32_t(static_cast<unsigned char>(data[at + 1])) << 8;
        sum += word;
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return sum + static_cast<uint32_t>(data.size());
}

// Stores the image's checksum; true when it changed.
bool UpdateChecksum(Bytes& data)
{
    const size_t field = ChecksumOffset(data);
    if (field == 0)
        return false;
    const uint32_t checksum = PeChecksum(data, field);
    if (Load32(data, field) == checksum)
        return false;
    for (size_t k = 0; k < 4; ++k)
        data[field + k] = static_cast<char>((checksum >> (8 * k)) & 0xff);
    return true;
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

// Rewrites each file that patch changes, its checksum recomputed.
int RewriteEach(int count, char** paths, bool (*patch)(Bytes&))
{
    for (int k = 0; k < count; ++k) {
        Bytes data;
        if (!Read(paths[k], data))
            return Fail(std::string("cannot read ") + paths[k]);
        if (!patch(data))
            continue;
        UpdateChecksum(data);
        if (!Write(paths[k], data))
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
    UpdateChecksum(data);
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
    if (mode == "--checksum" && argc > 2)
        return RewriteEach(argc - 2, argv + 2, UpdateChecksum);
    if (argc > 1 && mode.rfind("--", 0) != 0)
        return RewriteEach(argc - 1, argv + 1, PointAtPrivateNames);
    std::fprintf(stderr,
                 "usage: private_runtime <module>... | --copy <runtime dll> <folder> | --name <runtime dll name> |"
                 " --checksum <file>...\n");
    return 2;
}
