#pragma once

// What the tests see of the stand-in port driver: a simulated I/O space of
// 65536 bytes (a port write latches the byte, a read returns it; a test sets
// the status registers it wants read), a log of every write, and the answer
// of the driver-open check.
//
// The check's answers come from the environment variable
// STIMGATE_INPOUT_OPEN, read at the first check: a comma-separated list of
// 0 and 1 consumed one answer per check, the last one repeating ("0,1":
// closed once, then open). Unset means open. PortSimSetOpen overrides it.
#include <cstddef>
#include <cstdint>

#ifdef INPOUT_STANDIN_BUILD
#define INPOUT_SIM_API __declspec(dllexport)
#else
#define INPOUT_SIM_API __declspec(dllimport)
#endif

extern "C" {
INPOUT_SIM_API void PortSimSetByte(uint16_t port, uint8_t value);
INPOUT_SIM_API uint8_t PortSimGetByte(uint16_t port);
// Empties the write log, sets every byte of the I/O space to 0 and makes
// writes immediate again.
INPOUT_SIM_API void PortSimReset();
INPOUT_SIM_API size_t PortSimWriteCount();
// The i-th logged write; false past the end.
INPOUT_SIM_API bool PortSimWriteAt(size_t i, uint16_t* port, uint8_t* value);
// 1 open, 0 closed, -1 back to the environment's list.
INPOUT_SIM_API void PortSimSetOpen(int state);
INPOUT_SIM_API size_t PortSimOpenChecks();
// The next write of the value to the port waits, before it reaches the
// register or the log, until PortSimReleaseWrite; PortSimWaitHeld waits up
// to the time for that write to arrive and tells whether it is waiting.
INPOUT_SIM_API void PortSimHoldWrite(uint16_t port, uint8_t value);
INPOUT_SIM_API bool PortSimWaitHeld(uint32_t milliseconds);
INPOUT_SIM_API void PortSimReleaseWrite();
// Each later write takes a varying time, up to the given one, before it
// reaches the register, as a real driver's call does.
INPOUT_SIM_API void PortSimSetWriteTime(uint32_t mostNanoseconds);
}
