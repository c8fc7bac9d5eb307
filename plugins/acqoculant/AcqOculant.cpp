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
    initialise("Oculant EyeTracker", "oculant", "Tervane Research", sdk.c_str(), relay.c_str(), "oculant");
    // A relay of another major version: no device, so the manager does not
    // register the adaptor.
    if (std::floor(SdkVersion) != std::floor(relayVersion))
        devices.clear();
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
