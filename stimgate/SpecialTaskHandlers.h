// Indices 40 to 43: special tasks, event codes, the trial clock and rewards.
#pragma once

#include "mex.h"

namespace stimgate {

void register_special_task(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);  // 40
void all_special_tasks(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);      // 41
void event_codes(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);            // 42
void reward(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);                 // 43

}  // namespace stimgate
