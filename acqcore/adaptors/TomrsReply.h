#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "AcqcoreApi.h"

// The TOMrs tracker's commands and its answer to a measurement request.
namespace tomrs {

// The select-profile command for a camera profile. The profile goes into
// an attribute, so & < > " ' are written as entities: a profile text can
// never end the attribute or the element early.
ACQCORE_API std::string SelectProfileCommand(const std::string& profile);

extern ACQCORE_API const char* const StartRecordingCommand;
extern ACQCORE_API const char* const NewestMeasurementCommand;
extern ACQCORE_API const char* const StopRecordingCommand;

// One reply, parsed from the bytes one receive returned (never past them):
// valid when the document's first node is an element whose "state" is
// "true" exactly; its "value" cut at ";" into the values, empty pieces
// kept in their places.
struct ACQCORE_API Reply
{
    bool valid = false;
    std::vector<std::string> values;

    static Reply parse(const char* bytes, size_t length);
    // Value at position k as std::stof reads it; false when there is no
    // such position or it does not convert.
    bool value(int k, float& out) const;
};

} // namespace tomrs
