#include "AcqOculant.h"

#include <cmath>

#include "GZX_Relay.h"
#include "OculantTask.h"

AcqOculant::AcqOculant()
{
    CStringEx sdk, relay;
    sdk.Format("Oculant SDK %f", SdkVersion);
    const double relayVersion = GZX_GetDLLVersion();
    relay.Format("%f", relayVersion);
    id = "Oculant EyeTracker";
    name = "oculant";
    vendor = "Tervane Research";
    description = sdk;
    version = relay;
    if (std::floor(SdkVersion) == std::floor(relayVersion))
        initialise("Oculant EyeTracker", "oculant", "Tervane Research", sdk.c_str(), relay.c_str(), "oculant");
    active_ = !devices.empty();
    virtualdevice_ = true;
}

std::unique_ptr<AITask> AcqOculant::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<OculantTask>(device, taskNumber);
}

extern "C" __declspec(dllexport) DaqAdaptor* CreateObject()
{
    return new AcqOculant();
}
