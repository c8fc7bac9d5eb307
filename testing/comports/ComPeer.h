// The far end of the COM5-COM6 cable of the comports fixture: a test or a
// benchmark plays the device on COM6 while the code under test drives COM5.
#pragma once

#include <windows.h>

#include <string>

class ComPeer
{
public:
    // Opens COM6 with the given read time-out and empties its queues.
    explicit ComPeer(DWORD readTimeoutMs = 200);
    ~ComPeer();
    ComPeer(const ComPeer&) = delete;
    ComPeer& operator=(const ComPeer&) = delete;

    // False when COM6 is not linked (the fixture did not run).
    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Writes all the bytes; false when a write fails or stalls.
    bool send(const std::string& bytes);
    // Reads until n bytes came or a read times out.
    std::string receive(size_t n);

private:
    HANDLE handle_;
};
