#pragma once

// The simulated EyeLink tracker's test hooks, exported by name from our
// eyelink_core stand-in. Tests find them with GetProcAddress in the library
// that acqeyelink loaded.

#include <stddef.h>
#include <stdint.h>

// The sample fields, numbered as the hooks and EyeLinkSimValue name them.
enum EyeLinkSimField { SimPx = 1, SimPy, SimHx, SimHy, SimGx, SimGy, SimPa };

// The value of a field of eye 0 or 1 in the tracker's sample number n: every
// field of every sample differs, and each is a whole float (exact below
// about 10 million samples).
inline float EyeLinkSimValue(int field, int eye, uint32_t n)
{
    return static_cast<float>(field * 1000000 + eye * 100000 + static_cast<int>(n % 100000));
}

extern "C" {
// Back to a fresh tracker: no connection, empty logs, no failures, eye
// available 2 (binocular), samples made by the clock, the library's own hooks.
typedef void (*eyelink_sim_reset_fn)(void);
// What eyelink_eye_available answers from now on.
typedef void (*eyelink_sim_set_eye_fn)(int16_t eye);
// Manual samples: a new sample only when pushed. Otherwise, while recording,
// sample n is due n - 1 milliseconds after the start of recording.
typedef void (*eyelink_sim_set_manual_fn)(int on);
// Makes a new sample available; returns its number.
typedef uint32_t (*eyelink_sim_push_sample_fn)(void);
// The number of the newest sample read into a buffer (0: none).
typedef uint32_t (*eyelink_sim_last_read_fn)(void);
// From now on the named call returns this result (0 clears it); the call
// then does nothing else.
typedef void (*eyelink_sim_fail_fn)(const char* function, int16_t result);
typedef int (*eyelink_sim_state_fn)(void);
// The texts of eyecmd_printf, or every call but the polls (name and
// arguments), one a line. Copies at most size bytes with a terminating
// zero; returns the whole length.
typedef size_t (*eyelink_sim_text_fn)(char* out, size_t size);
// Entry index (1 to 17) of the installed table (installed = 1) or of the
// library's own table.
typedef void* (*eyelink_sim_hook_fn)(int installed, int index);
// Calls entry index of the installed table; the library's own entries log
// their index in eyelink_sim_hook_calls.
typedef void (*eyelink_sim_call_hook_fn)(int index);
}
