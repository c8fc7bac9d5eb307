/*
 * Builds the pointing-device adaptor's device table. It loads dinput8.dll at run time and lists
 * the attached game controllers through DirectInput. Each controller with both an x and a y axis
 * is recorded under a number key counting up from "0", and four network joysticks are then added
 * under "A" to "D". Lookups go through ValidateTracker, so an unknown id throws, and each record
 * holds its own tasks by task number. The adaptor is active only when DirectInput is created, its
 * joystick configuration interface is obtained and the enumeration succeeds.
 */
#include "DaqJoystick.h"

#include <dinputd.h>

#include "DeviceRecords.h"
#include "JoyTask.h"
#include "ValidateTracker.h"

namespace {

using DirectInput8CreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);

// Releases a COM interface at the end of a scope.
template <typename Interface>
struct Released
{
    Interface* p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
};

// Copies each object description into the vector passed as context and continues, so every object
// is collected.
BOOL CALLBACK CollectObject(const DIDEVICEOBJECTINSTANCEW* object, void* objects)
{
    static_cast<std::vector<DIDEVICEOBJECTINSTANCEW>*>(objects)->push_back(*object);
    return DIENUM_CONTINUE;
}

} // namespace

DaqJoystick::DaqJoystick()
{
    virtualdevice_ = true;
    active_ = Init();
}

DaqJoystick::~DaqJoystick()
{
    // Tasks go first, while the DirectInput interface the records point to is still held. The
    // interface is then released before FreeLibrary unloads the code behind it.
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
    if (directinput)
        directinput->Release();
    if (library)
        FreeLibrary(library);
}

bool DaqJoystick::Init()
{
    id = "joystick";
    name = "joystick";
    vendor = "Windows";
    description = "Mice and other pointing devices";
    version = "DirectInput8";

    if (!CreateDirectInput())
        return false;

    DIJOYCONFIG config = {};
    // Points at the local config only while the controllers are listed; it is reset to null on
    // every path out, so it never dangles.
    preferredConfig = &config;
    preferredKnown = false;
    Released<IDirectInputJoyConfig8> joyConfig;
    if (FAILED(directinput->QueryInterface(IID_IDirectInputJoyConfig8, reinterpret_cast<void**>(&joyConfig.p))) ||
        !joyConfig.p) {
        preferredConfig = nullptr;
        return false;
    }
    config.dwSize = sizeof config;
    // When the configuration of joystick 0 is not available, preferredKnown stays false and no
    // controller is marked preferred.
    if (SUCCEEDED(joyConfig.p->GetConfig(0, &config, DIJC_GUIDINSTANCE)))
        preferredKnown = true;
    // Only attached game controllers are listed, each passed to EnumJoystick with this adaptor as
    // context.
    HRESULT listed = directinput->EnumDevices(DI8DEVCLASS_GAMECTRL, &DaqJoystick::EnumJoystick, this,
                                              DIEDFL_ATTACHEDONLY);
    preferredConfig = nullptr;
    if (FAILED(listed))
        return false;

    // Added after the controllers, so the number keys taken from devices.size() start at "0" and
    // never meet these letter keys.
    AddNetworkJoystick("A", "UDP Joystick");
    AddNetworkJoystick("B", "UDP Joystick");
    AddNetworkJoystick("C", "TCP Joystick");
    AddNetworkJoystick("D", "TCP Joystick");
    return !devices.empty();
}

bool DaqJoystick::CreateDirectInput()
{
    // The search is limited to the default directories, which include the application folder and
    // System32.
    library = LoadLibraryExW(L"dinput8.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library)
        return false;
    // Converting through void* turns the FARPROC into the function type.
    auto create = reinterpret_cast<DirectInput8CreateFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectInput8Create")));
    if (!create)
        return false;
    // The executable's instance handle is passed as the module that creates the interface.
    HRESULT hr = create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                        reinterpret_cast<void**>(&directinput), nullptr);
    // Nulled on failure, so the destructor releases only an interface that was created.
    if (FAILED(hr))
        directinput = nullptr;
    return directinput != nullptr;
}

BOOL CALLBACK DaqJoystick::EnumJoystick(const DIDEVICEINSTANCEW* instance, void* self)
{
    // Nothing may unwind through DirectInput's own frames: a controller
    // that cannot be added is left out.
    try {
        static_cast<DaqJoystick*>(self)->AddJoystick(*instance);
    } catch (...) {
    }
    return DIENUM_CONTINUE;
}

void DaqJoystick::AddJoystick(const DIDEVICEINSTANCEW& instance)
{
    Released<IDirectInputDevice8W> device;
    // A controller that cannot be opened is skipped.
    if (FAILED(directinput->CreateDevice(instance.guidInstance, &device.p, nullptr)) || !device.p)
        return;
    std::vector<DIDEVICEOBJECTINSTANCEW> objects;
    HRESULT listed = device.p->EnumObjects(&CollectObject, &objects, DIDFT_ALL);
    if (FAILED(listed))
        return;

    bool xAxis = false, yAxis = false;
    // Counts each object of button type; a controller's axes only need to be seen once.
    uint64_t buttons = 0;
    for (const DIDEVICEOBJECTINSTANCEW& object : objects) {
        xAxis = xAxis || IsEqualGUID(object.guidType, GUID_XAxis);
        yAxis = yAxis || IsEqualGUID(object.guidType, GUID_YAxis);
        if (IsEqualGUID(object.guidType, GUID_Button))
            ++buttons;
    }
    // Samples hold x and y: a controller without both has nothing to give,
    // and the other controllers and the network joysticks stay usable.
    if (!xAxis || !yAxis)
        return;

    CStringEx key;
    // With two controllers already recorded, the next one gets key "2"; skipped controllers add no
    // entry, so the keys stay consecutive.
    key.Format("%d", static_cast<int>(devices.size()));
    JoyDevice& record = devices[key];
    record.DeviceName = CStringEx(instance.tszProductName);
    record.ID = key;
    record.directinput = directinput;
    record.instance = instance;
    record.objects = std::move(objects);
    // The preferredKnown test comes first, so preferredConfig is read only when a configuration
    // was found.
    record.preferred = preferredKnown && IsEqualGUID(instance.guidInstance, preferredConfig->guidInstance);
    record.Buttons = buttons;
}

void DaqJoystick::AddNetworkJoystick(const char* key, const char* deviceName)
{
    JoyDevice& record = devices[key];
    record.DeviceName = deviceName;
    record.ID = key;
    // Network joysticks have a fixed 32 buttons and no DirectInput instance.
    record.Buttons = 32;
}

void DaqJoystick::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "pointingdevice");
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqJoystick::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    // An unknown device id throws a daq_error here.
    JoyDevice& record = ValidateTracker(devices, device);
    ListPointingInfo(info, name, record, description, version);
}

bool DaqJoystick::CreateAITask(const CStringEx& device, uint64_t taskNumber)
{
    JoyDevice& record = ValidateTracker(devices, device);
    // Reaching the return means the device was found; an unknown id throws before any task is
    // made.
    CreateTaskOnce(record.tasks, taskNumber, [&] { return std::make_unique<JoyTask>(record, taskNumber); });
    return true;
}

void DaqJoystick::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    // The device must exist, or ValidateTracker throws before anything is erased.
    ValidateTracker(devices, device).tasks.erase(taskNumber);
}

AITask* DaqJoystick::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    return FindAITask(ValidateTracker(devices, device).tasks, device, taskNumber);
}
