#pragma once

// The three calls of the InpOut32 port driver's library that the system
// uses: the parallel-port adaptor and portsetup link the library through
// them. The library exports them by ordinal only (3, 4 and 5); the import
// library binds these names to those ordinals.
#include <windows.h>

extern "C" {
// Ordinal 3: non-zero when the kernel driver is open.
BOOL WINAPI PortDriverOpen();
// Ordinal 4: one byte from an I/O port, in the low 8 bits.
WORD WINAPI PortReadByte(WORD port);
// Ordinal 5: one byte to an I/O port.
void WINAPI PortWriteByte(WORD port, WORD value);
}
