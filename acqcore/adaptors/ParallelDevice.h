#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "CStringEx.h"
#include "CriticalSection.h"
#include "DIOTask.h"

// One parallel port of the "parallel" adaptor. The shadows hold the bytes
// last written to the data and control registers: they belong to the port,
// so every task of the port changes only its own lines and keeps the others
// as the last writer left them.
struct ParallelDevice
{
    using TaskMap = std::map<uint64_t, std::unique_ptr<DIOTask>>;

    CStringEx DeviceName;
    CStringEx ID;
    uint16_t StartAddress = 0; // data register; status + 1, control + 2
    uint16_t EndAddress = 0;
    double MaxSampleRate = 1000;
    double MinSampleRate = 1;
    uint8_t DataShadow = 0;
    uint8_t ControlShadow = 0;
    TaskMap tasks;
    // Makes each write of the port one step: the change of the shadows and
    // the two register writes that carry it, and the reading of the
    // registers into the shadows when a task is made. The port's tasks are
    // written from several threads at once (the script's event codes, a
    // reward's or a timed pulse's worker, the flip's TTL lines), and a
    // write that took the shadows before another thread changed them would
    // store that thread's lines back at their old levels. The tasks' line
    // lists, which the writes read, change under it too.
    CriticalSection lock;
};
