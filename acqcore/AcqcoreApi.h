#pragma once

// acqcore's classes are shared by the gateway and the plug-ins; acqcore
// itself is built with ACQCORE_BUILD and exports them, everyone else imports.
#if defined(ACQCORE_BUILD)
#define ACQCORE_API __declspec(dllexport)
#else
#define ACQCORE_API __declspec(dllimport)
#endif
