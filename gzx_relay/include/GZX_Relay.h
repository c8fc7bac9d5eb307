// GZX_Relay: the Oculant tracker's data shared by every program on one PC.
// Link GZX_Relay_64 (or GZX_Relay_32) of the same word size as the writer.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "GZX_Records.h"

#ifdef __cplusplus
#define GZX_EXTERN_C extern "C"
#else
#define GZX_EXTERN_C extern
#endif

#ifdef GZX_RELAY_BUILD
#define GZX_API GZX_EXTERN_C
#define GZX_API_DATA GZX_EXTERN_C
#define GZX_API_CXX
#else
#define GZX_API GZX_EXTERN_C __declspec(dllimport)
#define GZX_API_DATA GZX_EXTERN_C __declspec(dllimport)
#define GZX_API_CXX __declspec(dllimport)
#endif

// Kinds carried in the high 16 bits of the "GZX_message" WPARAM.
enum {
  GZX_MSG_EyeData = 0x02,
  GZX_MSG_ROIChanged = 0x0D,
  GZX_MSG_Command = 0x14,
  GZX_MSG_StatusChanged = 0x15,
  GZX_MSG_ImageReady = 0x19,
  GZX_MSG_ImageBuffered = 0x1C,
  GZX_MSG_EyeDataBuffered = 0x1D,
  GZX_MSG_HeadDataBuffered = 0x1E,
  GZX_MSG_HeadData = 0x21
};

enum { GZX_STATUS_DistributorAttached = 10 };

typedef enum GZX_ParseType {
  PARSE_HEAD = 0,
  PARSE_OK,
  PARSE_ACTION,
  PARSE_END,
  PARSE_COMMENT,
  PARSE_ERROR_HEAD,
  PARSE_ERROR_UnknownCommand,
  PARSE_ERROR_MissingParameter,
  PARSE_ERROR_EmptyLine,
  PARSE_ERROR_SendMessageTimeOut,
  PARSE_ERROR_IllegalParameter,
  PARSE_ERROR_ParserIsNotRunning,
  PARSE_TAIL
} GZX_ParseType;

// A callback registered with GZX_InsertCallback runs on its own thread.
typedef int(__cdecl* GZX_CallbackFunction)(int kind, int sub, int p1, int p2, void* user);

#define GZX_FN(ret, name, params) GZX_API ret GZX_##name params;
#define GZX_FN_TWIN(ret, name, params, args) \
  GZX_API ret GZX_##name params;             \
  GZX_API ret __stdcall gzxs_##name params;
#define GZX_FN_OWNTWIN(ret, name, params, twinparams) \
  GZX_API ret GZX_##name params;                      \
  GZX_API ret __stdcall gzxs_##name twinparams;
#define GZX_DATA(type, name, dims) GZX_API_DATA type name dims;
// The functions with C++ linkage exist for C++ callers only: C cannot name them.
#ifdef __cplusplus
#define GZX_FN_CXX(ret, name, params) GZX_API_CXX ret GZX_##name params;
#define GZX_FN_TWIN_CXX(ret, name, params, args) \
  GZX_API ret GZX_##name params;                 \
  GZX_API_CXX ret __stdcall gzxs_##name params;
#else
#define GZX_FN_CXX(ret, name, params)
#define GZX_FN_TWIN_CXX(ret, name, params, args) GZX_API ret GZX_##name params;
#endif
#include "GZX_ExportList.h"
#undef GZX_FN
#undef GZX_FN_TWIN
#undef GZX_FN_OWNTWIN
#undef GZX_FN_CXX
#undef GZX_FN_TWIN_CXX
#undef GZX_DATA
