#pragma once

#include "AOBlob.h"
#include "AOTask.h"
#include "CriticalSection.h"
#include "FakeLog.h"

// An analog-output task that records every call with a time stamp
// ("FakeLog" property). putdata queues a waveform; trigger outputs the
// queue.
class FakeAOTask : public AOTask
{
public:
    explicit FakeAOTask(uint64_t taskNumber);
    ~FakeAOTask() override;

    using AOTask::stop;
    void start() override;
    void stop() override;
    void stop(size_t value) override;
    void trigger() override;
    size_t putdata(double* data, size_t n) override;
    size_t putsample(double* data, size_t n) override;
    uint64_t samplesOutput() override;
    uint64_t samplesAvailable() override;
    Property get(const CStringEx& name, bool clear) override;

private:
    size_t channels();

    CriticalSection lock_;
    FakeLog log_;
    AOBlob<double> queue_;
    uint64_t output_ = 0;
};
