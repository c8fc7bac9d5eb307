#pragma once

#include <cstdint>

#include "NIDAQmx.h"

// The driver task that an NI object owns, and the check that turns a failed
// driver call into a daq_error carrying the driver's own explanation. The
// adaptor (its probe task) and every NI task derive from it; the tasks first
// bring themselves to a stopped state in their override.
class NIException
{
public:
    NIException();
    virtual ~NIException();
    NIException(const NIException&) = delete;
    NIException& operator=(const NIException&) = delete;

protected:
    // 0 when error is 0. Otherwise clears the driver task and throws
    // "<place>, <the driver's extended error text>".
    virtual int32_t DAQmxErrChk(const char* place, int32_t error);
    // Clears the driver task, if there is one, and forgets its handle, so
    // that no later call reaches a handle the driver has already let go.
    void clearTask();

    TaskHandle taskHandle;
    // Which driver task the handle holds: 0 none, 1 the timed task built by
    // start, 2 the on-demand task for single samples or line values.
    int32_t configured;
};
