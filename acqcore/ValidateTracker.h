#pragma once

#include "CStringEx.h"
#include "daq_error.h"

// The device lookup of the adaptors that keep their device records in a
// std::map keyed by device id: the record of exactly that id.
template <typename Devices>
auto ValidateTracker(Devices& devices, const CStringEx& id) -> decltype((devices.begin()->second))
{
    auto it = devices.find(id);
    if (it == devices.end())
        throw daq_error("Failure to find the requested data acquisition device: %s", id.c_str());
    return it->second;
}
