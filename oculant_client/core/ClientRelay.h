// OculantClient's core: it makes a PC without the tracker look, to local
// programs, as if the tracker application ran on it. Packets from the server
// are written into GZX_Relay's shared data and announced to local programs;
// commands from local programs go to the server.
#pragma once

#include <cstdint>

#include "CQuickBuffer.h"

// 0 attached; 1 already connected; -1 the connection could not be opened;
// -2 the negotiation could not be sent (the client is detached again).
int client_Attach(const char* address, unsigned port);
// 0, or 1 when not connected.
int client_Detach();
// A command a local program sent through GZX_Relay: "client:<flag>" toggles
// a diagnostic flag, anything else goes to the server. 0, or -1 when
// forwarding failed.
int client_HandleCommand(const char* command);

// The packet callback of the transport: acts on one whole packet. 0 or -1.
int client_ParsePacket(const char* inBuffer, int inBufferBytes);

// The expanded pixels of image sources 0 to 3 (four further buffers are
// kept for the tracker's other sources).
constexpr int kClientImageBuffers = 8;
CQuickBuffer& client_ImageBuffer(int source);

// Four bytes per pixel in the order blue, green, red, zero. 8-bit images
// are grey, with or without the colour flag; 16-bit ones are colour words.
void client_ExpandPixels(const unsigned char* pixels, int width, int height, int bitDepth, unsigned char* out);
