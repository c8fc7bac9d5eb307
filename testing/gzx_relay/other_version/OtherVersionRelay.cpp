// A GZX_Relay_64.dll of another version, for tests only: it answers the
// version that GZX_RELAY_TEST_VERSION names (296.0 when unset) and
// otherwise offers the calls acqoculant imports, doing nothing: no shared
// section, no client attached, no data.
#include <cstdlib>

#define GZX_RELAY_BUILD
#include "GZX_Relay.h"

#define OTHER_RELAY extern "C" __declspec(dllexport)

OTHER_RELAY double GZX_GetDLLVersion(void)
{
    const char* version = std::getenv("GZX_RELAY_TEST_VERSION");
    return version ? std::atof(version) : 296.0;
}

OTHER_RELAY int GZX_GetStatus(unsigned) { return 0; }
OTHER_RELAY int GZX_InsertCallback(GZX_CallbackFunction, void*) { return 1; }
OTHER_RELAY int GZX_RemoveCallback(GZX_CallbackFunction) { return 5; }
OTHER_RELAY int GZX_GetCallbackListLength(void) { return 0; }

#define POINT_GETTER(name) \
    OTHER_RELAY int GZX_##name(int, GZX_RealPoint* out) { *out = GZX_RealPoint{0, 0}; return 0; }
#define VALUE_GETTER(name) \
    OTHER_RELAY int GZX_##name(int, double* out) { *out = 0; return 0; }

POINT_GETTER(GetGazePoint2)
POINT_GETTER(GetGazePointSmoothed2)
POINT_GETTER(GetGazePointCorrected2)
POINT_GETTER(GetGazeAngle2)
POINT_GETTER(GetGazeAngleSmoothed2)
POINT_GETTER(GetGazeAngleCorrected2)
POINT_GETTER(GetPupilSize2)
POINT_GETTER(GetComponentVelocity2)
VALUE_GETTER(GetPupilAngle2)
VALUE_GETTER(GetPupilAspectRatio2)
VALUE_GETTER(GetTotalVelocity2)
VALUE_GETTER(GetTorsion2)
VALUE_GETTER(GetDrift2)
VALUE_GETTER(GetFixationSeconds2)
OTHER_RELAY int GZX_GetDataQuality2(int, int* out) { *out = 0; return 0; }
