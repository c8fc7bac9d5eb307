// A stand-in dinput8.dll whose game controllers a test chooses (see
// FakeJoysticks.h). It serves what the joystick adaptor asks of
// DirectInput: listing controllers and their objects, the preferred
// joystick, and reading a controller's state after SetDataFormat, with
// Poll failing until the device is acquired, as a real polled device does.

#include "InterfaceDefaults.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One listed controller; its position in g_controllers is the index that devices and the exported
// test functions use.
struct Controller
{
    std::wstring product;
    std::string axes;
    int buttons = 0;
    GUID instance = {};
    LONG x = 0, y = 0;
    // Bit i set means button i is down.
    DWORD pressed = 0;
    // Counts each SetProperty call that gave an axis the range -10000 to 10000, repeats included.
    int rangedAxes = 0;
};

// Guards g_controllers and every field of its entries, which device objects and the exported
// functions share.
std::mutex g_mutex;
std::vector<Controller> g_controllers;

std::wstring Wide(const std::string& text)
{
    // n counts the terminator, so the string is sized one shorter and the second call writes its
    // terminator onto the null character that std::wstring already keeps.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    return wide;
}

// Empty pieces are kept: "a;;b" gives a, an empty piece and b, and an empty text gives one empty
// piece.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

void ReadControllers()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Each call replaces the whole list, losing the positions and buttons set earlier.
    g_controllers.clear();
    char listed[4096];
    DWORD n = GetEnvironmentVariableA("STIMGATE_FAKE_JOYSTICKS", listed, sizeof listed);
    // A missing variable, or one of 4096 characters or more (the call then returns the size it
    // needs), leaves no controllers.
    if (n == 0 || n >= sizeof listed)
        return;
    for (const std::string& entry : Split(listed, ';')) {
        std::vector<std::string> fields = Split(entry, ',');
        // Malformed entries are skipped without using an index: in "Pad,XY;Wheel,X,4" Wheel
        // becomes controller 0. A button count that is not a number gives 0 buttons through atoi.
        if (fields.size() != 3)
            continue;
        Controller c;
        c.product = Wide(fields[0]);
        c.axes = fields[1];
        c.buttons = std::atoi(fields[2].c_str());
        // Data1 grows with the position, so each controller's GUID differs; the same GUID also
        // serves as the product GUID in EnumDevices.
        c.instance = {0xFA4E0000u + static_cast<unsigned>(g_controllers.size()), 0x1234, 0x5678,
                      {1, 2, 3, 4, 5, 6, 7, 8}};
        g_controllers.push_back(c);
    }
}

int Find(REFGUID guid)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    for (size_t i = 0; i < g_controllers.size(); ++i) {
        if (IsEqualGUID(g_controllers[i].instance, guid))
            return static_cast<int>(i);
    }
    // -1 for a GUID no controller has.
    return -1;
}

void CopyName(WCHAR (&to)[MAX_PATH], const std::wstring& from)
{
    // Names longer than MAX_PATH - 1 are cut, and the last element always ends the string.
    wcsncpy(to, from.c_str(), MAX_PATH - 1);
    to[MAX_PATH - 1] = L'\0';
}

// Reference counting for the fakes.
template <typename Base>
class Counted : public Base
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;
    // The creator holds the first reference; Release deletes at zero, and the protected destructor
    // keeps other code from deleting directly.
    std::atomic<ULONG> refs_{1};
};

