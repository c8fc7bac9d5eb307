/*
 * Throws daq_error naming the step and hex code for a negative HRESULT; other results return
 * unchanged.
 */
#include "WasapiException.h"

#include "daq_error.h"

WasapiException::~WasapiException() = default;

HRESULT WasapiException::check(const char* what, HRESULT hr) const
{
    if (hr < 0)
        throw daq_error("%s (code: 0x%X)", what, static_cast<unsigned>(hr));
    return hr;
}
