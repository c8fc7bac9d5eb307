/*
 * Keeps three parallel vectors with one entry per added channel, so index k of ids, lo and hi
 * describes the same channel. The channel count is the size of the id list.
 */
#include "AnalogChannels.h"

AnalogChannels::AnalogChannels() = default;
AnalogChannels::AnalogChannels(const AnalogChannels& other) = default;
AnalogChannels& AnalogChannels::operator=(const AnalogChannels& other) = default;
AnalogChannels::~AnalogChannels() = default;

void AnalogChannels::addchannel(int id, float low, float high)
{
    ids.push_back(id);
    lo.push_back(low);
    hi.push_back(high);
}

void AnalogChannels::clearchannels()
{
    ids.clear();
    lo.clear();
    hi.clear();
}

size_t AnalogChannels::nchan()
{
    return ids.size();
}
