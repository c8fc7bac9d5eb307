/*
 * Finds and launches the OculantClient program. ClientPath prefers a path read from oculant.xml in
 * the current folder and falls back to OculantClient_64.exe in the folder of the module that holds
 * this code. Start builds a quoted command line from the path, address and port, refuses values
 * that would split it, and starts the process without waiting for it or keeping its handles.
 */
#include "OculantClientStart.h"

#include <windows.h>

#include <tinyxml2.h>

#include "daq_error.h"

namespace oculant_client_start {

namespace {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The first call only measures the UTF-16 length and the second fills a buffer of that size;
    // empty input returns early because a zero-length conversion fails.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

// The path oculant.xml gives, or an empty text.
std::string ConfiguredPath()
{
    tinyxml2::XMLDocument document;
    if (document.LoadFile("oculant.xml") != tinyxml2::XML_SUCCESS)
        return std::string();
    // The first node must be the element that holds the settings: a
    // declaration or a comment placed first leaves the default.
    const tinyxml2::XMLNode* first = document.FirstChild();
    const tinyxml2::XMLElement* root = first ? first->ToElement() : nullptr;
    // The root element's name is not checked; only its x64 child and that child's Client child
    // matter.
    const tinyxml2::XMLElement* word = root ? root->FirstChildElement("x64") : nullptr;
    const tinyxml2::XMLElement* client = word ? word->FirstChildElement("Client") : nullptr;
    const char* text = client ? client->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

// The folder of this plug-in, with its trailing backslash.
std::wstring PluginFolder()
{
    HMODULE self = nullptr;
    // The address of this function selects the module that contains it, the plug-in rather than
    // the host program, and the unchanged reference count means no FreeLibrary is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&PluginFolder), &self);
    // 32768 characters covers the longest extended-length path Windows allows.
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(self, &path[0], static_cast<DWORD>(path.size()));
    path.resize(n);
    // Keeps everything up to and including the last backslash; with none, npos + 1 wraps to 0 and
    // the folder is empty.
    return path.substr(0, path.rfind(L'\\') + 1);
}

bool SafeOnCommandLine(const std::string& text)
{
    // Blanks and quotes are refused so each value stays a single argument after its -a or -p
    // switch.
    return text.find_first_of(" \t\r\n\v\f\"'") == std::string::npos;
}

struct ProcessHandles
{
    // CreateProcessW fills both handles; closing them when the scope ends lets the client run on
    // untracked.
    PROCESS_INFORMATION info{};
    ~ProcessHandles()
    {
        if (info.hThread)
            CloseHandle(info.hThread);
        if (info.hProcess)
            CloseHandle(info.hProcess);
    }
};

} // namespace

std::wstring ClientPath()
{
    std::string configured = ConfiguredPath();
    if (!configured.empty())
        return Wide(configured);
    return PluginFolder() + L"OculantClient_64.exe";
}

void Start(const std::wstring& path, const std::string& address, const std::string& port)
{
    if (!SafeOnCommandLine(address) || !SafeOnCommandLine(port))
        throw daq_error("AcqOculant::IP_address and Port must not hold blanks or quotes.");
    // For the path C:\a\c.exe, address host and port 5000 this gives "C:\a\c.exe" -ahost -p5000 -c
    // -m.
    std::wstring commandLine = L"\"" + path + L"\" -a" + Wide(address) + L" -p" + Wide(port) + L" -c -m";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ProcessHandles process;
    // commandLine is passed as a writable buffer because CreateProcessW may modify it; the result
    // is not checked here.
    CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                   &process.info);
}

} // namespace oculant_client_start
