#pragma once

#include <cstdint>

// The TCP side that the network joystick and the myeye (TCP), tomrs and
// gzx2 tasks share: the connection to the server, and receives that never
// wait for ever on a server that has gone silent.

// Resolves host and port (any service text), connects to the first address
// that answers, with Nagle's algorithm off. Throws daq_error with
// "<owner>::getaddrinfo() ...", "<owner>::socket() ...",
// "<noDelayOwner>::setsockopt(TCP_NODELAY) ..." (the three trackers all
// report "DaqGZX2" there), or "<owner>::Unable to connect to server!!!";
// leaves no socket behind.
uintptr_t ConnectTcp(const char* owner, const char* host, const char* port, const char* noDelayOwner = "DaqGZX2");

// recv, waiting at most timeoutMs for the first byte; a wait that ends
// without data gives SOCKET_ERROR with WSAETIMEDOUT as the last error.
int ReceiveWithin(uintptr_t socket, char* buffer, int size, unsigned timeoutMs);

// How long each receive of a closing exchange may wait for the server.
constexpr unsigned ClosingBoundMs = 250;
// How long an attach waits for each answer of the tracker.
constexpr unsigned AttachAnswerMs = 2000;
