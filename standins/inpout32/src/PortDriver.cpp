/*
 * Stands in for the port driver's library. PortReadByte and PortWriteByte work on a 65536-byte
 * array of atomic bytes, and every write is also appended to a locked log that tests read through
 * PortSimWriteAt. On its way to the array, a write may first stop at a hold a test armed for one
 * port and value, then spin for a pseudo-random time up to a set limit. PortDriverOpen answers
 * from a test's forced state or from a list read once from the environment. Separate locks guard
 * the log, the hold and the open answers.
 */
#include "PortDriver.h"
#include "PortSimulation.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One logged write, with the value already cut to its low 8 bits.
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

// One write that a test holds on its way to the register, so that it can
// make other threads' writes come in between.
std::mutex holdLock;
std::condition_variable holdChanged;
std::atomic<bool> holdArmed{false};
uint16_t holdPort = 0;
uint8_t holdValue = 0;
bool holding = false;
bool holdReleased = false;

void HoldIfAsked(uint16_t port, uint8_t value)
{
    std::unique_lock<std::mutex> guard(holdLock);
    // The armed flag is checked again under the lock, because the caller read it without the lock.
    // Writes to another port, or with another value, pass straight through.
    if (!holdArmed.load() || port != holdPort || value != holdValue)
        return;
    // Disarming before the wait means only one matching write is held; later identical writes
    // pass.
    holdArmed = false;
    holding = true;
    holdChanged.notify_all();
    // The held write blocks here, before it touches the array or the log, until
    // PortSimReleaseWrite sets holdReleased.
    holdChanged.wait(guard, [] { return holdReleased; });
    holding = false;
}

// How long a write may take to reach the register: a real write goes
// through the driver's call into the kernel, whose time varies.
std::atomic<uint32_t> writeTimeNs{0};
std::atomic<uint32_t> writeTimeSeed{1};

void TakeWriteTime()
{
    const uint32_t most = writeTimeNs.load();
    if (most == 0)
        return;
    // Scrambles a shared counter into a draw, so concurrent writes get different waits. draw %
    // (most + 1) lies between 0 and most, so a limit of 1000 waits from 0 to 1000 ns.
    const uint32_t draw = writeTimeSeed.fetch_add(0x9E3779B9u) * 2654435761u;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(draw % (most + 1));
    // The loop spins rather than sleeping, so waits far below a millisecond are still kept.
    while (std::chrono::steady_clock::now() < until) {
    }
}

std::mutex openLock;
std::vector<bool> openAnswers;
bool answersRead = false;
int forcedOpen = -1;
size_t openChecks = 0;

void ReadAnswers()
{
    const char* list = std::getenv("STIMGATE_INPOUT_OPEN");
    // An unset variable reads as "1", which means always open.
    std::string text = list ? list : "1";
    size_t from = 0;
    // Using <= ensures the piece after the last comma is read too. Any piece other than exactly
    // "0" counts as open, so "0," gives closed and then open.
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
    // Every check is counted, forced or not. The environment is read only at the first unforced
    // check, so later changes to it have no effect.
    const size_t check = openChecks++;
    if (forcedOpen >= 0)
        return forcedOpen;
    if (!answersRead)
        ReadAnswers();
    // The list always has at least one entry, and later checks repeat the last one. With "0,1",
    // check 0 answers closed and every later check answers open.
    return openAnswers[check < openAnswers.size() ? check : openAnswers.size() - 1];
}

WORD WINAPI PortReadByte(WORD port)
{
    // Returns the latched byte, zero-extended into the WORD.
    return space[port].load();
}

void WINAPI PortWriteByte(WORD port, WORD value)
{
    if (holdArmed.load())
        HoldIfAsked(port, static_cast<uint8_t>(value));
    TakeWriteTime();
    // The byte is stored before the log entry is added, so a reader on another thread can see a
    // new value that the log does not yet show.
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
    // The hold, the forced open state and the open-check count are not reset here.
    writeTimeNs = 0;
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
    // Any positive state is stored as 1, and any negative state returns to the environment's list.
    forcedOpen = state < 0 ? -1 : (state != 0);
}

size_t PortSimOpenChecks()
{
    std::lock_guard<std::mutex> guard(openLock);
    return openChecks;
}

void PortSimHoldWrite(uint16_t port, uint8_t value)
{
    std::lock_guard<std::mutex> guard(holdLock);
    holdPort = port;
    holdValue = value;
    // Clearing holdReleased is what makes the next matching write wait; otherwise a release left
    // over from an earlier hold would let it straight through.
    holdReleased = false;
    holdArmed = true;
}

bool PortSimWaitHeld(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(holdLock);
    // True as soon as a write is held, including one already held before this call.
    return holdChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), [] { return holding; });
}

void PortSimReleaseWrite()
{
    std::lock_guard<std::mutex> guard(holdLock);
    // Disarming also cancels a hold that no write has reached yet. holdReleased stays true until
    // the next PortSimHoldWrite.
    holdArmed = false;
    holdReleased = true;
    holdChanged.notify_all();
}

void PortSimSetWriteTime(uint32_t mostNanoseconds)
{
    writeTimeNs = mostNanoseconds;
}
