#pragma once

#include <cstdint>

#include "DIOTask.h"
#include "NIBoard.h"
#include "NIException.h"
#include "RawWordTask.h"

// The digital lines of an NI device: read and written on demand through
// one driver task built on first use, and, while started, sampled on the
// 1 ms clock into raw words, bit i for the task's line i (the first 64).
//
// The clock's grab reads the lines through getvalue, which may rebuild the
// driver task; so every operation on the lines and the driver task takes
// the task's (recursive) lock.
class NI_DIOTask final : public RawWordTask<DIOTask>, public NIException
{
public:
    NI_DIOTask(NIBoard& board, uint64_t taskNumber);
    ~NI_DIOTask() override;

    size_t getvalue(unsigned char* values, size_t n, void* reserved) override;
    size_t putvalue(unsigned char* values, size_t n, void* reserved) override;
    void addline(int port, int line, Direction dir) override;
    void clearlines() override;

    // Builds and starts the on-demand line task.
    bool init_task();

    static constexpr size_t MaxLoggedLines = 64;

private:
    void read_device(uint32_t now) override;

    NIBoard& board;
};
