// Cuts GZX2 packets out of a received byte stream. The bytes held are cut
// from the front, one packet at a time; the caller keeps what is not
// consumed and appends the next receive to it.
#pragma once

#include <cstddef>

// Called with a whole packet: its first byte and its length, header included.
using GZX2_PacketHandler = void (*)(const char* packet, int length, void* context);

// One step: the bytes to drop from the front (noise, a bad header, or one
// packet handed to `handler`), or 0 when more bytes are needed. A header is
// good when it reads and its size is exactly 26 bytes, and its payload fits
// in the receive buffer (a longer one could never be completed); a bad one
// loses its first three bytes and the search goes on for the next tag.
// Header messages are shown only when `reportHeaders` is set.
size_t GZX2_CutOnePacket(const char* bytes, size_t held, GZX2_PacketHandler handler, void* context,
                         bool reportHeaders);

// Every step over the bytes held until one consumes nothing; the sum.
size_t GZX2_CutPackets(const char* bytes, size_t held, GZX2_PacketHandler handler, void* context,
                       bool reportHeaders);
