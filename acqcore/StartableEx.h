#pragma once

#include <cstddef>
#include <cstdint>

#include "GetDataInfo.h"
#include "Startable.h"

// The buffered-input interface the gateway reads through. Sizes are counted
// in values (samples times channels) except samplesAcquired and
// samplesAvailable, which count samples. A null output pointer asks for the
// size that the same call with a buffer would copy.
//
// getdata's n counts the values wanted; 0 asks for the size of the first
// unread segment, and all bits set sets no count: the call fills what
// outSize holds (the gateway's read of a segment it sized by that query).
//
// Sample counts and positions (the counts, the markers, peekfront's distance
// from the front mark) run from the start of acquisition and are 64-bit in
// both words; what fits in memory (output sizes, values copied) is size_t.
class ACQCORE_API StartableEx : public Startable
{
public:
    StartableEx();
    StartableEx(const StartableEx& other);
    StartableEx& operator=(const StartableEx& other);

    virtual void flushdata(size_t nseg) = 0;
    virtual void trigger(size_t value) = 0;
    virtual size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved) = 0;
    virtual size_t peekdata(double* out, size_t outSize, void* reserved) = 0;
    virtual uint64_t samplesAcquired() = 0;
    virtual uint64_t samplesAvailable() = 0;
    virtual uint64_t flushmarker() = 0;
    virtual uint64_t frontmarker() = 0;
    virtual uint64_t backmarker() = 0;
    virtual uint64_t peekfront(double* out, size_t outSize, void* reserved) = 0;
    virtual size_t getback(double* out, size_t outSize, void* reserved) = 0;
};
