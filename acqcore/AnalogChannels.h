#pragma once

#include <cstddef>
#include <vector>

#include "AcqcoreApi.h"

// A task's analog channel list: id and input range per channel, in the
// order the channels were added (the order of the values in a sample).
class ACQCORE_API AnalogChannels
{
public:
    AnalogChannels();
    AnalogChannels(const AnalogChannels& other);
    AnalogChannels& operator=(const AnalogChannels& other);
    virtual ~AnalogChannels();

    virtual void addchannel(int id, float lo, float hi);
    virtual void clearchannels();
    virtual size_t nchan();

protected:
    std::vector<int> ids;
    std::vector<float> lo;
    std::vector<float> hi;
};
