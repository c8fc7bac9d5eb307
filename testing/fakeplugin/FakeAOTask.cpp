/*
 * A recording analog-output task. Every call is appended to log_ under lock_, and get("FakeLog")
 * returns that log. putdata fills queue_. trigger counts everything queued as output and advances
 * each queue entry past its end.
 */
#include "FakeAOTask.h"

#include <mutex>

FakeAOTask::FakeAOTask(uint64_t taskNumber) : AOTask(taskNumber) {}
FakeAOTask::~FakeAOTask() = default;

size_t FakeAOTask::channels()
{
    return nchan() == 0 ? 1 : nchan();
}

void FakeAOTask::start()
{
    std::lock_guard<CriticalSection> guard(lock_);
    log_.record(FakeLog::Start);
    eventmarker("Start", EventLogger::now(), output_, -1, 0);
    running_ = true;
}

void FakeAOTask::stop()
{
    std::lock_guard<CriticalSection> guard(lock_);
    log_.record(FakeLog::Stop);
    eventmarker("Stop", EventLogger::now(), output_, -1, 0);
    running_ = false;
}

void FakeAOTask::stop(size_t value)
{
    std::lock_guard<CriticalSection> guard(lock_);
    // Stopping with a value logs the value but, unlike stop(), sets no Stop event marker.
    log_.record(FakeLog::StopWithValue, {static_cast<double>(value)});
    running_ = false;
}

void FakeAOTask::trigger()
{
    std::lock_guard<CriticalSection> guard(lock_);
    log_.record(FakeLog::Trigger);
    // Queued values divided by channels give samples: 6 values on 2 channels add 3 to output_.
    output_ += queue_.remaining() / channels();
    for (size_t i = 0, n = queue_.count(); i < n; ++i)
        queue_.advance(i, queue_.size(i));
}

size_t FakeAOTask::putdata(double* data, size_t n)
{
    std::lock_guard<CriticalSection> guard(lock_);
    // Null data is logged as an empty call, and nothing is queued.
    if (!data)
        n = 0;
    log_.record(FakeLog::PutData, std::vector<double>(data, data + n));
    return queue_.put(data, n);
}

size_t FakeAOTask::putsample(double* data, size_t n)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (!data)
        n = 0;
    log_.record(FakeLog::PutSample, std::vector<double>(data, data + n));
    return n;
}

uint64_t FakeAOTask::samplesOutput()
{
    std::lock_guard<CriticalSection> guard(lock_);
    return output_;
}

uint64_t FakeAOTask::samplesAvailable()
{
    std::lock_guard<CriticalSection> guard(lock_);
    return queue_.remaining() / channels();
}

Property FakeAOTask::get(const CStringEx& name, bool clear)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (name == "FakeLog")
        return log_.property();
    return AOTask::get(name, clear);
}
