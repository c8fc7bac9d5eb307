/*
 * Drives a device's digital lines through one driver task that is built lazily. addline and
 * clearlines mark the task stale, and the next getvalue or putvalue rebuilds and starts it through
 * init_task. Reads and writes move one scan, a byte per line, and report how many line values
 * moved. read_device, called by the sampling clock, reads through getvalue and packs the bytes
 * into the single raw word held in sample. Every entry takes the recursive lock, so init_task can
 * be entered from getvalue while the lock is already held.
 */
#include "NI_DIOTask.h"

#include <algorithm>
#include <mutex>
#include <vector>

NI_DIOTask::NI_DIOTask(NIBoard& record, uint64_t taskNumber)
    : RawWordTask<DIOTask>(taskNumber, record.DIOMinRate, record.DIOMaxRate), board(record)
{
    // The sampled data is one raw word, zero until the first read that returns something.
    sample.assign(1, 0);
}

NI_DIOTask::~NI_DIOTask()
{
    stop();
    std::lock_guard<CriticalSection> guard(lock);
    clearTask();
}

void NI_DIOTask::addline(int port, int line, Direction dir)
{
    std::lock_guard<CriticalSection> guard(lock);
    DIOTask::addline(port, line, dir);
    // Zero marks the driver task stale, so the next getvalue or putvalue rebuilds it with the new
    // line list.
    configured = 0;
}

void NI_DIOTask::clearlines()
{
    std::lock_guard<CriticalSection> guard(lock);
    DIOTask::clearlines();
    configured = 0;
}

bool NI_DIOTask::init_task()
{
    std::lock_guard<CriticalSection> guard(lock);
    // Any earlier driver task is cleared first, so a rebuild replaces it rather than adding a
    // second one.
    clearTask();
    CStringEx name;
    name.Format("nidaqmx%s-DIOTask%d", board.ID.c_str(), static_cast<int>(taskNumber));
    DAQmxErrChk("NI_DIOTask::init_task::DAQmxCreateTask", DAQmxCreateTask(name.c_str(), &taskHandle));
    for (size_t i = 0; i < lines.size(); ++i) {
        CStringEx line;
        line.Format("%s/port%d/line%d", board.ID.c_str(), ports[i], lines[i]);
        // A line whose direction is neither Input nor Output gets no channel.
        if (directions[i] == Input)
            DAQmxErrChk("NI_DIOTask::init_task::DAQmxCreateDIChan",
                        DAQmxCreateDIChan(taskHandle, line.c_str(), "", DAQmx_Val_ChanForAllLines));
        else if (directions[i] == Output)
            DAQmxErrChk("NI_DIOTask::init_task::DAQmxCreateDOChan",
                        DAQmxCreateDOChan(taskHandle, line.c_str(), "", DAQmx_Val_ChanForAllLines));
    }
    DAQmxErrChk("NI_DIOTask::init_task::DAQmxStartTask", DAQmxStartTask(taskHandle));
    // Two is the state getvalue and putvalue test for a built, started task; any other value makes
    // them rebuild.
    configured = 2;
    return true;
}

size_t NI_DIOTask::getvalue(unsigned char* values, size_t n, void*)
{
    std::lock_guard<CriticalSection> guard(lock);
    if (configured != 2)
        init_task();
    int32 read = 0;
    int32 bytesPerSample = 0;
    DAQmxErrChk("NI_DIOTask::getvalue::DAQmxReadDigitalLines",
                DAQmxReadDigitalLines(taskHandle, 1, 0.0, DAQmx_Val_GroupByScanNumber, values,
                                      static_cast<uInt32>(n), &read, &bytesPerSample, nullptr));
    // The count is line values, not scans: with 8 lines and one scan read this gives 8, and 0 when
    // the read returned nothing.
    return nline() * static_cast<size_t>(read);
}

size_t NI_DIOTask::putvalue(unsigned char* values, size_t n, void*)
{
    // An empty write returns before taking the lock, so it neither builds the task nor touches the
    // driver.
    if (n == 0)
        return 0;
    std::lock_guard<CriticalSection> guard(lock);
    if (configured != 2)
        init_task();
    int32 written = 0;
    // One scan is written and the driver starts the task itself if needed; values must hold a byte
    // for every line.
    DAQmxErrChk("NI_DIOTask::putvalue::DAQmxWriteDigitalLines",
                DAQmxWriteDigitalLines(taskHandle, 1, 1, 0.0, DAQmx_Val_GroupByScanNumber, values, &written, nullptr));
    return nline() * static_cast<size_t>(written);
}

// Under the lock. Every line is read (the driver writes a byte per line, so
// a shorter array fails every read); the first 64 are packed, a byte other
// than 0 or 1 weighted by its value. A read that fails or returns nothing
// keeps the last word: sampling goes on and the next read rebuilds the task.
void NI_DIOTask::read_device(uint32_t)
{
    // At least one byte, so data() points at real storage even when the task has no lines.
    std::vector<unsigned char> bytes(std::max<size_t>(nline(), 1), 0);
    try {
        if (getvalue(bytes.data(), bytes.size(), nullptr) == 0)
            return;
    } catch (...) {
        return;
    }
    uint64_t word = 0;
    // For example, the bytes 1, 0, 1 give the word 5.
    for (size_t i = 0; i < std::min(bytes.size(), MaxLoggedLines); ++i)
        word += static_cast<uint64_t>(bytes[i]) << i;
    sample[0] = word;
}
