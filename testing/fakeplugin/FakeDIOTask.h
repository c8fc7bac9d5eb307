#pragma once

#include <vector>

#include "CriticalSection.h"
#include "DIOTask.h"
#include "FakeLog.h"

// A digital task that records every write with a time stamp ("FakeLog"
// property); getvalue reads back the last bytes written, or the numbers of
// a "FakeInput" property when one is set.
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

    void flushdata(size_t) override {}
    void trigger(size_t) override {}
    size_t getdata(double*, size_t, size_t, GetDataInfo*, void*) override { return 0; }
    size_t peekdata(double*, size_t, void*) override { return 0; }
    uint64_t samplesAcquired() override { return 0; }
    uint64_t samplesAvailable() override { return 0; }
    uint64_t flushmarker() override { return 0; }
    uint64_t frontmarker() override { return 0; }
    uint64_t backmarker() override { return 0; }
    uint64_t peekfront(double*, size_t, void*) override { return 0; }
    size_t getback(double*, size_t, void*) override { return 0; }

private:
    CriticalSection lock_;
    FakeLog log_;
    std::vector<unsigned char> last_;
};
