#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "CStringEx.h"
#include "DIOTask.h"

// One COM port of the "serial" adaptor; it has at most one task.
struct SerialDevice
{
    using TaskMap = std::map<uint64_t, std::unique_ptr<DIOTask>>;

    CStringEx DeviceName;
    CStringEx ID;
    TaskMap tasks;
};
