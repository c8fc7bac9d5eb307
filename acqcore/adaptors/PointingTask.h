#pragma once

#include <cstdint>

#include "AITask.h"
#include "RawWordTask.h"

// The analog-input side of the raw-word sampling: mouse, touch slots and
// joysticks. One word per channel; the channel list follows the words and
// scripts cannot change it, since the words' layout is the device's.
class ACQCORE_API PointingTask : public RawWordTask<AITask>
{
public:
    // The current reading, under the lock (read_sample).
    size_t getsample(double* out, size_t outSize, void* reserved) override;

    void addchannel(int id, float lo, float hi) override;
    void clearchannels() override;

    // The free pattern of an unused touch slot: x and y both 0x7FFFFFFF.
    static constexpr uint64_t FreeSlot = 0x7FFFFFFF7FFFFFFFull;

protected:
    PointingTask(uint64_t number, double minRate, double maxRate);

    // A getsample: by default one reading, min(outSize, words) words copied.
    virtual size_t read_sample(double* out, size_t outSize);

    // Makes the sample n words wide (each FreeSlot) with channels 0 .. n-1,
    // ranges 0 to 0; takes the lock. The last run's samples are dropped:
    // they no longer match.
    void set_words(size_t n);
};
