// Indices 20 to 29: the acquisition side for MATLAB scripts.
#pragma once

#include "mex.h"

namespace stimgate {

void adaptor_information(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);  // 20
void create_delete_task(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);   // 21
void analog_input(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);         // 22
void analog_output(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);        // 23
void digital_io(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);           // 24
void set_task_property(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);    // 25
void get_task_property(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);    // 26
void task_events(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);          // 27
// Returns one struct of format, size, frame times, frames and vertical flip; job 4 adds the
// copying call's result as SamplesFromMarker.
void webcam_frames(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);        // 28
// Jobs 0 to 4 write a text, count waiting bytes, read up to the first zero byte, read everything,
// or read up to a terminator.
void serial_port_job(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);      // 29

}  // namespace stimgate
