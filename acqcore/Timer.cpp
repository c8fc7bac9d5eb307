#include "Timer.h"

#include <windows.h>

uint64_t Timer::freq_ = 0;

namespace {

int64_t CounterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

} // namespace

Timer::Timer(Precision p) : unit(p), start_(0)
{
    if (freq_ == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        freq_ = static_cast<uint64_t>(f.QuadPart);
    }
    start();
}

void Timer::start()
{
    start_ = CounterNow();
}

uint64_t Timer::elapsed64() const
{
    // Unsigned subtraction is exact across a counter wrap as well.
    uint64_t ticks = static_cast<uint64_t>(CounterNow()) - static_cast<uint64_t>(start_);
    if (unit == 0)
        return ticks;
    // ticks * unit would overflow 64 bits for a microsecond timer after a few
    // weeks of uptime (hours on a TSC-rate counter); splitting off the whole
    // seconds gives the same truncated result without overflow.
    return (ticks / freq_) * unit + (ticks % freq_) * unit / freq_;
}

unsigned long Timer::elapsed() const
{
    return static_cast<unsigned long>(elapsed64());
}

uint64_t Timer::frequency64() const
{
    return freq_;
}