class FakeDevice final : public Counted<DirectInputDeviceDefaults>
{
public:
    explicit FakeDevice(int index) : index_(index) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectInputDevice8W)) {
            *out = static_cast<IDirectInputDevice8W*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, LPVOID ref, DWORD) override
    {
        // Objects are built under the lock and the callback runs after it is released, so a
        // callback that calls SetProperty, which locks g_mutex again, does not deadlock.
        std::vector<DIDEVICEOBJECTINSTANCEW> objects;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            const Controller& c = g_controllers[index_];
            DWORD instance = 0;
            for (char axis : c.axes) {
                // Any letter other than X or Y becomes a Z axis. Axes are numbered from 0 in the
                // order given, so "XY" with 12 buttons gives axes 0 and 1 and buttons 0 to 11.
                const GUID* type = axis == 'X' ? &GUID_XAxis : axis == 'Y' ? &GUID_YAxis : &GUID_ZAxis;
                objects.push_back(Object(*type, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(instance++), L"Axis"));
            }
            for (int b = 0; b < c.buttons; ++b)
                objects.push_back(Object(GUID_Button, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(b), L"Button"));
        }
        for (const DIDEVICEOBJECTINSTANCEW& object : objects) {
            if (callback(&object, ref) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override
    {
        // DirectInput's predefined property ids are fixed addresses rather than real GUIDs, so
        // they are compared by address. Only a by-id range on an axis is counted; every other
        // property is accepted and ignored.
        if (&property == &DIPROP_RANGE && header->dwHow == DIPH_BYID && (header->dwObj & DIDFT_AXIS)) {
            const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
            if (range->lMin == -10000 && range->lMax == 10000) {
                std::lock_guard<std::mutex> guard(g_mutex);
                ++g_controllers[index_].rangedAxes;
            }
        }
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) override
    {
        // Only a format sized for DIJOYSTATE2 is accepted, and Acquire refuses until one has been.
        formatted_ = format && format->dwDataSize == sizeof(DIJOYSTATE2);
        return formatted_ ? DI_OK : DIERR_INVALIDPARAM;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override
    {
        // Only a window given with background, non-exclusive access succeeds.
        return window && (flags & DISCL_BACKGROUND) && (flags & DISCL_NONEXCLUSIVE) ? DI_OK : DIERR_INVALIDPARAM;
    }
    HRESULT STDMETHODCALLTYPE Acquire() override
    {
        if (!formatted_)
            return DIERR_INVALIDPARAM;
        acquired_ = true;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE Unacquire() override
    {
        acquired_ = false;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE Poll() override { return acquired_ ? DI_OK : DIERR_NOTACQUIRED; }

    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override
    {
        // Reading needs both an earlier Acquire and the DIJOYSTATE2 size.
        if (!acquired_)
            return DIERR_NOTACQUIRED;
        if (size != sizeof(DIJOYSTATE2))
            return DIERR_INVALIDPARAM;
        DIJOYSTATE2 state = {};
        std::lock_guard<std::mutex> guard(g_mutex);
        const Controller& c = g_controllers[index_];
        state.lX = c.x;
        state.lY = c.y;
        // Only X, Y and the first 32 buttons (the width of the mask) are reported, with 0x80 for
        // pressed; every other axis reads 0.
        for (int b = 0; b < c.buttons && b < 32; ++b)
            state.rgbButtons[b] = (c.pressed >> b) & 1 ? 0x80 : 0;
        // The lock is still held here, so the copy sees x, y and pressed from a single
        // FakeJoystickSet.
        std::memcpy(data, &state, sizeof state);
        return DI_OK;
    }

private:
    static DIDEVICEOBJECTINSTANCEW Object(REFGUID type, DWORD id, const wchar_t* name)
    {
        DIDEVICEOBJECTINSTANCEW object = {};
        object.dwSize = sizeof object;
        object.guidType = type;
        object.dwType = id;
        // object was zeroed, so a name cut at MAX_PATH - 1 stays terminated.
        wcsncpy(object.tszName, name, MAX_PATH - 1);
        return object;
    }

    const int index_;
    bool formatted_ = false;
    bool acquired_ = false;
};

class FakeJoyConfig final : public Counted<JoyConfigDefaults>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectInputJoyConfig8)) {
            *out = static_cast<IDirectInputJoyConfig8*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The first controller is the control panel's preferred one.
    HRESULT STDMETHODCALLTYPE GetConfig(UINT id, LPDIJOYCONFIG config, DWORD flags) override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Any other id, an empty list or a wrong dwSize ends the enumeration.
        if (id != 0 || g_controllers.empty() || config->dwSize != sizeof(DIJOYCONFIG))
            return DIERR_NOMOREITEMS;
        if (flags & DIJC_GUIDINSTANCE)
            config->guidInstance = g_controllers[0].instance;
        return DI_OK;
    }
};

class FakeDirectInput final : public Counted<DirectInputDefaults>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectInput8W)) {
            *out = static_cast<IDirectInput8W*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IDirectInputJoyConfig8)) {
            *out = static_cast<IDirectInputJoyConfig8*>(new FakeJoyConfig);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8W* device, LPUNKNOWN) override
    {
        int index = Find(guid);
        *device = index < 0 ? nullptr : new FakeDevice(index);
        return index < 0 ? DIERR_DEVICENOTREG : DI_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKW callback, LPVOID ref,
                                          DWORD) override
    {
        // Other device classes enumerate nothing but still succeed.
        if (type != DI8DEVCLASS_GAMECTRL)
            return DI_OK;
        std::vector<DIDEVICEINSTANCEW> instances;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            for (const Controller& c : g_controllers) {
                DIDEVICEINSTANCEW instance = {};
                instance.dwSize = sizeof instance;
                instance.guidInstance = c.instance;
                instance.guidProduct = c.instance;
                instance.dwDevType = DI8DEVTYPE_JOYSTICK;
                CopyName(instance.tszInstanceName, c.product);
                CopyName(instance.tszProductName, c.product);
                instances.push_back(instance);
            }
        }
        // As in EnumObjects, callbacks run only after the lock is released.
        for (const DIDEVICEINSTANCEW& instance : instances) {
            if (callback(&instance, ref) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }
};

} // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, void** out,
                                                        IUnknown*)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (version != 0x0800 || !IsEqualIID(riid, IID_IDirectInput8W))
        return DIERR_INVALIDPARAM;
    // Each creation rereads the environment variable, so a test sets it before creating
    // DirectInput.
    ReadControllers();
    *out = static_cast<IDirectInput8W*>(new FakeDirectInput);
    return DI_OK;
}

__declspec(dllexport) void __cdecl FakeJoystickSet(int index, LONG x, LONG y, DWORD buttons)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Indexes outside the list are ignored.
    if (index < 0 || static_cast<size_t>(index) >= g_controllers.size())
        return;
    g_controllers[index].x = x;
    g_controllers[index].y = y;
    g_controllers[index].pressed = buttons;
}

__declspec(dllexport) int __cdecl FakeJoystickRangedAxes(int index)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (index < 0 || static_cast<size_t>(index) >= g_controllers.size())
        return -1;
    return g_controllers[index].rangedAxes;
}
}
