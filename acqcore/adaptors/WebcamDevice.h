#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <memory>

#include "CStringEx.h"
#include "WebcamTask.h"

// One video capture device as DirectShow lists it. It owns the device's
// moniker, from which each task binds a capture filter of its own, and the
// tasks created on it.
struct WebcamDevice
{
    using TaskMap = std::map<uint64_t, std::unique_ptr<WebcamTask>>;

    CStringEx DeviceName;
    CStringEx ID;
    Microsoft::WRL::ComPtr<IMoniker> moniker;
    TaskMap tasks;
};
