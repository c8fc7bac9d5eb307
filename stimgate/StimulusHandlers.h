// Indices 0 to 5, 8, 9 and 10: screens, drawing and flipping, and the
// stimulus objects.
#pragma once

#include "mex.h"

namespace stimgate {

// Every entry has the mexFunction signature: it fills nlhs outputs in plhs from the nrhs inputs in
// prhs. The trailing number is the entry's index, and input 1 usually carries a code that selects
// the action.
void display_adapters(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);  // 0
void screens(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);           // 1
void create_object(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);     // 2
void destroy_objects(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);   // 3
void activate_objects(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);  // 4
void move_objects(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);      // 5
void set_property(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);      // 6
void get_property(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);      // 7
void draw_frame(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);        // 8
void flip(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);              // 9
void play_sounds(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);       // 10

}  // namespace stimgate
