#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "DIOTask.h"
#include "SerialDevice.h"

// A COM port as a byte channel: start opens and configures it (running()
// is "open"), putvalue writes bytes, getvalue reads them in three modes:
//   (null, 0, null)  the count of bytes waiting;
//   vector given     byte by byte into the vector until the read time-out
//                    passes or the terminator bytes[0] (when bytes is not
//                    null) arrives, at most MaxLineBytes;
//   otherwise        one read of n bytes into bytes.
// Settings ("BaudRate", "ByteSize", "StopBits", "Parity", "Timeout") are
// never refused for being open; they apply at the next start.
class ACQCORE_API SerialPortTask final : public DIOTask
{
public:
    SerialPortTask(SerialDevice& device, uint64_t number);
    ~SerialPortTask() override;
    SerialPortTask(const SerialPortTask&) = delete;
    SerialPortTask& operator=(const SerialPortTask&) = delete;

    void start() override;
    void stop() override;
    bool running() const override;
    using DIOTask::running;

    void flushdata(size_t nseg) override;
    void trigger(size_t value) override;
    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved) override;
    size_t peekdata(double* out, size_t outSize, void* reserved) override;
    uint64_t samplesAcquired() override;
    uint64_t samplesAvailable() override;
    uint64_t flushmarker() override;
    uint64_t frontmarker() override;
    uint64_t backmarker() override;
    uint64_t peekfront(double* out, size_t outSize, void* reserved) override;
    size_t getback(double* out, size_t outSize, void* reserved) override;

    size_t putvalue(unsigned char* bytes, size_t n, void* reserved) override;
    size_t getvalue(unsigned char* bytes, size_t n, void* reserved) override;

    void set(const CStringEx& name, Property value) override;
    void grabSample(bool force) override;

    // A read until a terminator stops after this many bytes; the rest stays
    // queued for the next read.
    static constexpr size_t MaxLineBytes = 1 << 20;

private:
    size_t waiting();
    size_t read_line(std::vector<unsigned char>& line, const unsigned char* terminator);
    void close_port();

    SerialDevice& device;
    HANDLE port;
    DCB settings;
    COMMTIMEOUTS timeouts;
};
