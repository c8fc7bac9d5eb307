// dxprobe: tells a MATLAB script whether the media libraries the stimulus
// gateway rests on can be loaded. 0: all three; 1: the Direct3D 9
// extensions or XAudio2 2.7 cannot (Media Foundation then untold); 2: those
// two load but Media Foundation does not. Only loading is tried; nothing
// stays loaded.
#include <windows.h>

#include "mex.h"

namespace {

// By plain name through the standard search order, as the gateway finds
// these libraries: one that only PATH leads to counts for both.
HMODULE Load(const char* name)
{
    return LoadLibraryA(name);
}

double Probe()
{
    double result = 0;
    if (HMODULE mf = Load("mfplat.dll"))
        FreeLibrary(mf);
    else
        result = 2;
    // Held together: XAudio2 may need what the other brought in.
    HMODULE d3dx = Load("d3dx9_43.dll");
    HMODULE xaudio = Load("XAudio2_7.dll");
    if (!d3dx || !xaudio)
        result = 1;
    if (d3dx)
        FreeLibrary(d3dx);
    if (xaudio)
        FreeLibrary(xaudio);
    return result;
}

} // namespace

extern "C" __declspec(dllexport) void mexFunction(int, mxArray* plhs[], int, const mxArray*[])
{
    plhs[0] = mxCreateDoubleScalar(Probe());
}
