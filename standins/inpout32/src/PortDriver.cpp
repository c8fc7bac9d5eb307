#include "PortDriver.h"
#include "PortSimulation.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Write
{
    uint16_t port;
    uint8_t value;
};

// The I/O space is read by the sampling clock's thread while a test writes
// it, so each byte is atomic; the log has its own lock.
std::array<std::atomic<uint8_t>, 65536> space{};
std::mutex logLock;
std::vector<Write> writes;

std::mutex openLock;
std::vector<bool> openAnswers;
bool answersRead = false;
int forcedOpen = -1;
size_t openChecks = 0;

void ReadAnswers()
{
    const char* list = std::getenv("STIMGATE_INPOUT_OPEN");
    std::string text = list ? list : "1";
    size_t from = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            comma = text.size();
        openAnswers.push_back(text.substr(from, comma - from) != "0");
        from = comma + 1;
    }
    answersRead = true;
}

} // namespace

BOOL WINAPI PortDriverOpen()
{
    std::lock_guard<std::mutex> guard(openLock);
    const size_t check = openChecks++;
    if (forcedOpen >= 0)
        return forcedOpen;
    if (!answersRead)
        ReadAnswers();
    return openAnswers[check < openAnswers.size() ? check : openAnswers.size() - 1];
}

WORD WINAPI PortReadByte(WORD port)
{
    return space[port].load();
}

void WINAPI PortWriteByte(WORD port, WORD value)
{
    space[port].store(static_cast<uint8_t>(value));
    std::lock_guard<std::mutex> guard(logLock);
    writes.push_back({port, static_cast<uint8_t>(value)});
}

void PortSimSetByte(uint16_t port, uint8_t value)
{
    space[port].store(value);
}

uint8_t PortSimGetByte(uint16_t port)
{
    return space[port].load();
}

void PortSimReset()
{
    for (auto& byte : space)
        byte.store(0);
    std::lock_guard<std::mutex> guard(logLock);
    writes.clear();
}

size_t PortSimWriteCount()
{
    std::lock_guard<std::mutex> guard(logLock);
    return writes.size();
}

bool PortSimWriteAt(size_t i, uint16_t* port, uint8_t* value)
{
    std::lock_guard<std::mutex> guard(logLock);
    if (i >= writes.size())
        return false;
    *port = writes[i].port;
    *value = writes[i].value;
    return true;
}

void PortSimSetOpen(int state)
{
    std::lock_guard<std::mutex> guard(openLock);
    forcedOpen = state < 0 ? -1 : (state != 0);
}

size_t PortSimOpenChecks()
{
    std::lock_guard<std::mutex> guard(openLock);
    return openChecks;
}
