/*
 * Gives the abstract analog input, analog output and digital I/O task bases the smallest concrete
 * subclasses, so tests can build them and check the shared base behaviour. Buffered reads, markers
 * and sample counts all return zero. Puts and value calls report the whole count they were given,
 * without touching the buffer. PlainAI and PlainDIO add read-only accessors over the base's stored
 * state: task number, external buffer, trigger sample and line lists. PlainAO records whether its
 * sized stop overload ran.
 */
#pragma once

#include "AITask.h"
#include "AOTask.h"
#include "DIOTask.h"

// The smallest concrete tasks: the buffered operations are not under test.
class PlainAI : public AITask
{
public:
    explicit PlainAI(uint64_t n) : AITask(n) {}
    void flushdata(size_t) override {}
    void trigger(size_t) override {}
    size_t getdata(double*, size_t, size_t, GetDataInfo*, void*) override { return 0; }
    size_t peekdata(double*, size_t, void*) override { return 0; }
    uint64_t samplesAcquired() override { return 0; }
    uint64_t samplesAvailable() override { return 0; }
    uint64_t flushmarker() override { return 0; }
    uint64_t frontmarker() override { return 0; }
    uint64_t backmarker() override { return 0; }
    uint64_t peekfront(double*, size_t, void*) override { return 0; }
    size_t getback(double*, size_t, void*) override { return 0; }
    size_t getsample(double*, size_t, void*) override { return 0; }

    uint64_t number() const { return taskNumber; }
    double* buffer() const { return extbuf; }
    size_t bufferSize() const { return extbufSize; }
    // Exposes the base's first-trigger sample; the tests expect every bit set until an event named
    // Trigger is logged.
    uint64_t triggerSampleValue() const { return triggerSample; }
};

class PlainAO : public AOTask
{
public:
    explicit PlainAO(uint64_t n) : AOTask(n) {}
    using AOTask::stop;
    // Declaring this overload would hide the base's argument-free stop, hence the
    // using-declaration above; only this overload sets the flag, so a test can tell which stop
    // ran.
    void stop(size_t) override { stoppedWithValue = true; }
    void trigger() override {}
    size_t putdata(double*, size_t n) override { return n; }
    size_t putsample(double*, size_t n) override { return n; }
    uint64_t samplesOutput() override { return 0; }
    uint64_t samplesAvailable() override { return 0; }
    bool stoppedWithValue = false;
};

class PlainDIO : public DIOTask
{
public:
    explicit PlainDIO(uint64_t n) : DIOTask(n) {}
    void flushdata(size_t) override {}
    void trigger(size_t) override {}
    size_t getdata(double*, size_t, size_t, GetDataInfo*, void*) override { return 0; }
    size_t peekdata(double*, size_t, void*) override { return 0; }
    uint64_t samplesAcquired() override { return 0; }
    uint64_t samplesAvailable() override { return 0; }
    uint64_t flushmarker() override { return 0; }
    uint64_t frontmarker() override { return 0; }
    uint64_t backmarker() override { return 0; }
    uint64_t peekfront(double*, size_t, void*) override { return 0; }
    size_t getback(double*, size_t, void*) override { return 0; }
    // Both value calls claim every byte was transferred, so callers that check the returned count
    // see success.
    size_t putvalue(unsigned char*, size_t n, void*) override { return n; }
    size_t getvalue(unsigned char*, size_t n, void*) override { return n; }
    // Index i must be below nline(); the three accessors read one entry of the base's parallel
    // line, port and direction lists.
    int lineAt(size_t i) const { return lines[i]; }
    int portAt(size_t i) const { return ports[i]; }
    Direction directionAt(size_t i) const { return directions[i]; }
};

