#pragma once

// The calls of SR Research's client library eyelink_core that acqeyelink
// makes, as we declare them. acqeyelink imports them by ordinal (the import
// library comes from eyelink_core.def); our simulated tracker in
// standins/eyelink_core implements the same declarations.

#include <stdint.h>

#ifdef __cplusplus
#define EYELINK_EXTERN_C extern "C"
#else
#define EYELINK_EXTERN_C extern
#endif

#ifdef EYELINK_CORE_BUILD
#define EYELINK_API EYELINK_EXTERN_C
#else
#define EYELINK_API EYELINK_EXTERN_C __declspec(dllimport)
#endif

// The library's functions use the Windows calling convention; the one
// variadic function cannot and is cdecl.
#define ELCALLTYPE __stdcall

// Which eye a sample field belongs to, and what eyelink_eye_available
// reports while recording.
enum { LEFT_EYE = 0, RIGHT_EYE = 1, BINOCULAR = 2 };

// One sample as the library hands it out. Reads go into a larger buffer
// (EyeLinkSampleBuffer) so that a library writing a longer record than
// ours never writes past it.
typedef struct FSAMPLE {
    uint32_t time;   // tracker time, ms
    int16_t type;
    uint16_t flags;
    float px[2];     // raw pupil x, per eye
    float py[2];     // raw pupil y
    float hx[2];     // head-referenced x
    float hy[2];     // head-referenced y
    float pa[2];     // pupil size
    float gx[2];     // gaze x
    float gy[2];     // gaze y
    float rx, ry;    // screen resolution, pixels per degree
    uint16_t status;
    uint16_t input;
    uint16_t buttons;
    int16_t htype;
    int16_t hdata[8];
} FSAMPLE;

typedef union EyeLinkSampleBuffer {
    FSAMPLE sample;
    unsigned char room[1024];
} EyeLinkSampleBuffer;

// The library's hook table: the functions it calls to draw calibration and
// camera displays and to report. A task installs it with its seventeenth
// entry silenced.
typedef void(ELCALLTYPE* EyeLinkHook)(void);
typedef void(ELCALLTYPE* EyeLinkImageTitleHook)(int16_t threshold, char* title);

enum { EYELINK_HOOK_COUNT = 17 };

typedef struct HOOKFCNS {
    EyeLinkHook entries[EYELINK_HOOK_COUNT - 1];
    EyeLinkImageTitleHook image_title_hook; // the seventeenth
} HOOKFCNS;

EYELINK_API int16_t ELCALLTYPE eyelink_is_connected(void);                            // 13
EYELINK_API int16_t ELCALLTYPE eyelink_newest_float_sample(void* buffer);              // 53
EYELINK_API int16_t ELCALLTYPE eyelink_eye_available(void);                           // 54
EYELINK_API int16_t ELCALLTYPE open_eyelink_connection(int16_t mode);                 // 101
EYELINK_API void ELCALLTYPE close_eyelink_connection(void);                           // 102
EYELINK_API int16_t __cdecl eyecmd_printf(const char* format, ...);                    // 131
EYELINK_API int16_t ELCALLTYPE start_recording(int16_t fileSamples, int16_t fileEvents,
                                               int16_t linkSamples, int16_t linkEvents); // 136
EYELINK_API void ELCALLTYPE stop_recording(void);                                     // 138
EYELINK_API int16_t ELCALLTYPE set_eyelink_address(char* address);                    // 150
EYELINK_API int16_t ELCALLTYPE setup_graphic_hook_functions(HOOKFCNS* hooks);         // 406
EYELINK_API HOOKFCNS* ELCALLTYPE get_all_hook_functions(void);                        // 411
