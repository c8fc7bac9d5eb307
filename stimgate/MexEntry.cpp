// The module's only export.
#include "Gateway.h"

extern "C" __declspec(dllexport) void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  stimgate::enter(nlhs, plhs, nrhs, prhs);
}
