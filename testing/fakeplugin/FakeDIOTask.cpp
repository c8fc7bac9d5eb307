/*
 * A digital task that logs start, stop and putvalue calls in log_ and echoes the last written
 * bytes through getvalue, unless FakeInput overrides them. samples_ is an inner analog fake given
 * the same task number. start and stop drive samples_, and the buffer reads declared in the header
 * pass straight to it.
 */
#include "FakeDIOTask.h"

#include <algorithm>
#include <mutex>

FakeDIOTask::FakeDIOTask(uint64_t taskNumber) : DIOTask(taskNumber), samples_(taskNumber) {}
FakeDIOTask::~FakeDIOTask() = default;

void FakeDIOTask::start()
{
    std::lock_guard<CriticalSection> guard(lock_);
    log_.record(FakeLog::Start);
    running_ = true;
    samples_.start();
}

void FakeDIOTask::stop()
{
    std::lock_guard<CriticalSection> guard(lock_);
    log_.record(FakeLog::Stop);
    running_ = false;
    samples_.stop();
}

size_t FakeDIOTask::putvalue(unsigned char* values, size_t n, void*)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (!values)
        n = 0;
    log_.record(FakeLog::PutValue, std::vector<double>(values, values + n));
    last_.assign(values, values + n);
    return n;
}

size_t FakeDIOTask::getvalue(unsigned char* values, size_t n, void* reserved)
{
    std::lock_guard<CriticalSection> guard(lock_);
    // FakeInput numbers keep only their low 8 bits: 258 becomes 2.
    std::vector<unsigned char> source = last_;
    Property input = DIOTask::get("FakeInput", false);
    if (!input.numbers.empty()) {
        source.clear();
        for (double v : input.numbers)
            source.push_back(static_cast<unsigned char>(static_cast<int>(v) & 0xFF));
    }
    // A serial port's modes: the bytes waiting, or (with a byte vector) the
    // bytes up to the terminator values[0] when one is given.
    if (reserved) {
        // The terminator itself is not copied, and with no terminator every source byte is
        // returned.
        auto& bytes = *static_cast<std::vector<unsigned char>*>(reserved);
        bytes.clear();
        for (unsigned char b : source) {
            if (values && b == values[0])
                break;
            bytes.push_back(b);
        }
        return bytes.size();
    }
    // Without a buffer the answer is the FakeInput count, which is 0 when only putvalue supplied
    // bytes.
    if (!values)
        return input.numbers.size();
    // Slots past the source are zeros, and the return is n whatever the source length.
    std::fill_n(values, n, 0);
    std::copy_n(source.begin(), std::min(n, source.size()), values);
    return n;
}

void FakeDIOTask::set(const CStringEx& name, Property p)
{
    if (name == "FakeData" || name == "FakeClose" || name == "FakeOpen")
        samples_.set(name, p);
    DIOTask::set(name, std::move(p));
}

Property FakeDIOTask::get(const CStringEx& name, bool clear)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (name == "FakeLog")
        return log_.property();
    return DIOTask::get(name, clear);
}
