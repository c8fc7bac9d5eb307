// What the acquisition handlers share: the manager, the fixed texts and the
// conversion of counts and flags to MATLAB values.
#pragma once

#include "Acqcore.h"
#include "DaqAdaptorManager.h"
#include "Gateway.h"
#include "MxArray.h"
#include "daq_error.h"

#include <cstdint>

namespace stimgate {

inline DaqAdaptorManager& manager() { return acqcore().manager(); }

constexpr uint64_t kAnalogInput = 1, kAnalogOutput = 2, kDigitalIO = 3;

inline const char kBadSubsystem[] = "Invalid subsystem type!!! Input 3 should be 1-3 (1: AI, 2: AO, 3: DIO).";
inline const char kBadFunction[] = "Invalid func type!!!";
inline const char kNotRunning[] = "OBJ is not running and no data is available. Use START before calling GETDATA.";
inline const char kBadSampleCount[] = "SAMPLES must be a scalar value greater than 0.";
inline const char kTooManySamples[] = "More samples requested than available. See SamplesAvailable.";
inline const char kFewerSamples[] =
    "The number of samples requested is not available. The number of samples returned will be reduced.";

inline MxArray count_value(uint64_t n) { return MxArray(mxCreateDoubleScalar(double(n))); }
inline MxArray flag_value(bool b) { return MxArray(mxCreateLogicalScalar(b)); }

// An adaptor answers for a task that does not exist with its own error or,
// in some cases, with no task at all: the gateway refuses the latter too.
template <class Task>
Task& existing(Task* task) {
  if (!task) throw daq_error(std::string("stimgate: the requested task does not exist."));
  return *task;
}

// The task's Setable part by subsystem code.
Setable& setable_task(const CStringEx& adaptor, const CStringEx& device, uint64_t subsystem, uint64_t task);

}  // namespace stimgate
