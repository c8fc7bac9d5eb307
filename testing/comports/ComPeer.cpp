/*
 * Holds COM6 open as a plain handle and moves bytes through it with blocking calls; with only a
 * total read time-out set, each ReadFile returns whatever arrived within that time.
 */
#include "ComPeer.h"

#include <algorithm>

ComPeer::ComPeer(DWORD readTimeoutMs)
    : handle_(CreateFileA("\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr))
{
    if (!open())
        return;
    COMMTIMEOUTS t = {};
    t.ReadTotalTimeoutConstant = readTimeoutMs;
    SetCommTimeouts(handle_, &t);
    // Stale bytes from an earlier test would otherwise be read as this test's answer.
    PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
}

ComPeer::~ComPeer()
{
    if (open())
        CloseHandle(handle_);
}

bool ComPeer::send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - sent, 1 << 16));
        if (!WriteFile(handle_, bytes.data() + sent, chunk, &written, nullptr) || written == 0)
            return false;
        sent += written;
    }
    return true;
}

std::string ComPeer::receive(size_t n)
{
    std::string got;
    char buffer[256];
    while (got.size() < n) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(sizeof buffer, n - got.size()));
        // A read that returns zero bytes is the time-out, so receive can give back fewer than n
        // bytes.
        if (!ReadFile(handle_, buffer, chunk, &read, nullptr) || read == 0)
            break;
        got.append(buffer, read);
    }
    return got;
}
