#pragma once

#include <windows.h>

#include "AcqcoreApi.h"

// The WASAPI result check of the wasapi adaptor and its task: a failure
// becomes daq_error "what (code: 0xHRESULT)".
class ACQCORE_API WasapiException
{
public:
    virtual ~WasapiException();
    HRESULT check(const char* what, HRESULT hr) const;
};
