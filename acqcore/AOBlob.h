#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "CriticalSection.h"

// One queued output waveform. The output tasks walk position and done
// themselves.
template <typename T>
struct BlobWaveform
{
    std::unique_ptr<T[]> data;
    size_t size = 0;
    size_t position = 0;
    bool done = false;
};

// The output waveform queue of the analog-output tasks. Waveforms are only
// appended, and never move once queued, so an output thread may keep a
// waveform while the gateway queues the next; the list itself is touched
// under the queue's lock.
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
        BlobWaveform<T>& w = index < waveforms_.size() ? waveforms_[index] : waveforms_.back();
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

    // Stays valid for the queue's lifetime; null past the end.
    BlobWaveform<T>* waveform(size_t index)
    {
        Guard guard(lock_);
        return index < waveforms_.size() ? &waveforms_[index] : nullptr;
    }

private:
    using Guard = std::lock_guard<CriticalSection>;

    CriticalSection lock_;
    std::deque<BlobWaveform<T>> waveforms_;
};
