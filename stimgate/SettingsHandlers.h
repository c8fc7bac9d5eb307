// Indices 11 and 12: the stimulus settings and queries that belong to no
// single object, and the keyboard reader.
#pragma once

#include "mex.h"

namespace stimgate {

void stimulus_settings(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);  // 11
void keyboard(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);           // 12

// Lets go of the keyboard reader; the module's exit runs it last.
void release_keyboard();

}  // namespace stimgate
