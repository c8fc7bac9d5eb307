#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "AIBlob.h"
#include "AITask.h"
#include "DIOTask.h"
#include "CriticalSection.h"
#include "SamplingGrid.h"
#include "Timer.h"

// What every software-clocked task that fills an AIBlob from the 1 ms clock
// does alike: the eye trackers that keep latest values (float samples) and
// the pointing devices and ports that store raw words (double elements).
// The derived task says how one grab stores the samples due; the reading
// operations here enter the task lock and grab first, so a caller always
// sees every sample due up to the moment it asks.
//
// Base is AITask or DIOTask: both read their samples through these
// operations.
//
// Threads: the clock calls grabSample(false) and only tries the lock; the
// host's thread enters it. The buffer pointer changes only under the lock.
template <typename T, typename Base = AITask>
class BufferedTask : public Base
{
public:
    BufferedTask(const BufferedTask&) = delete;
    BufferedTask& operator=(const BufferedTask&) = delete;

    void stop() override
    {
        std::lock_guard<CriticalSection> guard(lock);
        stopLocked();
    }

    void grabSample(bool force) override
    {
        std::unique_lock<CriticalSection> guard(lock, std::defer_lock);
        if (force)
            guard.lock();
        else if (!guard.try_lock())
            return; // the next grab takes these milliseconds
        grabLocked();
    }

    void flushdata(size_t nseg) override
    {
        // Under the lock: the clock may be writing into the buffer.
        std::lock_guard<CriticalSection> guard(lock);
        if (buffer)
            buffer->flushdata(nseg);
        grid.rewind();
        clock.start();
    }

    void trigger(size_t) override {}

    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void*) override
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        if (!out)
            grabLocked();
        if (n == 0)
            // Unread values are held in memory, so their count fits size_t.
            return static_cast<size_t>(buffer->segment_available(buffer->first_unread_segment()));
        size_t produced = buffer->getdata(out, outSize, n, info);
        if (info) {
            info->rate = this->Setable::get("SampleRate", false).scalar();
            info->trigger = this->triggerSample;
        }
        return produced;
    }

    size_t peekdata(double* out, size_t outSize, void*) override
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        if (!out)
            grabLocked();
        return buffer->peekdata(out, outSize);
    }

    uint64_t samplesAcquired() override
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        grabLocked();
        return buffer->acquired() / buffer->nchan();
    }

    uint64_t samplesAvailable() override
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        grabLocked();
        return buffer->available() / buffer->nchan();
    }

    uint64_t flushmarker() override { return marker(&AIBlob<T>::flushmarker); }
    uint64_t frontmarker() override { return marker(&AIBlob<T>::frontmarker); }
    uint64_t backmarker() override { return marker(&AIBlob<T>::backmarker); }

    uint64_t peekfront(double* out, size_t outSize, void*) override
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        if (!out)
            grabLocked();
        return buffer->peekfront(out, outSize);
    }

    size_t getback(double* out, size_t outSize, void*) override
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        if (!out)
            grabLocked();
        return buffer->getback(out, outSize);
    }

protected:
    explicit BufferedTask(uint64_t number) : Base(number), clock(Timer::Milliseconds) {}

    // Stores the samples due since the last grab; under the lock.
    virtual void grabLocked() = 0;

    // Off the clock, the open segment ended after one last grab; under the
    // lock.
    void stopLocked()
    {
        if (!this->running())
            return;
        this->stopSoftwareTimer(this);
        if (buffer && buffer->segment_opened() && !buffer->segment_closed()) {
            grabLocked();
            buffer->close_segment(AIBlob<T>::None);
        }
        this->running(false);
    }

    CriticalSection lock;
    std::unique_ptr<AIBlob<T>> buffer;
    Timer clock;
    SamplingGrid grid;

private:
    uint64_t marker(uint64_t (AIBlob<T>::*read)())
    {
        std::lock_guard<CriticalSection> guard(lock);
        if (!buffer)
            return 0;
        grabLocked();
        return ((*buffer).*read)();
    }
};
