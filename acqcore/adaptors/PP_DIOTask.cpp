#include "PP_DIOTask.h"

#include <algorithm>
#include <mutex>

#include "PortDriver.h"

namespace {

// Control lines: the bit each drives and whether the wire inverts it.
struct ControlLine
{
    uint8_t bit;
    bool inverted;
};
constexpr ControlLine ControlLines[] = {{0x01, true}, {0x02, true}, {0x04, false}, {0x08, true}};

void SetBit(uint8_t& byte, uint8_t bit, bool on)
{
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

} // namespace

PP_DIOTask::PP_DIOTask(ParallelDevice& record, uint64_t number)
    : RawWordTask<DIOTask>(number, record.MinSampleRate, record.MaxSampleRate), device(record)
{
    // The lines keep the levels the port has now.
    {
        std::lock_guard<CriticalSection> guard(device.lock);
        device.DataShadow = static_cast<uint8_t>(PortReadByte(device.StartAddress));
        device.ControlShadow = static_cast<uint8_t>(PortReadByte(static_cast<uint16_t>(device.StartAddress + 2)));
    }
    sample.assign(1, 0);
}

PP_DIOTask::~PP_DIOTask()
{
    stop();
}

size_t PP_DIOTask::putvalue(unsigned char* values, size_t n, void*)
{
    std::lock_guard<CriticalSection> guard(device.lock);
    const size_t k = values ? std::min(n, lines.size()) : 0;
    for (size_t i = 0; i < k; ++i) {
        const int line = lines[i];
        const bool on = values[i] != 0;
        if (line >= 0 && line <= 7)
            SetBit(device.DataShadow, static_cast<uint8_t>(1u << line), on);
        else if (line >= 8 && line <= 11) {
            const ControlLine& control = ControlLines[line - 8];
            SetBit(device.ControlShadow, control.bit, on != control.inverted);
        }
    }
    PortWriteByte(device.StartAddress, device.DataShadow);
    PortWriteByte(static_cast<uint16_t>(device.StartAddress + 2), device.ControlShadow);
    return k;
}

// Reads only the status register, which no task writes: no shadow, so no
// port lock, and the clock's grab never waits for a writer.
size_t PP_DIOTask::getvalue(unsigned char* values, size_t n, void*)
{
    const uint8_t status = static_cast<uint8_t>(PortReadByte(static_cast<uint16_t>(device.StartAddress + 1)));
    const size_t k = values ? std::min(n, lines.size()) : 0;
    for (size_t i = 0; i < k; ++i) {
        const int line = lines[i];
        if (line >= 0 && line <= 3)
            values[i] = (status >> (3 + line)) & 1;
        else if (line == 4)
            values[i] = (status & 0x80) ? 0 : 1;
        else
            values[i] = 0; // not an input line
    }
    return k;
}

// A write reads the line list under the port's lock, from whatever thread
// writes (a reward's worker may while the script changes the lines), so the
// list changes under that lock too.
void PP_DIOTask::addline(int port, int line, Direction dir)
{
    std::lock_guard<CriticalSection> guard(lock);
    std::lock_guard<CriticalSection> portGuard(device.lock);
    DIOTask::addline(port, line, dir);
}

void PP_DIOTask::clearlines()
{
    std::lock_guard<CriticalSection> guard(lock);
    std::lock_guard<CriticalSection> portGuard(device.lock);
    DIOTask::clearlines();
}

void PP_DIOTask::read_device(uint32_t)
{
    unsigned char values[MaxLoggedLines];
    const size_t count = getvalue(values, std::min(lines.size(), MaxLoggedLines), nullptr);
    if (count == 0)
        return; // no line: the word keeps its last value
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i)
        word |= static_cast<uint64_t>(values[i] != 0) << i;
    sample[0] = word;
}
