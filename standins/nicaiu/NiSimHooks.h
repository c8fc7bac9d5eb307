#pragma once

// The simulated driver's test hooks: exports of the stand-in nicaiu.dll
// beside the driver's own calls, which tests reach with GetProcAddress
// (testing/nisim wraps them). acqni never calls them.

#include <stdint.h>

#ifdef NISIM_BUILD
#define NISIM_API __declspec(dllexport)
#else
#define NISIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The manual clock ("clock=manual" in the sidecar, or switched on here):
// moves simulated time on and returns when every every-N-samples and done
// callback due by then has run on the driver's callback thread.
typedef void (*nisim_advance_us_fn)(uint64_t microseconds);
typedef uint64_t (*nisim_now_us_fn)();
typedef void (*nisim_set_manual_clock_fn)(int on);
// The next call of the named driver function fails with code and text (the
// extended error text). A read failed with -200278 still delivers its data.
// Code 0 withdraws the faults still waiting for that function.
typedef void (*nisim_fail_fn)(const char* function, int32_t code, const char* text);
// A digital input line's level, e.g. "Dev1/port1/line0"; an output line's
// last written level (-1 when never written); an analog output's level now.
typedef void (*nisim_set_di_fn)(const char* line, int value);
typedef int (*nisim_get_do_fn)(const char* line);
typedef double (*nisim_ao_level_fn)(const char* channel);
// The call log: one line per call, "Function task-name arguments". The text
// call returns the size needed with the NUL; count counts one function.
typedef uint32_t (*nisim_log_text_fn)(char* buffer, uint32_t size);
typedef uint32_t (*nisim_log_count_fn)(const char* function);
typedef void (*nisim_log_clear_fn)();
typedef uint32_t (*nisim_task_count_fn)();
// How long each callback ran, in seconds, oldest first (at most the last
// 100000); returns how many there are. Cleared by the log's clear.
typedef uint32_t (*nisim_callback_seconds_fn)(double* out, uint32_t size);

#ifdef __cplusplus
}
#endif
