#pragma once

// The three calls of the InpOut32 port driver's library that the system
// uses. The library exports them by ordinal only (3, 4 and 5); the import
// library made from our .def binds these names to those ordinals.
#include <windows.h>

#include <cstdint>

#ifdef INPOUT_STANDIN_BUILD
#define INPOUT_API __declspec(dllexport)
#else
#define INPOUT_API __declspec(dllimport)
#endif

extern "C" {
// Ordinal 3: non-zero when the kernel driver is open.
INPOUT_API BOOL WINAPI PortDriverOpen();
// Ordinal 4: one byte from an I/O port, in the low 8 bits.
INPOUT_API WORD WINAPI PortReadByte(WORD port);
// Ordinal 5: one byte to an I/O port.
INPOUT_API void WINAPI PortWriteByte(WORD port, WORD value);
}
