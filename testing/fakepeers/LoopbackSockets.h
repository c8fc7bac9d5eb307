#pragma once

#include <winsock2.h>

#include <cstdint>

// What the TCP peers on 127.0.0.1 share.
namespace loopback {

// A listening TCP socket on 127.0.0.1 at a port the system chooses; throws
// std::runtime_error naming `who` when it cannot.
SOCKET Listen(const char* who, uint16_t& port);

// Whether the socket has something to read within waitMs: servers look at
// their stop flag between waits.
bool Readable(SOCKET s, int waitMs);

} // namespace loopback
