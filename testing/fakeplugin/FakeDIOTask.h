#pragma once

#include <vector>

#include "CriticalSection.h"
#include "DIOTask.h"
#include "FakeAITask.h"
#include "FakeLog.h"

// A digital task that records every write with a time stamp ("FakeLog"
// property); getvalue reads back the last bytes written, or the numbers of
// a "FakeInput" property when one is set. Its stored samples are one 8-byte
// word each, delivered as the analog fake delivers them ("FakeData",
// "FakeClose", "FakeOpen" while running) and read with the same buffer
// operations.
class FakeDIOTask : public DIOTask
{
public:
    explicit FakeDIOTask(uint64_t taskNumber);
    ~FakeDIOTask() override;

    void start() override;
    void stop() override;
    size_t putvalue(unsigned char* values, size_t n, void* reserved) override;
    size_t getvalue(unsigned char* values, size_t n, void* reserved) override;
    Property get(const CStringEx& name, bool clear) override;
    void set(const CStringEx& name, Property p) override;

    void flushdata(size_t nseg) override { samples_.flushdata(nseg); }
    void trigger(size_t value) override { samples_.trigger(value); }
    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved) override
    {
        return samples_.getdata(out, outSize, n, info, reserved);
    }
    size_t peekdata(double* out, size_t outSize, void* reserved) override
    {
        return samples_.peekdata(out, outSize, reserved);
    }
    uint64_t samplesAcquired() override { return samples_.samplesAcquired(); }
    uint64_t samplesAvailable() override { return samples_.samplesAvailable(); }
    uint64_t flushmarker() override { return samples_.flushmarker(); }
    uint64_t frontmarker() override { return samples_.frontmarker(); }
    uint64_t backmarker() override { return samples_.backmarker(); }
    uint64_t peekfront(double* out, size_t outSize, void* reserved) override
    {
        return samples_.peekfront(out, outSize, reserved);
    }
    size_t getback(double* out, size_t outSize, void* reserved) override
    {
        return samples_.getback(out, outSize, reserved);
    }

private:
    CriticalSection lock_;
    FakeLog log_;
    std::vector<unsigned char> last_;
    FakeAITask samples_; // one channel: one word per sample
};
