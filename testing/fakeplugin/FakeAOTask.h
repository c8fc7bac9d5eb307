#pragma once

#include "AOBlob.h"
#include "AOTask.h"
#include "FakeLock.h"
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
    size_t samplesOutput() override;
    size_t samplesAvailable() override;
    Property get(const CStringEx& name, bool clear) override;

private:
    size_t channels();

    FakeLock lock_;
    FakeLog log_;
    AOBlob<double> queue_;
    size_t output_ = 0;
};
