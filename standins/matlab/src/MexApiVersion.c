/* Which MEX API a 64-bit module was built for: R2017b's (separate real and
 * imaginary data, large array dimensions, the _730 functions). MATLAB reads
 * this export when it loads the module. Every MEX module links this file,
 * as a build with MATLAB links MATLAB's own. */
#include "mex.h"

__declspec(dllexport) void mexfilerequiredapiversion(unsigned int* built_by_release,
                                                     unsigned int* target_api_version)
{
    *built_by_release = 0x2017b;
    *target_api_version = 0x07300000;
}
