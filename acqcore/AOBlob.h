#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "CriticalSection.h"

// One queued output waveform: its data, its size in values, the values
// already output (never more than its size) and whether it has been output
// to its end.
template <typename T>
struct BlobWaveform
{
    std::unique_ptr<T[]> data;
    size_t size = 0;
    size_t position = 0;
    bool done = false;
};

// The output waveform queue of the analog-output tasks. Waveforms are only
// appended, and their data never moves once queued, so an output thread may
// copy from a waveform while the gateway queues the next. Positions and
// done flags are read and moved only under the queue's lock: the output
// thread walks them while the gateway's thread asks what remains.
template <typename T>
class AOBlob
{
public:
    AOBlob() = default;
    virtual ~AOBlob() = default;
    AOBlob(const AOBlob&) = delete;
    AOBlob& operator=(const AOBlob&) = delete;

    size_t put(const double* data, size_t n)
    {
        if (n == 0 || !data)
            return 0;
        BlobWaveform<T> w;
        w.data.reset(new T[n]);
        for (size_t k = 0; k < n; ++k)
            w.data[k] = static_cast<T>(data[k]);
        w.size = n;
        Guard guard(lock_);
        waveforms_.push_back(std::move(w));
        return n;
    }

    void rewind()
    {
        Guard guard(lock_);
        for (BlobWaveform<T>& w : waveforms_) {
            w.position = 0;
            w.done = false;
        }
    }

    // index past the end: the last waveform.
    void reset(size_t index, bool clearDone)
    {
        Guard guard(lock_);
        if (waveforms_.empty())
            return;
        BlobWaveform<T>& w = at(index);
        w.position = 0;
        if (clearDone)
            w.done = false;
    }

    // Counted like the tasks' sample counts, in 64 bits.
    uint64_t remaining()
    {
        Guard guard(lock_);
        uint64_t sum = 0;
        for (const BlobWaveform<T>& w : waveforms_) {
            if (!w.done && w.size > w.position)
                sum += w.size - w.position;
        }
        return sum;
    }

    size_t count()
    {
        Guard guard(lock_);
        return waveforms_.size();
    }

    // What waveform index (the last one past the end) has not output yet.
    struct Unplayed
    {
        const T* data = nullptr; // stays valid for the queue's lifetime
        size_t values = 0;
    };
    Unplayed unplayed(size_t index)
    {
        Guard guard(lock_);
        if (waveforms_.empty())
            return {};
        const BlobWaveform<T>& w = at(index);
        return {w.data.get() + w.position, w.size - w.position};
    }

    // values more of waveform index (the last one past the end) have been
    // output; at its end it is done.
    void advance(size_t index, size_t values)
    {
        Guard guard(lock_);
        if (waveforms_.empty())
            return;
        BlobWaveform<T>& w = at(index);
        w.position = values < w.size - w.position ? w.position + values : w.size;
        if (w.position == w.size)
            w.done = true;
    }

    // The size in values of waveform index; 0 past the end.
    size_t size(size_t index)
    {
        Guard guard(lock_);
        return index < waveforms_.size() ? waveforms_[index].size : 0;
    }

private:
    using Guard = std::lock_guard<CriticalSection>;

    // Under the lock, on a queue that is not empty.
    BlobWaveform<T>& at(size_t index)
    {
        return index < waveforms_.size() ? waveforms_[index] : waveforms_.back();
    }

    CriticalSection lock_;
    std::deque<BlobWaveform<T>> waveforms_;
};
