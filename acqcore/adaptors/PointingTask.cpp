/*
 * Gives the raw-word pointing tasks a channel list that scripts cannot change: getsample reads the
 * device once under the lock and copies the words bit for bit, and set_words rebuilds the
 * channels, the sample and the buffer together.
 */
#include "PointingTask.h"

#include <algorithm>

PointingTask::PointingTask(uint64_t number, double minRate, double maxRate)
    : RawWordTask<AITask>(number, minRate, maxRate)
{
}

size_t PointingTask::getsample(double* out, size_t outSize, void*)
{
    std::lock_guard<CriticalSection> guard(lock);
    return read_sample(out, outSize);
}

size_t PointingTask::read_sample(double* out, size_t outSize)
{
    read_device(0);
    return copy_words(out, outSize);
}

void PointingTask::addchannel(int, float, float)
{
    throw daq_error("PointingTask::addchannel: The channels of this device can not be changed.");
}

void PointingTask::clearchannels()
{
    throw daq_error("PointingTask::clearchannels: The channels of this device can not be changed.");
}

void PointingTask::set_words(size_t n)
{
    std::lock_guard<CriticalSection> guard(lock);
    // With no buffer, the clock's grab returns at once, so no rows of the old width are written.
    buffer.reset();
    AnalogChannels::clearchannels();
    for (size_t i = 0; i < n; ++i)
        AnalogChannels::addchannel(static_cast<int>(i), 0.0f, 0.0f);
    sample.assign(n, FreeSlot);
}
