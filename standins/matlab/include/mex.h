/* The MATLAB MEX API as this project uses it (see matrix.h). */
#ifndef STIMGATE_STANDIN_MEX_H
#define STIMGATE_STANDIN_MEX_H

#include "matrix.h"

#ifdef MX_STANDIN_BUILD_LIBMEX
#define MEX_API __declspec(dllexport)
#else
#define MEX_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The entry every MEX module exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#if defined(_WIN64)
/* Exported beside mexFunction by a 64-bit module: the release whose API it
 * was built with and the API it targets, which MATLAB reads when it loads
 * the module. The API-version source of the build defines it. */
void mexfilerequiredapiversion(unsigned int* built_by_release, unsigned int* target_api_version);
#endif

/* Raise a MATLAB error; these never return to the caller. */
MEX_API void mexErrMsgTxt(const char* message);
MEX_API void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
MEX_API void mexWarnMsgTxt(const char* message);
MEX_API void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
MEX_API int mexPrintf(const char* format, ...);
/* Calls a MATLAB function; returns 0 on success. Raising an error through
 * "error" does not return. */
MEX_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
MEX_API int mexAtExit(void (*exit_fcn)(void));
MEX_API void mexLock(void);
MEX_API void mexUnlock(void);
MEX_API bool mexIsLocked(void);
MEX_API void mexMakeArrayPersistent(mxArray* pa);
MEX_API void mexMakeMemoryPersistent(void* ptr);

#ifdef __cplusplus
}
#endif

#endif
