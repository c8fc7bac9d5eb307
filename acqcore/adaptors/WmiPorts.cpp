/*
 * Lists Plug and Play devices whose WMI name carries a parenthesised port identifier of a given
 * kind, and can also find each one's I/O address range. ListWmiPorts connects to root\cimv2,
 * queries Win32_PnPEntity by name, and keeps only rows from which PortIdOf can cut an identifier.
 * For addresses, the first associated Win32_PortResource gives the range; when the start is still
 * zero after that, the device's Device Parameters registry key is read. The small holders free
 * BSTRs and VARIANTs on every return path, including the throws raised when WMI setup fails.
 */
#include "WmiPorts.h"

#include <windows.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <memory>

#include "daq_error.h"

using Microsoft::WRL::ComPtr;

namespace {

struct Bstr
{
    explicit Bstr(const std::wstring& text) : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR value;
};

// Initialises the VARIANT before use and clears it on exit, releasing whatever string or interface
// it ends up holding.
struct Variant
{
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT value;
};

// A property as text; empty when it is missing or cannot be one.
std::wstring TextOf(IWbemClassObject* object, const wchar_t* name)
{
    Variant v;
    if (FAILED(object->Get(name, 0, &v.value, nullptr, nullptr)))
        return {};
    // Converts other types, such as numbers, in place; a value that cannot become text, such as
    // VT_NULL, gives empty.
    if (v.value.vt != VT_BSTR && FAILED(VariantChangeType(&v.value, &v.value, 0, VT_BSTR)))
        return {};
    if (v.value.vt != VT_BSTR || !v.value.bstrVal)
        return {};
    return std::wstring(v.value.bstrVal, SysStringLen(v.value.bstrVal));
}

ComPtr<IEnumWbemClassObject> Query(IWbemServices* services, const std::wstring& text)
{
    Bstr language(L"WQL");
    Bstr query(text);
    ComPtr<IEnumWbemClassObject> rows;
    // Rows come forward-only and semi-synchronously, so each can be read once; a success with no
    // enumerator counts as failure.
    if (FAILED(services->ExecQuery(language.value, query.value,
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &rows)) ||
        !rows)
        return nullptr;
    return rows;
}

ComPtr<IWbemClassObject> NextRow(IEnumWbemClassObject* rows)
{
    ComPtr<IWbemClassObject> row;
    ULONG returned = 0;
    // Blocks until a row or the end; anything but exactly one row, including WBEM_S_FALSE at the
    // end, ends the caller's loop.
    if (rows->Next(WBEM_INFINITE, 1, &row, &returned) != WBEM_S_NO_ERROR || returned != 1)
        return nullptr;
    return row;
}

// The port's first I/O resource, as WMI associates it.
void ReadResources(IWbemServices* services, WmiPort& port)
{
    // Escaped so that backslashes and quotes in the device ID survive inside the single-quoted
    // object path.
    auto rows = Query(services, L"ASSOCIATORS OF {Win32_PnPEntity.DeviceID='" + WqlQuoted(port.DeviceID) +
                                    L"'} WHERE ResultClass = Win32_PortResource");
    if (!rows)
        return;
    // Only the first resource row is used; with none, the port's addresses are left as they were.
    if (auto row = NextRow(rows.Get())) {
        port.StartAddress = AddressOf(TextOf(row.Get(), L"StartingAddress"));
        port.EndAddress = AddressOf(TextOf(row.Get(), L"EndingAddress"));
    }
}

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0, size = sizeof value;
    // True only for a REG_DWORD that fits the four bytes given; another type or a larger value
    // gives false.
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// The device's own parameters in the registry, where a port driver records
// the range when WMI does not list it.
void ReadRegistry(WmiPort& port)
{
    const std::wstring path = L"SYSTEM\\CurrentControlSet\\Enum\\" + port.DeviceID + L"\\Device Parameters";
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    // The end is read only when a start was found, so a lone End Address is ignored; both are cut
    // to their low 16 bits.
    if (ReadDword(key, L"Start Address", value)) {
        port.StartAddress = static_cast<uint16_t>(value);
        if (ReadDword(key, L"End Address", value))
            port.EndAddress = static_cast<uint16_t>(value);
    }
    RegCloseKey(key);
}

} // namespace

CStringEx PortIdOf(const CStringEx& name, const char* kind)
{
    const std::string text = name.c_str();
    // Example: "Port (XY7)" with kind "XY" finds '(' at 5 and ')' at 9, giving substr(6, 3),
    // "XY7". The kind must follow '(' directly.
    const size_t open = text.find(std::string("(") + kind);
    if (open == std::string::npos)
        return {};
    const size_t close = text.find(')', open);
    if (close == std::string::npos)
        return {};
    return CStringEx(text.substr(open + 1, close - open - 1).c_str());
}

std::wstring WqlQuoted(const std::wstring& text)
{
    std::wstring quoted;
    for (wchar_t c : text) {
        // Example: A\B becomes A\\B and O'K becomes O\'K.
        if (c == L'\\' || c == L'\'')
            quoted += L'\\';
        quoted += c;
    }
    return quoted;
}

uint16_t AddressOf(const std::wstring& decimal)
{
    // More than five digits cannot fit 16 bits; empty text, a non-digit, or a value above 65535
    // such as 70000 gives 0, which ListWmiPorts takes as no start address.
    if (decimal.empty() || decimal.size() > 5)
        return 0;
    unsigned value = 0;
    for (wchar_t c : decimal) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
}

std::vector<WmiPort> ListWmiPorts(const char* owner, const char* kind, bool addresses)
{
    ComPtr<IWbemLocator> locator;
    // CoCreateInstance needs COM initialised on the calling thread; each setup failure throws with
    // the owner's text first.
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&locator))))
        throw daq_error("%s, CoCreateInstance() failed!", owner);
    ComPtr<IWbemServices> services;
    Bstr space(L"\\\\.\\root\\cimv2");
    if (FAILED(locator->ConnectServer(space.value, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) ||
        !services)
        throw daq_error("%s, ConnectServer() failed!", owner);
    if (FAILED(CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
        throw daq_error("%s, CoSetProxyBlanket() failed!", owner);
    std::wstring like;
    // Each byte of kind becomes one wide character.
    for (const char* c = kind; *c; ++c)
        like += static_cast<wchar_t>(*c);
    // Matches any name containing '(' followed by kind; PortIdOf then also requires a closing
    // parenthesis.
    auto rows = Query(services.Get(), L"SELECT * FROM Win32_PnPEntity WHERE Name LIKE '%(" + like + L"%'");
    if (!rows)
        throw daq_error("%s, ExecQuery() failed!", owner);

    std::vector<WmiPort> ports;
    while (auto row = NextRow(rows.Get())) {
        WmiPort port;
        const std::wstring name = TextOf(row.Get(), L"Name");
        port.Name = name.c_str();
        port.ID = PortIdOf(port.Name, kind);
        if (port.ID.empty())
            continue;
        port.DeviceID = TextOf(row.Get(), L"DeviceID");
        if (addresses) {
            ReadResources(services.Get(), port);
            if (port.StartAddress == 0)
                ReadRegistry(port);
        }
        ports.push_back(std::move(port));
    }
    return ports;
}
