#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "BufferedTask.h"
#include "TrackerTask.h"
#include "daq_error.h"

// The sampling of pointing devices and port lines (mouse, touch slots,
// joysticks, parallel-port and digital lines): one sample is a row of raw
// 8-byte words, stored bit for bit in the buffer's double elements. Each
// grab reads the device once and stores that reading for every sampling
// instant that came due since the last grab, so the sample count follows
// the clock even when grabs are late.
//
// Base is AITask (one word per channel) or DIOTask (the packed input
// lines). The derived task sizes `sample` and reads its device into it
// (read_device). A derived task's destructor must call stop(): the last
// grab reads the device through the derived part.
template <typename Base>
class RawWordTask : public BufferedTask<double, Base>
{
    using Buffered = BufferedTask<double, Base>;

public:
    ~RawWordTask() override
    {
        // Only leaves the clock: the derived part that reads the device is
        // gone, so no last grab here (the derived destructor's stop made it).
        std::lock_guard<CriticalSection> guard(this->lock);
        if (this->running())
            this->stopSoftwareTimer(this);
        this->running(false);
    }

    void start() override
    {
        // The flag and the buffer change under the lock: the clock reads
        // both there, and a second start without a stop finds it still
        // writing into the old buffer.
        std::lock_guard<CriticalSection> guard(this->lock);
        try {
            this->running(true);
            this->logging(true);
            this->buffer.reset();
            double rate = this->Setable::get("SampleRate", true).scalar();
            if (!TrackerTask::ValidSampleRate(rate))
                rate = 1000; // only valid rates are ever stored
            this->grid.restart(static_cast<uint64_t>(1000 / rate));
            // Blocks of 100 ms; AIBlob keeps at least one sample per block.
            this->buffer = std::make_unique<AIBlob<double>>(sample.size(), static_cast<size_t>(rate * 0.1));
            this->buffer->open_segment(AIBlob<double>::None);
            this->startSoftwareTimer(this);
            this->clock.start();
        } catch (...) {
            this->stopSoftwareTimer(this);
            this->logging(false);
            this->running(false);
            throw;
        }
    }

    void stop() override
    {
        std::lock_guard<CriticalSection> guard(this->lock);
        if (!this->running())
            return;
        this->stopLocked();
        this->logging(false);
    }

    // Refused while running; "SampleRate" must be a whole divisor of 1000
    // from 1 to 1000; the device's own properties go through
    // set_device_property first.
    void set(const CStringEx& name, Property value) override
    {
        auto stored = this->properties.find(name);
        if (stored != this->properties.end() && stored->second == value)
            return;
        if (this->running())
            throw daq_error("%s: Property can not be set while Running is set to 'On'.", name.c_str());
        if (name == "SampleRate" && !TrackerTask::ValidSampleRate(value.scalar()))
            throw daq_error("The sample rate of this device has to be a divisor of 1000.");
        set_device_property(name, value);
        Setable::set(name, std::move(value));
    }

protected:
    // Stores the initial "SampleRate": 1000, or maxRate when 1000 lies
    // outside [minRate, maxRate].
    RawWordTask(uint64_t number, double minRate, double maxRate) : Buffered(number)
    {
        double rate = 1000;
        if (rate < minRate || rate > maxRate)
            rate = maxRate;
        Setable::set("SampleRate", Property("SampleRate", rate));
    }

    // Reads the device once into `sample`; under the lock. now is the
    // clock's elapsed milliseconds (low 32 bits) at the reading.
    virtual void read_device(uint32_t now) = 0;
    // Checks (throws daq_error) and may replace a property before it is
    // stored; called stopped and unlocked. Does nothing by default.
    virtual void set_device_property(const CStringEx&, Property&) {}

    void grabLocked() override
    {
        if (!this->running() || !this->buffer)
            return;
        const uint64_t now = this->clock.elapsed64();
        if (this->grid.ticks >= now)
            return;
        read_device(static_cast<uint32_t>(now));
        const size_t width = sample.size();
        if (width == 0 || width != this->buffer->nchan()) {
            this->grid.advance(now, [] {});
            return;
        }
        AIBlob<double>& blob = *this->buffer;
        size_t room = 0;
        double* head = blob.writehead(room);
        size_t pending = 0;
        this->grid.advance(now, [&] {
            if (room < width) {
                // Rows never straddle blocks: a block holds whole samples.
                blob.commit(pending);
                pending = 0;
                head = blob.writehead(room);
            }
            std::memcpy(head, sample.data(), width * sizeof(uint64_t));
            head += width;
            room -= width;
            pending += width;
        });
        blob.commit(pending);
    }

    // Copies the first count words of `sample` bit for bit into out.
    size_t copy_words(double* out, size_t count) const
    {
        count = std::min(count, sample.size());
        if (!out)
            return 0;
        std::memcpy(out, sample.data(), count * sizeof(uint64_t));
        return count;
    }

    // The words of one sample.
    std::vector<uint64_t> sample;
};
