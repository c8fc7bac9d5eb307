#pragma once

#include <cstdint>

#include "DIOTask.h"
#include "ParallelDevice.h"
#include "RawWordTask.h"

// Writes and reads the lines of a parallel port and, while started, logs
// its input lines on the 1 ms clock: one 8-byte word per sample whose bit i
// is the value of the task's i-th line (the first 64 lines).
//
// Lines 0-7 write the data bits; 8, 9 and 11 control bits 0, 1 and 3
// (inverted on the wire), 10 control bit 2. Reading, lines 0-3 are status
// bits 3-6 and line 4 the inverse of status bit 7; other lines read 0.
// Writes of the port's tasks may come from any thread: each is one step
// under the port's lock.
class ACQCORE_API PP_DIOTask final : public RawWordTask<DIOTask>
{
public:
    PP_DIOTask(ParallelDevice& device, uint64_t number);
    ~PP_DIOTask() override;

    size_t putvalue(unsigned char* values, size_t n, void* reserved) override;
    size_t getvalue(unsigned char* values, size_t n, void* reserved) override;

    // The clock and the writes read the line list: it changes under the
    // task's lock and the port's.
    void addline(int port, int line, Direction dir) override;
    void clearlines() override;

    static constexpr size_t MaxLoggedLines = 64;

private:
    void read_device(uint32_t now) override;

    ParallelDevice& device;
};
